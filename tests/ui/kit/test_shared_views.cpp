#include "qml_smoke.h"
#include "testsupport.h"
#include "time_passing.h"

#include "ui/kit/elapsed_text.h"
#include "ui/kit/keyed_rows_model.h"
#include "ui/kit/shared_views.h"
#include "ui/kit/symbol_image_provider.h"
#include "ui/kit/tip_placement.h"
#include "ui/kit/theme.h"

#include <QFile>
#include <QAbstractItemModelTester>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <random>

namespace {

// "a b=1 c": rows keyed a, b and c, b's value "1".
QList<KeyedRowsModel::Row> keyedRows(const QString &text)
{
    QList<KeyedRowsModel::Row> out;
    for (const QString &word : text.split(' ', Qt::SkipEmptyParts))
        out.append({word.section('=', 0, 0), {{"value", word.section('=', 1)}}});
    return out;
}

// What a keyed model holding `before` told its views as it took `after`,
// and how many of the rows before were still at hand after, under their key.
struct KeyedChange
{
    int removed = 0, inserted = 0, moved = 0, redrawn = 0, resets = 0, calls = 0, kept = 0;
};
void takeKeyed(const QString &before, const QString &after, KeyedChange &seen)
{
    KeyedRowsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows(keyedRows(before));
    QList<QPersistentModelIndex> held;
    for (int i = 0; i < model.rowCount(); ++i)
        held.append(model.index(i));
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model, [&seen](const QModelIndex &, int first, int last) {
        seen.removed += last - first + 1;
        ++seen.calls;
    });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, [&seen](const QModelIndex &, int first, int last) {
        seen.inserted += last - first + 1;
        ++seen.calls;
    });
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model,
                     [&seen](const QModelIndex &, int first, int last, const QModelIndex &, int) {
                         seen.moved += last - first + 1;
                         ++seen.calls;
                     });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &model, [&seen](const QModelIndex &from, const QModelIndex &to) {
        seen.redrawn += to.row() - from.row() + 1;
        ++seen.calls;
    });
    QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [&seen] {
        ++seen.resets;
        ++seen.calls;
    });
    model.setRows(keyedRows(after));
    QCOMPARE(model.rows(), keyedRows(after));
    for (qsizetype i = 0; i < held.size(); ++i) {
        if (held.at(i).isValid()) {
            QCOMPARE(held.at(i).data(KeyedRowsModel::KeyRole).toString(), keyedRows(before).at(i).key);
            ++seen.kept;
        }
    }
}

} // namespace

