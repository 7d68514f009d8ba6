/*
 * Loads the pill's QML views from the resource bundle and checks that they load without errors,
 * produce an image, take the expected size and emit no warnings. The two table-driven tests turn
 * each row into a fresh temp home and view, so rows share no model or window. In the first of them
 * a model is filled with mode, flags and perhaps a fake recording, then handed to QML as the
 * "pill" property. Another test clicks the chrome and reads back which model actions ran. The last
 * one opens no window: it scans the QML sources as text for symbol names and looks each one up
 * among the icon resources.
 */
#include "qml_smoke.h"
#include "testsupport.h"

#include "library/context_library.h"
#include "recording/recording_session.h"
#include "ui/kit/app_icons.h"
#include "ui/pill/pill_view_model.h"

#include <QDirIterator>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QtTest>

#include "ui/kit/shared_views.h"

namespace {

// A recording with a meter the test sets.
class MeterSession : public QObject, public RecordingSession
{
    Q_OBJECT
public:
    explicit MeterSession(CaptureKind kind)
    {
        // The folder name ends in the kind's raw name, so a meeting gets
        // "/tmp/2025-03-04-0915-meeting". This class only stores the path and never creates the
        // folder.
        record_.folder = QStringLiteral("/tmp/2025-03-04-0915-") + CaptureKinds::raw(kind);
        record_.meta.kind = kind;
        // Backdated by 65 seconds, so an elapsed time worked out from it starts at about 1:05 and
        // not at zero.
        record_.meta.startedAt = QDateTime::currentDateTime().addSecs(-65);
    }
    CaptureRecord record() const override { return record_; }
    void setIsCall(bool) override {}
    // The callback runs before start returns, with an empty optional; stop answers in the same way
    // with the stored record. No event loop is needed to get either answer.
    void start(std::function<void(std::optional<QString>)> done) override { done(std::nullopt); }
    void halt() override {}
    void stop(std::function<void(const CaptureRecord &)> done) override { done(record_); }
    int wordCount() const override { return 0; }
    QList<float> levels() const override { return levels_; }
    bool systemAudioActive() const override { return system_; }
    void watchMeter(QObject *context, std::function<void()> changed) override
    {
        // Passing context as the receiver ties the connection to its lifetime: once context is
        // destroyed, Qt drops the connection and changed is not called again.
        connect(this, &MeterSession::meterChanged, context, changed);
    }
    void setMeter(QList<float> levels, bool system)
    {
        // Both values are stored before the signal goes out, because a directly connected listener
        // reads levels() and systemAudioActive() during the emit and must see the new pair.
        levels_ = std::move(levels);
        system_ = system;
        emit meterChanged();
    }
signals:
    void meterChanged();

private:
    CaptureRecord record_;
    QList<float> levels_;
    bool system_ = false;
};

PillMode mode(PillMode::Kind kind)
{
    return PillMode::of(kind);
}

} // namespace

class PillViewsTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row becomes one run of bandsOffscreen. The column names and types here have to match
    // the QFETCH calls there.
    void bandsOffscreen_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("hovering");
        QTest::addColumn<bool>("consent");
        QTest::addColumn<QString>("session");  // capture kind, empty: none
        QTest::addColumn<QString>("text");
        // The width is compared in each row. A height of 0 means the height is left unchecked, as
        // for the three-line error and the home page.
        QTest::addColumn<QSize>("size");       // the pill as drawn
        using K = PillMode::Kind;
        QTest::newRow("idle resting") << int(K::idle) << false << false << "" << "" << QSize(46, 10);
        QTest::newRow("idle hovered") << int(K::idle) << true << false << "" << "" << QSize(236, 34);
        QTest::newRow("recording with consent") << int(K::recording) << false << true << "meeting" << ""
                                                << QSize(400, 62);
        QTest::newRow("recording hovered") << int(K::recording) << true << false << "meeting" << ""
                                           << QSize(340, 70);
        QTest::newRow("note hovered") << int(K::recording) << true << false << "thought" << "" << QSize(340, 70);
        // Same mode and hover as the row "recording hovered" but no session is set on the model,
        // and the expected height drops from 70 to 30.
        QTest::newRow("recording without session") << int(K::recording) << true << false << "" << ""
                                                   << QSize(340, 30);
        QTest::newRow("working") << int(K::working) << false << false << "" << "" << QSize(340, 30);
        QTest::newRow("done") << int(K::done) << false << false << "" << "" << QSize(340, 30);
        // The text carries markup characters, yet the band is still expected to be 30 high.
        QTest::newRow("asking") << int(K::asking) << false << false << "" << "Who owns <b>the</b> budget?"
                                << QSize(400, 30);
        QTest::newRow("one-line message") << int(K::message) << false << false << "" << "Note saved to memory."
                                          << QSize(400, 30);
        QTest::newRow("three-line error")
            << int(K::message) << false << false << ""
            << "The agent stopped: it printed something that is not an answer. <i>Check</i> the log for the whole "
               "reply, then try again, or pick the other agent in the settings. This sentence runs on well past "
               "the third line so that it has to be cut."
            << QSize(400, 0);
        QTest::newRow("home page") << int(K::home) << false << false << "" << "" << QSize(560, 0);
    }
    void bandsOffscreen()
    {
        QFETCH(int, kind);
        QFETCH(bool, hovering);
        QFETCH(bool, consent);
        QFETCH(QString, session);
        QFETCH(QString, text);
        QFETCH(QSize, size);
        // Declared first so that it is destroyed last, after the model and the view that run
        // inside it.
        TestSupport::TempHome home;
        PillViewModel model;
        PillMode content = mode(PillMode::Kind(kind));
        content.text = text;
        // These fields are set the same for each row, whatever its mode; only kind and text vary
        // in the content.
        content.isError = true;
        content.engineID = "notes";
        content.captureID = "2025-03-04-0915-meeting";
        model.setContent(content);
        model.setHovering(hovering);
        model.setConsentHint(consent);
        model.setInboxCount(2);
        std::unique_ptr<MeterSession> recording;
        if (!session.isEmpty()) {
            // The result of fromRaw is dereferenced unchecked, so a row's session must be a name
            // that CaptureKinds knows, such as "meeting" or "thought".
            recording = std::make_unique<MeterSession>(*CaptureKinds::fromRaw(session));
            // Six levels from 0.1 to 0.9 give the meter uneven values. System audio counts as
            // active for "meeting" only, so the "thought" row covers the other state.
            recording->setMeter({0.1f, 0.5f, 0.9f, 0.3f, 0.2f, 0.7f}, session == "meeting");
            model.setSession(recording.get());
        }

        // Created before the load so that warnings raised while the QML is being built are
        // recorded too.
        QmlSmoke::WarningRecorder warnings;
        // QML gets a pointer to the model, not a copy. The view is declared after model and
        // recording, so it is torn down while both still exist.
        auto view = QmlSmoke::load(QUrl("qrc:/qml/PillView.qml"), QSize(),
                                   {{"pill", QVariant::fromValue(&model)}, {"snapshot", true}});
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        // The window follows the pill once its content is measured.
        QTRY_COMPARE(view.window->size(), view.root()->size().toSize());
        // The row's name becomes the image's name with spaces turned into dashes: "idle resting"
        // gives "pill-idle-resting".
        const QString png = QmlSmoke::grab(*view.window, QString("pill-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(!png.isEmpty());
        QQuickItem *frame = QmlSmoke::findItem(view.root(), "pillFrame");
        QVERIFY(frame);
        // The conversion to int cuts off fractions, so a frame 339.9 wide counts as 339 and fails
        // against 340.
        QCOMPARE(int(frame->width()), size.width());
        if (size.height() > 0)
            QCOMPARE(int(frame->height()), size.height());
        // Checked last, so that warnings from resizing and grabbing count as well as those from
        // loading.
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    // Each row names a QML file without folder or extension, plus the initial properties to set on
    // its root item.
    void kitOffscreen_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QVariantMap>("properties");
        QTest::newRow("surface") << "PillSurface" << QVariantMap{{"width", 200}, {"height", 34}, {"radius", 17}};
        QTest::newRow("key cap") << "PillKey" << QVariantMap{{"text", "esc"}};
        QTest::newRow("primary button") << "PillButton" << QVariantMap{{"text", "Open"}, {"kind", "primary"}};
        QTest::newRow("ghost button, small") << "PillButton"
                                             << QVariantMap{{"text", "Not now"}, {"kind", "ghost"}, {"small", true}};
        QTest::newRow("disabled quiet button") << "PillButton"
                                               << QVariantMap{{"text", "Ask"}, {"symbol", "questionmark.bubble"},
                                                              {"enabled", false}};
        QTest::newRow("icon button, tinted") << "PillIconButton"
                                             << QVariantMap{{"symbol", "xmark"}, {"help", "Close"}, {"tint", "red"}};
        QTest::newRow("header with icon and symbol")
            << "PillHeader" << QVariantMap{{"width", 400}, {"symbol", "calendar"}, {"icon", "app:Zoom"},
                                           {"title", "Weekly sync"}, {"detail", "in 5 min"}};
        QTest::newRow("header with neither") << "PillHeader" << QVariantMap{{"width", 400}, {"title", "Plain"}};
        QTest::newRow("field with a warning")
            << "PillField" << QVariantMap{{"width", 300}, {"label", "When"}, {"value", "Mon <b>3</b> March"},
                                          {"detail", "clashes with Lunch"}, {"hasDetail", true}, {"warning", true}};
        QTest::newRow("meeting logo tile") << "AppIcon" << QVariantMap{{"source", "app:Google Meet"}, {"size", 48}};
        QTest::newRow("own mark tile") << "AppIcon" << QVariantMap{{"source", "pelko"}, {"size", 48}};
        QTest::newRow("known tile") << "AppIcon" << QVariantMap{{"source", "app:Linear"}, {"size", 48}};
        QTest::newRow("unknown tile") << "AppIcon" << QVariantMap{{"source", "bundle:org.nowhere"}, {"size", 48}};
        QTest::newRow("menu label") << "AppMenuLabel"
                                    << QVariantMap{{"title", "Reminders"}, {"source", "app:Reminders"},
                                                   {"symbol", "checklist"}};
    }
    void kitOffscreen()
    {
        QFETCH(QString, file);
        QFETCH(QVariantMap, properties);
        TestSupport::TempHome home;
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/" + file + ".qml"), QSize(), properties);
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        // Unlike the band test, no size is compared here; a non-empty image is enough. Only spaces
        // are replaced, so "ghost button, small" is grabbed as "pill-kit-ghost-button,-small".
        QVERIFY(!QmlSmoke::grab(*view.window, QString("pill-kit-%1").arg(QTest::currentDataTag()).replace(' ', '-'))
                     .isEmpty());
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    void chromeCallsTheModel()
    {
        TestSupport::TempHome home;
        PillViewModel model;
        QStringList calls;
        // The callbacks hold calls by reference and append to it, so the list records the order in
        // which the actions ran as well as their names.
        model.actions.openHome = [&] { calls << "home"; };
        model.actions.closeAsk = [&] { calls << "close"; };
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/PillChrome.qml"), QSize(),
                                   {{"pill", QVariant::fromValue(&model)}, {"home", true}});
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        // The clicks are measured from the right edge: 13 pixels in, then 41, which is 28 further
        // left. In a root 100 wide they land at x 87 and 59. The expected order, "close" then
        // "home", thereby pins which button sits outermost.
        QTest::mouseClick(view.window.get(), Qt::LeftButton, {}, QPoint(int(view.root()->width()) - 13, 13));
        QTest::mouseClick(view.window.get(), Qt::LeftButton, {}, QPoint(int(view.root()->width()) - 41, 13));
        QCOMPARE(calls, (QStringList{"close", "home"}));
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    // Every symbol the pill's views name, and every tile symbol, is drawn.
    void everySymbolResolves()
    {
        QStringList missing;
        // Takes the rest of the line after the colon, so both branches of a conditional are seen:
        // symbol: open ? "xmark" : "calendar" yields two names. A name on a following line is not
        // picked up.
        const QRegularExpression literal(R"re((?:symbol|name)\s*:\s*[^\n]*)re");
        // Accepts lower-case letters and digits in dot-separated parts, such as
        // "questionmark.bubble"; "Open" or "not now" is passed over. Another quoted lower-case
        // word on a matched line is taken for a symbol too and has to resolve.
        const QRegularExpression quoted(R"re("([a-z0-9]+(?:\.[a-z0-9]+)*)")re");
        // The list is kept by hand: a new view's symbols are checked only after its name is added
        // here.
        QStringList files;
        for (const char *f : {"PillView", "PillSurface", "PillHairline", "PillKey", "PillButton", "PillIconButton",
                              "PillHeader", "PillChrome", "PillField", "AppIcon", "AppMenuLabel", "Band",
                              "SpinningMark", "IdleBand", "RecordingForm", "WorkingBand", "DoneBand", "MessageBand",
                              "AskingBand", "StandInBand", "PrimaryLabel", "PillMarkAndClose", "OfferForm",
                              "MeetingForm", "ChoiceRow", "ChooserView", "ActionRunRow", "IdeasPillView",
                              "PromisesPillView", "DictationBand"})
            files << QString(":/qml/%1.qml").arg(f);
        int seen = 0;
        for (const QString &file : files) {
            const QString text = QString::fromUtf8(TestSupport::readAll(file));
            QVERIFY2(!text.isEmpty(), qPrintable(file));
            auto lines = literal.globalMatch(text);
            while (lines.hasNext()) {
                auto names = quoted.globalMatch(lines.next().captured(0));
                while (names.hasNext()) {
                    const QString name = names.next().captured(1);
                    // Counts each occurrence, repeats included. Unresolved names are collected
                    // instead of failing at once, so one run reports them all with their files.
                    ++seen;
                    if (SymbolIcons::resource(name).isEmpty())
                        missing << file + ": " + name;
                }
            }
        }
        // Guards against an empty pass: if the patterns stopped matching the sources, missing
        // would stay empty and the test would otherwise succeed having checked nothing.
        QVERIFY(seen >= 10);
        for (const AppIcons::Known &row : AppIcons::table())
            if (SymbolIcons::resource(row.symbol).isEmpty())
                missing << "tile: " + row.symbol;
        // Pins the number of rows, so adding or removing a known app means changing this figure as
        // well. It runs before the check on missing, so a wrong count ends the test without
        // printing the unresolved names.
        QCOMPARE(AppIcons::table().size(), 35);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
    }
};

// Supplies main and runs the test slots. The moc output is included below it because both Q_OBJECT
// classes are defined in this source file and not in a header.
QTEST_MAIN(PillViewsTest)
#include "test_pill_views.moc"