// The theme, the logo mark, the level meter, the segmented tabs and the slim
// slider: their geometry without a window, then each QML component offscreen;
// the keyed rows of long lists, taken in row by row.
class SharedViewsTest : public QObject
{
    Q_OBJECT
private slots:
    void markStrokes_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("phase");
        QTest::addColumn<double>("offset");   // in units of size
        QTest::addColumn<double>("opacity");
        QTest::newRow("still, first") << 0 << 0.0 << 0.0 << 1.0;
        QTest::newRow("still, second") << 1 << 0.0 << 0.0 << 1.0;
        QTest::newRow("negative phase is still") << 1 << -0.3 << 0.0 << 1.0;
        QTest::newRow("half, first centred") << 0 << 0.5 << 0.0 << 1.0;
        QTest::newRow("half, second right") << 1 << 0.5 << 0.252 << 0.676;
        QTest::newRow("just past a whole number") << 0 << 1.000001 << -0.7 << 0.15;
        QTest::newRow("second wraps around") << 1 << 0.9 << (0.08 - 0.5) * 1.4 << 0.244;
    }
    void markStrokes()
    {
        QFETCH(int, index);
        QFETCH(double, phase);
        QFETCH(double, offset);
        QFETCH(double, opacity);
        const double size = 20;
        const auto stroke = PelkoMark::stroke(index, phase, size);
        QVERIFY2(qAbs(stroke.offset - offset * size) < 1e-3, qPrintable(QString::number(stroke.offset)));
        QVERIFY2(qAbs(stroke.opacity - opacity) < 1e-3, qPrintable(QString::number(stroke.opacity)));
    }

    void barHeights_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("height");
        QTest::newRow("silence is a dot") << 0.0 << 2.0;
        QTest::newRow("tiny level is a dot") << 0.05 << 2.0;
        QTest::newRow("half") << 0.5 << 12.0;
        QTest::newRow("full") << 1.0 << 24.0;
        QTest::newRow("above one is not capped") << 1.5 << 36.0;
        QTest::newRow("negative is a dot") << -1.0 << 2.0;
    }
    void barHeights()
    {
        QFETCH(double, level);
        QFETCH(double, height);
        QCOMPARE(LevelBars::barHeight(level, 24), height);
    }

    void sliderMath_data()
    {
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("x");       // pointer on a 200-wide track
        QTest::addColumn<double>("valueAtX");
        QTest::newRow("middle") << 10.0 << 20.0 << 15.0 << 0.5 << 50.0 << 12.5;
        QTest::newRow("far right end") << 0.0 << 60.0 << 60.0 << 1.0 << 200.0 << 60.0;
        QTest::newRow("past the right end") << 0.0 << 60.0 << 90.0 << 1.0 << 260.0 << 60.0;
        QTest::newRow("past the left end") << 0.0 << 60.0 << -5.0 << 0.0 << -40.0 << 0.0;
        QTest::newRow("empty range") << 5.0 << 5.0 << 5.0 << 0.0 << 120.0 << 5.0;
        QTest::newRow("inverted range shows nothing") << 9.0 << 1.0 << 5.0 << 0.0 << 0.0 << 9.0;
    }
    void sliderMath()
    {
        QFETCH(double, lower);
        QFETCH(double, upper);
        QFETCH(double, value);
        QFETCH(double, fraction);
        QFETCH(double, x);
        QFETCH(double, valueAtX);
        QCOMPARE(SlimSlider::fraction(value, lower, upper), fraction);
        QCOMPARE(SlimSlider::valueAt(x, 200, lower, upper), valueAtX);
        QCOMPARE(SlimSlider::valueAt(x, 0, lower, upper), lower);  // no width yet
    }

    void segmentCounts()
    {
        QCOMPARE(SegmentedTabs::countText(0), QStringLiteral("0"));
        QCOMPARE(SegmentedTabs::countText(12), QStringLiteral("12"));
        QCOMPARE(SegmentedTabs::countText(std::nullopt), QString());
    }

    // Rows written "key" or "key=value"; the view's rows that a new list
    // keeps (a persistent index still on its key), and how many rows it
    // removed, inserted and redrew.
    // A help tip 200 × 30 in a window 800 × 600, for a button 80 × 28.
    void tipPlaces_data()
    {
        QTest::addColumn<QRectF>("control");
        QTest::addColumn<QList<QRectF>>("fields");
        QTest::addColumn<QPointF>("at");
        const QList<QRectF> none;
        QTest::newRow("above, centred") << QRectF(300, 200, 80, 28) << none << QPointF(240, 164);
        QTest::newRow("no room above: below") << QRectF(300, 10, 80, 28) << none << QPointF(240, 44);
        QTest::newRow("kept inside at the right edge") << QRectF(710, 200, 80, 28) << none << QPointF(598, 164);
        QTest::newRow("kept inside at the left edge") << QRectF(0, 200, 40, 28) << none << QPointF(2, 164);
        // A title field under a button of the top bar: the tip goes on past it.
        QTest::newRow("no room above, a field below")
            << QRectF(600, 10, 80, 28) << QList<QRectF>{{100, 50, 612, 40}} << QPointF(540, 96);
        QTest::newRow("a field above: below") << QRectF(300, 200, 80, 28) << QList<QRectF>{{100, 160, 600, 30}}
                                              << QPointF(240, 234);
        QTest::newRow("fields next to both sides: the nearer way past")
            << QRectF(300, 200, 80, 28) << QList<QRectF>{{100, 150, 600, 40}, {100, 236, 600, 60}}
            << QPointF(240, 114);
        QTest::newRow("a field the control lies in") << QRectF(300, 200, 80, 28)
                                                     << QList<QRectF>{{100, 196, 600, 36}} << QPointF(240, 164);
        // A page's editor below, no room above: the tip keeps clear of the
        // short field only, over the editor.
        QTest::newRow("a short field, an editor")
            << QRectF(300, 10, 80, 28) << QList<QRectF>{{100, 44, 600, 30}, {0, 80, 800, 520}} << QPointF(240, 80);
        QList<QRectF> form;  // short fields down to the window's bottom
        for (int y = 40; y < 600; y += 40)
            form << QRectF(0, y, 800, 36);
        QTest::newRow("no clear place: next to it") << QRectF(300, 10, 80, 28) << form << QPointF(240, 44);
    }
    void tipPlaces()
    {
        QFETCH(QRectF, control);
        QFETCH(QList<QRectF>, fields);
        QFETCH(QPointF, at);
        const QSizeF tip(200, 30);
        const QPointF placed = TipPlacement::place(control, tip, QRectF(0, 0, 800, 600), fields);
        QCOMPARE(placed, at);
        // Never beside its control, whatever else is in the way.
        const QRectF shown(placed, tip);
        QVERIFY(shown.bottom() <= control.top() || shown.top() >= control.bottom());
    }

    // Each change of a list reaches the view in the fewest signals: a run
    // of neighbours inserted or removed in one, a row that changes place in
    // one move (its delegate and its place in the view are kept), and a
    // reset only for a first list, an emptied one, or too much at once.
    void keyedRowsChangeRowByRow_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("kept");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("redrawn");
        QTest::addColumn<int>("calls");
        QTest::newRow("nothing changes") << "a b c" << "a b c" << 3 << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("one row's values change") << "a b c" << "a b=1 c" << 3 << 0 << 0 << 0 << 1 << 1;
        QTest::newRow("neighbours' values change") << "a b c d" << "a b=1 c=1 d" << 4 << 0 << 0 << 0 << 2 << 1;
        QTest::newRow("one row goes") << "a b c" << "a c" << 2 << 1 << 0 << 0 << 0 << 1;
        QTest::newRow("a run goes from the middle") << "a b c d e" << "a e" << 2 << 3 << 0 << 0 << 0 << 1;
        QTest::newRow("one row comes") << "a c" << "a b c" << 2 << 0 << 1 << 0 << 0 << 1;
        QTest::newRow("a run comes at the end") << "a" << "a b c d" << 1 << 0 << 3 << 0 << 0 << 1;
        QTest::newRow("runs come and go in several places")
            << "a b c d e f" << "x a c y z e" << 3 << 3 << 3 << 0 << 0 << 5;
        QTest::newRow("the first moves to the end") << "a b c d" << "b c d a" << 4 << 0 << 0 << 1 << 0 << 1;
        QTest::newRow("the last moves to the start") << "a b c d" << "d a b c" << 4 << 0 << 0 << 1 << 0 << 1;
        QTest::newRow("two swap") << "a b" << "b a" << 2 << 0 << 0 << 1 << 0 << 1;
        QTest::newRow("a first list is one reset") << "" << "a b" << 0 << 0 << 0 << 0 << 0 << 1;
        QTest::newRow("the list empties in one reset") << "a b c" << "" << 0 << 0 << 0 << 0 << 0 << 1;
        QTest::newRow("the order turns round") << "a b c d" << "d c b a" << 4 << 0 << 0 << 3 << 0 << 3;
        QTest::newRow("a tick: one moves to the done list and changes")
            << "s a b t c" << "s b t c a=done" << 5 << 0 << 0 << 1 << 1 << 2;
        QTest::newRow("a side switch: only the headings stay")
            << "o a b d c e" << "o x y d z" << 2 << 4 << 3 << 0 << 0 << 4;
    }
    void keyedRowsChangeRowByRow()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, kept);
        QFETCH(int, removed);
        QFETCH(int, inserted);
        QFETCH(int, moved);
        QFETCH(int, redrawn);
        QFETCH(int, calls);
        KeyedChange seen;
        takeKeyed(before, after, seen);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(seen.kept, kept);
        QCOMPARE(seen.removed, removed);
        QCOMPARE(seen.inserted, inserted);
        QCOMPARE(seen.moved, moved);
        QCOMPARE(seen.redrawn, redrawn);
        QCOMPARE(seen.calls, calls);
        QCOMPARE(seen.resets, before.isEmpty() || after.isEmpty() ? 1 : 0);
        QCOMPARE(KeyedRowsModel::uniqueKeys(keyedRows("x y x x")), keyedRows("x y x#2 x#3"));
    }

    // Lists of every shape turn into one another, step by step: what the
    // model holds ends as the new list, every index the views held of a row
    // that stays still points to it, and the model tester finds every step
    // told as it was made.
    void keyedRowsTakeAnyChange()
    {
        QRandomGenerator random(7);
        for (int round = 0; round < 300; ++round) {
            const auto randomRows = [&random] {
                QStringList keys;
                for (int k = 0; k < 30; ++k)
                    if (random.bounded(3) > 0)
                        keys << QString::number(k) + (random.bounded(4) == 0 ? "=v" : "");
                std::shuffle(keys.begin(), keys.end(), std::mt19937(random.generate()));
                if (random.bounded(2))
                    std::sort(keys.begin(), keys.begin() + keys.size() / 2);  // much of it in order
                return keys.join(' ');
            };
            KeyedChange seen;
            const QString before = randomRows(), after = randomRows();
            takeKeyed(before, after, seen);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(seen.resets, before.isEmpty() || after.isEmpty() ? 1 : 0);
        }
    }

    // A plan worked out on a worker from rows that changed meanwhile is
    // worked out again from those; one over too many places is one reset.
    void keyedRowsPlansAgainstTheRowsHeld()
    {
        KeyedRowsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(keyedRows("a b c"));
        KeyedRowsModel::Plan stale = KeyedRowsModel::plan(model.basis(), keyedRows("a c d"));
        model.setRows(keyedRows("b c e"));
        model.take(std::move(stale));
        QCOMPARE(model.rows(), keyedRows("a c d"));

        QStringList every, everyOther;
        for (int k = 0; k < 2000; ++k) {
            every << QString::number(k);
            if (k % 2)
                everyOther << QString::number(k);
        }
        KeyedChange seen;
        takeKeyed(every.join(' '), everyOther.join(' '), seen);
        QCOMPARE(seen.resets, 1);
        QCOMPARE(seen.calls, 1);
    }

    void elapsedClock_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "00:00";
        QTest::newRow("truncated, not rounded") << 59.9 << "00:59";
        QTest::newRow("one minute") << 60.0 << "01:00";
        QTest::newRow("65 s") << 65.0 << "01:05";
        QTest::newRow("last second below an hour") << 3599.0 << "59:59";
        QTest::newRow("one hour") << 3600.0 << "1:00:00";
        QTest::newRow("3725 s") << 3725.0 << "1:02:05";
        QTest::newRow("ten hours") << 36000.0 << "10:00:00";
        QTest::newRow("hours are not capped") << 360000.0 << "100:00:00";
        QTest::newRow("negative") << -5.5 << "00:00";
        QTest::newRow("not a number") << std::nan("") << "00:00";
    }
    void elapsedClock()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(ElapsedText::format(seconds), text);
    }

    void clockTurnsOverOnWholeSeconds()
    {
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        QCOMPARE(ElapsedText::since(start, start.addMSecs(65'400)), QStringLiteral("01:05"));
        QCOMPARE(ElapsedText::untilNextSecond(start, start.addMSecs(65'400)), 600);
        QCOMPARE(ElapsedText::untilNextSecond(start, start.addMSecs(2'000)), 1000);
        // A start in the future reads 00:00 and is looked at again each second.
        QCOMPARE(ElapsedText::since(start, start.addSecs(-30)), QStringLiteral("00:00"));
        QCOMPARE(ElapsedText::untilNextSecond(start, start.addSecs(-30)), 1000);
    }

    void meetingStartPhrase_data()
    {
        QTest::addColumn<int>("secondsAhead");
        QTest::addColumn<QString>("phrase");
        QTest::newRow("29 s ahead") << 29 << "now";
        QTest::newRow("30 s ahead rounds up") << 30 << "in 1 min";
        QTest::newRow("89 s ahead") << 89 << "in 1 min";
        QTest::newRow("90 s ahead") << 90 << "in 2 min";
        QTest::newRow("270 s ahead") << 270 << "in 5 min";
        QTest::newRow("no switch to hours") << 5400 << "in 90 min";
        QTest::newRow("29 s ago") << -29 << "now";
        QTest::newRow("30 s ago") << -30 << "started 1 min ago";
        QTest::newRow("three minutes ago") << -180 << "started 3 min ago";
    }
    void meetingStartPhrase()
    {
        QFETCH(int, secondsAhead);
        QFETCH(QString, phrase);
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        QCOMPARE(PrepTime::phrase(now.addSecs(secondsAhead), now), phrase);
    }

    void springsSettleAndOvershoot()
    {
        for (const Spring &spring : {Theme::morph, Theme::quick}) {
            QCOMPARE(spring.progress(0), 0.0);
            const double settle = spring.settleDuration();
            double peak = 0;
            for (double t = 0; t < settle; t += 0.001)
                peak = std::max(peak, spring.progress(t));
            QVERIFY2(peak > 1.0, "an under-damped spring overshoots");
            for (double t = settle; t < settle + 1; t += 0.01)
                QVERIFY(qAbs(spring.progress(t) - 1) < 0.001);
            const QEasingCurve easing = &spring == &Theme::morph ? Theme::morphEasing() : Theme::quickEasing();
            QCOMPARE(easing.valueForProgress(0), 0.0);
            QCOMPARE(easing.valueForProgress(1), 1.0);
        }
        // The quick spring is the shorter one.
        QVERIFY(Theme::quickDuration() < Theme::morphDuration());
        QVERIFY(Theme::quickDuration() > 250 && Theme::morphDuration() < 800);
    }

    void palette()
    {
        QCOMPARE(Theme::pillTextDim(), QColor::fromRgbF(1, 1, 1, 0.58f));
        QCOMPARE(Theme::ink(), QColor::fromRgbF(0.05f, 0.05f, 0.055f));
        QVERIFY(qAbs(Theme::inkLine().alphaF() - 0.08) < 0.001);
        QCOMPARE(HomeTone::warn(), QColor::fromRgbF(0.69f, 0.39f, 0.08f));
    }

    // Text on the light windows reads at 4.5:1 or more against what it
    // stands on. Every colour of the theme is either such a text colour or
    // named here as something else, so a colour added later is looked at.
    void textStandsOutOnTheLightWindows()
    {
        QStringList text;
        for (const Theme::TextColour &c : Theme::lightText()) {
            text << QString::fromLatin1(c.name).section(' ', 0, 0);
            const double ratio = Theme::contrast(c.text, c.background);
            QVERIFY2(ratio >= 4.5, qPrintable(QString("%1: %2:1").arg(c.name).arg(ratio, 0, 'f', 2)));
        }
        // Marks that must be seen, such as the keyboard's focus ring, need 3:1.
        for (const Theme::TextColour &c : Theme::marks()) {
            text << QString::fromLatin1(c.name).section(' ', 0, 0);
            const double ratio = Theme::contrast(c.text, c.background);
            QVERIFY2(ratio >= 3, qPrintable(QString("%1: %2:1").arg(c.name).arg(ratio, 0, 'f', 2)));
        }
        // The dark pill's colours, lines, fills and marks (no text of the light windows).
        const QStringList other{"pill", "pillCard", "pillCardHover", "pillStroke", "pillText", "pillTextDim",
                                "pillTextFaint", "pillWarn", "paper", "inkLine", "record", "ready", "accent",
                                "homeFill"};
        const QMetaObject &meta = Theme::staticMetaObject;
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
            const QMetaProperty property = meta.property(i);
            if (property.metaType() == QMetaType::fromType<QColor>())
                QVERIFY2(text.contains(property.name()) || other.contains(property.name()), property.name());
        }
    }

    void symbols()
    {
        // Every symbol the views and the built-in engines name has a shipped icon.
        for (const char *name : {"checkmark", "plus", "doc.on.doc", "folder", "exclamationmark.triangle",
                                 "square", "checkmark.square", "person.fill", "wand.and.stars", "note.text",
                                 "envelope", "lightbulb", "calendar.badge.clock", "rectangle.stack", "play.fill", "pause.fill",
                                 "gobackward.15", "goforward.15", "speaker.wave.2.fill"}) {
            const QString resource = SymbolIcons::resource(QString::fromLatin1(name));
            QVERIFY2(!resource.isEmpty() && QFile::exists(resource), name);
        }
        QVERIFY(SymbolIcons::url(QStringLiteral("no.such.symbol"), Qt::red).isEmpty());

        // The provider draws the shape in the asked colour; unknown names stay empty.
        SymbolImageProvider provider;
        QSize size;
        const QImage drawn = provider.requestImage(QStringLiteral("square?ffff0000"), &size, QSize(32, 32));
        QCOMPARE(size, QSize(32, 32));
        bool anyRed = false, anyOther = false;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor pixel = drawn.pixelColor(x, y);
                if (pixel.alpha() == 255)
                    (pixel == Qt::red ? anyRed : anyOther) = true;
            }
        }
        QVERIFY(anyRed);
        QVERIFY(!anyOther);
        const QImage blank = provider.requestImage(QStringLiteral("nothing?ff000000"), &size, QSize(16, 16));
        for (int y = 0; y < blank.height(); ++y)
            for (int x = 0; x < blank.width(); ++x)
                QCOMPARE(blank.pixelColor(x, y).alpha(), 0);
    }

    // ----- QML components, offscreen ---------------------------------------------

    void componentsLoadAndGrab_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QVariantMap>("properties");
        QTest::newRow("mark still") << "PelkoMark" << QVariantMap{{"size", 60}};
        QTest::newRow("mark moving") << "PelkoMark" << QVariantMap{{"size", 60}, {"phase", 0.5}};
        QTest::newRow("level bars") << "LevelBars"
                                    << QVariantMap{{"levels", QVariantList{0.0, 0.2, 0.6, 1.0, 1.4}},
                                                   {"barWidth", 4}, {"maxHeight", 30}};
        QTest::newRow("empty level bars") << "LevelBars" << QVariantMap{{"maxHeight", 30}};
        QTest::newRow("tabs") << "SegmentedTabs" << tabsProperties();
        QTest::newRow("slider") << "SlimSlider" << QVariantMap{{"value", 0.3}, {"width", 200}};
        QTest::newRow("symbol") << "Symbol" << QVariantMap{{"name", "wand.and.stars"}, {"size", 24}};
        QTest::newRow("record dot") << "RecordDot" << QVariantMap{{"size", 12}};
        QTest::newRow("clock") << "ElapsedText"
                               << QVariantMap{{"start", QDateTime::currentDateTime().addSecs(-3725)}};
    }
    void componentsLoadAndGrab()
    {
        QFETCH(QString, file);
        QFETCH(QVariantMap, properties);
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/" + file + ".qml"), QSize(), properties);
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        const QString png = QmlSmoke::grab(*view.window, QString("shared-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(!png.isEmpty());
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    void clockShowsTheTimeSinceItsStart()
    {
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/ElapsedText.qml"), QSize(),
                                   {{"start", QDateTime::currentDateTime().addSecs(-65)}});
        QVERIFY(view.root()->property("text").toString().startsWith("01:0"));
        view.root()->setProperty("start", QDateTime::currentDateTime().addSecs(600));
        QCOMPARE(view.root()->property("text").toString(), QStringLiteral("00:00"));
        // It keeps running on its own.
        view.root()->setProperty("start", QDateTime::currentDateTime().addMSecs(-1500));
        QTRY_COMPARE(view.root()->property("text").toString(), QStringLiteral("00:02"));
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    void emptyLevelBarsKeepTheirHeight()
    {
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/LevelBars.qml"), QSize(100, 40), {{"maxHeight", 30}});
        QCOMPARE(view.root()->implicitHeight(), 30.0);
        QCOMPARE(view.root()->implicitWidth(), 0.0);
        QVERIFY(warnings.messages().isEmpty());
    }

    // A menu's rows follow their model in place, between the items declared
    // around them, whether the model changes while the menu is shut (its
    // list laid out already) or open; no warning.
    void menuRowsFollowTheirModel()
    {
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::loadSnippet("MenuRows", R"(import QtQuick.Controls
Item {
    width: 300; height: 300
    ListModel { id: rows; ListElement { name: "b" } }
    Menu {
        id: menu
        MenuItem { text: "top" }
        MenuRows { into: menu; first: 1; model: rows; MenuItem { required property string name; text: name } }
        MenuItem { text: "bottom" }
    }
    function change(step) {
        if (step === "first") rows.insert(0, { name: "a" })
        if (step === "open") menu.open()
        if (step === "last") rows.append({ name: "c" })
        if (step === "middle") rows.remove(1)
    }
    function texts() {
        var all = []
        for (var i = 0; i < menu.count; ++i)
            all.push(menu.itemAt(i).text)
        return all.join(" ")
    }
})", QSize(300, 300));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        const auto after = [&](const QString &step) {
            QMetaObject::invokeMethod(view.root(), "change", Q_ARG(QVariant, step));
            view.window->grabWindow();  // lays the menu's list out
            QVariant texts;
            QMetaObject::invokeMethod(view.root(), "texts", Q_RETURN_ARG(QVariant, texts));
            return texts.toString();
        };
        QCOMPARE(after("none"), QStringLiteral("top b bottom"));
        QCOMPARE(after("first"), QStringLiteral("top a b bottom"));
        QCOMPARE(after("open"), QStringLiteral("top a b bottom"));
        QCOMPARE(after("last"), QStringLiteral("top a b c bottom"));
        QCOMPARE(after("middle"), QStringLiteral("top a c bottom"));
        QCOMPARE(after("first"), QStringLiteral("top a a c bottom"));
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    void tabsChooseASegment()
    {
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/SegmentedTabs.qml"), QSize(), tabsProperties());
        QQuickItem *tabs = view.root();
        QSignalSpy chosen(tabs, SIGNAL(chosen(QVariant)));
        QQuickItem *third = QmlSmoke::findItem(tabs, "segment2");
        QVERIFY(third);
        QTest::mouseClick(view.window.get(), Qt::LeftButton, {},
                          third->mapToScene(QPointF(third->width() - 3, 12)).toPoint());
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(tabs->property("selection").toString(), QStringLiteral("ideas"));
        QCOMPARE(tabs->property("selectedIndex").toInt(), 2);
        QVERIFY(warnings.messages().isEmpty());
    }

    // A list built as it scrolls whose rows take their height a moment
    // after they are built: the handle of its scroll bar dragged past an end
    // in one go brings that end's row into view, and keeps it there while
    // the rows it built take their heights. Rows put in under the end held
    // (a section opened at the list's end, more of it asked for) leave the
    // list on the rows it shows, not taken on to the new end.
    void aHandleDraggedPastAnEndReachesIt()
    {
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::loadSnippet("SettlingList", R"(import QtQuick.Controls
ListView {
    id: list
    width: 400; height: 300
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: ListModel { id: rows }
    function add(n) { for (let i = 0; i < n; ++i) rows.append({}) }
    Component.onCompleted: add(3000)
    ScrollBar.vertical: AppScrollBar { objectName: "bar"; policy: ScrollBar.AlwaysOn }
    header: Item { width: 10; height: 80 }
    delegate: Item {
        id: row
        required property int index
        property bool settled: false
        objectName: "row" + index
        width: ListView.view.width
        height: settled ? (index % 5 === 0 ? 90 : 40) : 20
        function settle() { settled = true }
        Component.onCompleted: Qt.callLater(row.settle)
    }
}
)");
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QQuickItem *list = view.root();
        QQuickItem *bar = QmlSmoke::findItem(list, "bar");
        QVERIFY(bar);
        QQuickWindow *window = view.window.get();
        const auto inView = [&](const QString &row) {
            QQuickItem *item = QmlSmoke::findItem(list, row);
            if (!item || !item->isVisible())
                return false;
            const QRectF at = item->mapRectToItem(list, QRectF(0, 0, item->width(), item->height()));
            return at.top() >= -0.5 && at.bottom() <= list->height() + 0.5;
        };
        const auto drag = [&](int to) {
            QQuickItem *handle = bar->property("contentItem").value<QQuickItem *>();
            const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
            QTest::mousePress(window, Qt::LeftButton, {}, from);
            for (int i = 1; i <= 8; ++i)
                QTest::mouseMove(window, QPoint(from.x(), from.y() + (to - from.y()) * i / 8));
            QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(from.x(), to));
        };
        QVERIFY(inView("row0"));
        drag(int(list->height()) + 40);
        QTRY_VERIFY2(inView("row2999") && list->property("atYEnd").toBool(), "the last row is not shown");

        QVERIFY(QMetaObject::invokeMethod(list, "add", Q_ARG(QVariant, 200)));
        // The rows put in on screen take their heights a turn later, and the
        // bar hears of each change of the list's extent.
        QTRY_VERIFY(QmlSmoke::valueOf(list, "row3000", "settled").toBool());
        for (int turn = 0; turn < 5; ++turn) {
            QCoreApplication::processEvents();
            window->grabWindow();
        }
        QVERIFY2(inView("row2999") && !list->property("atYEnd").toBool(), "the list left the rows shown for the new end");
        drag(-40);
        QTRY_VERIFY2(inView("row0") && list->property("atYBeginning").toBool(), "the first row is not shown");
        // QtTest itself warns about the moves outside the window; nothing else may.
        const QStringList others = warnings.messages().filter(QRegularExpression("^(?!Mouse event at)"));
        QVERIFY2(others.isEmpty(), qPrintable(others.join('\n')));
    }

    // A row of a list made in the list's turns is made at once when the
    // user comes to it before its turn: the pointer over its place (what is
    // then clicked is the row made), or Tab, which goes on into the row
    // made. The list here keeps its rows waiting and never takes a turn.
    void aRowStandingInIsMadeWhenTheUserComesToIt()
    {
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::loadSnippet("StandingIn", R"(
Column {
    width: 300; height: 200
    property var waiting: []
    property var madeHeights: ({})
    function makeInTurn(loader) { waiting.push(loader) }
    function forget(loader) { const at = waiting.indexOf(loader); if (at >= 0) waiting.splice(at, 1) }
    function makeOne(loader) { loader.active = true }
    Item { objectName: "before"; width: 300; height: 20; activeFocusOnTab: true }
    Repeater {
        model: 3
        Item {
            required property int index
            width: 300; height: row.rowHeight
            MadeInTurn {
                id: row
                objectName: "row" + index
                width: 300
                standIn: 40
                sourceComponent: Item { height: 40; Item { objectName: "button"; width: 20; height: 20; activeFocusOnTab: true } }
            }
        }
    }
}
)");
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QQuickItem *rows[3];
        for (int i = 0; i < 3; ++i) {
            QVERIFY((rows[i] = QmlSmoke::findItem(view.root(), QStringLiteral("row%1").arg(i))));
            QVERIFY(!rows[i]->property("active").toBool());
        }
        QCOMPARE(view.root()->property("waiting").toList().size(), 3);
        const auto made = [&] {
            QString out;
            for (QQuickItem *row : rows)
                out += row->property("active").toBool() ? '+' : '-';
            return out;
        };

        QTest::mouseMove(view.window.get(), QPoint(150, 20 + 40 + 20));
        QCOMPARE(made(), "-+-");
        QCOMPARE(view.root()->property("waiting").toList().size(), 2);

        QmlSmoke::findItem(view.root(), "before")->forceActiveFocus();
        QTest::keyClick(view.window.get(), Qt::Key_Tab);
        QCOMPARE(made(), "++-");
        QQuickItem *focused = view.window->activeFocusItem();
        QVERIFY(focused && focused->objectName() == "button" && rows[0]->isAncestorOf(focused));
        QTest::keyClick(view.window.get(), Qt::Key_Tab);
        focused = view.window->activeFocusItem();
        QVERIFY(focused && focused->objectName() == "button" && rows[1]->isAncestorOf(focused));
        QCOMPARE(view.root()->property("waiting").toList().size(), 1);
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    // A row not made yet stands in at the height its key took when last
    // made in the list, else the last of its kind, else its own stand-in;
    // a row made remembers both, and one no longer ready is dropped (standing
    // in at its own height) and handed to the list again once ready.
    void aRowStandsInAtTheHeightItLastTook()
    {
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::loadSnippet("StandingInHeights", R"(
Column {
    width: 300; height: 400
    property var waiting: []
    property var madeHeights: ({ "key a": 70, "kind note": 50 })
    function makeInTurn(loader) { waiting.push(loader) }
    function forget(loader) { const at = waiting.indexOf(loader); if (at >= 0) waiting.splice(at, 1) }
    function makeOne(loader) { loader.active = true }
    // Where the pointer is, away from the rows (a row under it is made).
    Item { width: 300; height: 120 }
    Repeater {
        model: [{ key: "a", kind: "note" }, { key: "b", kind: "note" }, { key: "c", kind: "title" }]
        Item {
            required property var modelData
            width: 300; height: row.rowHeight
            MadeInTurn {
                id: row
                objectName: "row-" + modelData.key
                key: modelData.key
                kind: modelData.kind
                width: 300
                standIn: 40
                sourceComponent: Item { height: 33 }
            }
        }
    }
}
)");
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QTest::mouseMove(view.window.get(), QPoint(150, 60));
        QQuickItem *root = view.root();
        const auto height = [&](const char *key) {
            return QmlSmoke::findItem(root, QStringLiteral("row-") + key)->property("rowHeight").toReal();
        };
        QCOMPARE(height("a"), 70.0);  // by its key
        QCOMPARE(height("b"), 50.0);  // by its kind
        QCOMPARE(height("c"), 40.0);  // its own
        QCOMPARE(root->property("waiting").toList().size(), 3);

        QQuickItem *b = QmlSmoke::findItem(root, "row-b");
        QMetaObject::invokeMethod(b, "makeNow");
        QCOMPARE(height("b"), 33.0);
        const QVariantMap heights = root->property("madeHeights").toMap();
        QCOMPARE(heights.value("key b").toReal(), 33.0);
        QCOMPARE(heights.value("kind note").toReal(), 33.0);

        b->setProperty("ready", false);
        QVERIFY(!b->property("active").toBool());
        QCOMPARE(height("b"), 33.0);
        QCOMPARE(root->property("waiting").toList().size(), 2);
        b->setProperty("ready", true);
        QCOMPARE(root->property("waiting").toList().size(), 3);
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    void sliderDrag()
    {
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/SlimSlider.qml"), QSize(200, 14),
                                   {{"from", 10.0}, {"to", 20.0}, {"value", 12.0}});
        QQuickItem *slider = view.root();
        QSignalSpy editing(slider, SIGNAL(editingChanged(bool)));
        QQuickWindow *window = view.window.get();
        QTest::mousePress(window, Qt::LeftButton, {}, QPoint(199, 7));
        QCOMPARE(slider->property("value").toDouble(), 19.95);
        QTest::mouseMove(window, QPoint(100, 7));
        QCOMPARE(slider->property("value").toDouble(), 15.0);
        QTest::mouseMove(window, QPoint(400, 7));  // past the right end
        QCOMPARE(slider->property("value").toDouble(), 20.0);
        QTest::mouseMove(window, QPoint(-50, 7));
        QCOMPARE(slider->property("value").toDouble(), 10.0);
        QCOMPARE(slider->property("active").toBool(), true);
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(-50, 7));
        QCOMPARE(editing.size(), 2);
        QCOMPARE(editing.at(0).at(0).toBool(), true);
        QCOMPARE(editing.at(1).at(0).toBool(), false);
        // QtTest itself warns about the moves outside the window; nothing else may.
        const QStringList others = warnings.messages().filter(QRegularExpression("^(?!Mouse event at)"));
        QVERIFY2(others.isEmpty(), qPrintable(others.join('\n')));
    }

    void disabledSliderHidesItsKnob()
    {
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/SlimSlider.qml"), QSize(200, 14),
                                   {{"value", 0.5}, {"enabled", false}});
        QTest::mouseMove(view.window.get(), QPoint(100, 7));
        TestSupport::absenceFor(Theme::quickDuration() + 50, "the hover showing the knob of a disabled slider");
        QCOMPARE(view.root()->property("active").toBool(), false);
        QCOMPARE(QmlSmoke::findItem(view.root(), "knob")->opacity(), 0.0);
        const QColor fill = QmlSmoke::findItem(view.root(), "fill")->property("color").value<QColor>();
        QVERIFY(qAbs(fill.alphaF() - 0.25) < 0.01);
        QVERIFY(warnings.messages().isEmpty());
    }

private:
    static QVariantMap tabsProperties()
    {
        const QVariantList items{
            QVariantMap{{"value", "mine"}, {"title", "Mine"}},
            QVariantMap{{"value", "open"}, {"title", "Open"}, {"count", 0}},
            QVariantMap{{"value", "ideas"}, {"title", "Ideas"}, {"count", 7}},
        };
        return {{"items", items}, {"selection", "mine"}};
    }
};

QTEST_MAIN(SharedViewsTest)
#include "test_shared_views.moc"
