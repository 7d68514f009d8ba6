// The Today page, the search page, the promise row and the kits drawn
// offscreen over a small library: no QML warning, and the clicks that matter.
#include "fixed_time.h"
#include "qml_smoke.h"
#include "testsupport.h"

#include "agents/action_runner.h"
#include "assistants/meeting_prep.h"
#include "library/context_library.h"
#include "library/workers.h"
#include "memory/memory_store.h"
#include "ui/pagekit/home_kit.h"
#include "ui/pagekit/page_actions.h"
#include "ui/today/calendar_card_model.h"
#include "ui/today/search_page.h"
#include "ui/today/today_model.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <optional>

class TodayViewsTest : public QObject, public TestSupport::MemoryFixture
{
    Q_OBJECT

    // Made for each test: QtTest's own message handler comes after the test
    // object is made, and a recorder made before it hears nothing.
    std::optional<QmlSmoke::WarningRecorder> warnings;
    QStringList opened;

    void addCaptures(int count, CaptureKind kind = CaptureKind::meeting)
    {
        for (int i = 0; i < count; ++i)
            ContextLibrary::shared().createCapture(kind, QStringLiteral("Capture %1").arg(i), {},
                                                   QDateTime::currentDateTime().addSecs(-3600 * (i + 1)));
    }

    // A half-hour meeting with Ann, on a call when `link` is given.
    static CalendarOccurrence meeting(const QString &id, const QString &title, const QDateTime &start,
                                      const QString &link = {})
    {
        CalendarOccurrence event;
        event.id = id;
        event.title = title;
        event.start = start;
        event.end = start.addSecs(1800);
        if (!link.isEmpty())
            event.url = QUrl(link);
        event.attendees = {CalendarParticipant{"Ann Lee", "mailto:ann@example.com"}};
        return event;
    }
    // Full calendar access with these meetings.
    static void showCalendar(const QList<CalendarOccurrence> &events)
    {
        MeetingPrep &prep = MeetingPrep::shared();
        prep.accessStatus = [] { return int(MeetingPrep::fullAccess); };
        prep.source = [events](const QDateTime &, const QDateTime &) { return events; };
        prep.refresh();
        // Read on a worker: taken in once it is done.
        Workers::pool()->waitForDone();
        QCoreApplication::processEvents();
    }

private slots:
    void init()
    {
        startMemory();
        warnings.emplace();
        opened.clear();
        PageActions::shared().navigate = [this](const SidebarItem &item, LibraryTab, std::optional<double>) {
            opened << QString::number(int(item.kind)) + ":" + item.id;
        };
    }
    void cleanup()
    {
        PageActions::shared().navigate = {};
        TodayHooks::shared().liveCaptureID = {};
        TodayHooks::shared().clock = {};
        MeetingPrep::resetShared();
        QCOMPARE(warnings->messages(), QStringList{});
        warnings.reset();
        stopMemory();
    }

    void todayPageOnANearlyEmptyLibrary()
    {
        addCaptures(2);
        addCaptures(3, CaptureKind::prep);  // briefs do not count
        QVERIFY(TestSupport::writeFile(store->promisesPath(), "- [ ] Send the deck · Me → Ann ^p-1\n"));
        QVERIFY(TestSupport::writeFile(store->ideasPath(), "- Walrus hook · an angle · 2026-03-01 ^i-1\n"));
        store->reload(true);
        auto view = QmlSmoke::load(QUrl("qrc:/qml/TodayView.qml"), QSize(760, 900));
        QVERIFY(view.errors.isEmpty());
        QTRY_VERIFY(QmlSmoke::findItem(view.root(), "howItWorks") &&
                    QmlSmoke::shown(view.root(), "howItWorks"));
        // The page's lists come from a worker.
        QTRY_VERIFY(QmlSmoke::findItem(view.root(), "needs-p-1"));
        QVERIFY(QmlSmoke::findItem(view.root(), "calendarCard"));
        // Another program rewrites the promise: its row, the same one, says so.
        QQuickItem *need = QmlSmoke::findItem(view.root(), "needs-p-1");
        QVERIFY(TestSupport::writeFile(store->promisesPath(), "- [ ] Send the new deck · Me → Ann ^p-1\n"));
        store->reload(false);
        QTRY_COMPARE(QmlSmoke::valueOf(need, "needText", "text").toString(), "Send the new deck");
        QCOMPARE(QmlSmoke::findItem(view.root(), "needs-p-1"), need);
        QVERIFY(!QmlSmoke::grab(*view.window, "today-new").isEmpty());

        addCaptures(1);
        QTRY_VERIFY(QmlSmoke::hidden(view.root(), "howItWorks"));
    }

    // The card is as tall as its text: the steps' row ends at its longest
    // text, in a wide window and in a narrow one where the texts wrap.
    void howItWorksFitsItsText()
    {
        for (const int width : {700, 360}) {
            auto view = QmlSmoke::loadSnippet("how", QStringLiteral("HowItWorks { width: %1 }").arg(width));
            QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
            QQuickItem *steps = QmlSmoke::findItem(view.root(), "howSteps");
            QVERIFY(steps);
            qreal tallest = 0;
            qreal top = -1;
            int count = 0;
            for (QQuickItem *step : steps->childItems()) {
                if (step->width() <= 0)
                    continue;  // the repeater
                ++count;
                tallest = std::max(tallest, step->childrenRect().height());
                if (top < 0)
                    top = step->y();
                QCOMPARE(step->y(), top);  // side by side, aligned at their tops
            }
            QCOMPARE(count, 3);
            QCOMPARE(steps->height(), tallest);
            QVERIFY(view.root()->height() < tallest + 160);
            QVERIFY(!QmlSmoke::grab(*view.window, QStringLiteral("how-%1").arg(width)).isEmpty());
        }
    }

    // With calendar access the card lists the coming days; a meeting on a
    // known call app shows that app's icon.
    void calendarCardWithMeetings()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const CalendarOccurrence call =
            meeting("call", "Design review", now.addSecs(600), "https://meet.google.com/abc-defg-hij");
        showCalendar({call, meeting("later", "Planning", now.addDays(1))});
        auto view = QmlSmoke::load(QUrl("qrc:/qml/CalendarCard.qml"), QSize(700, 320));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QTRY_VERIFY(QmlSmoke::findItem(view.root(), "event-" + PrepEvent::from(call)->key()));
        QQuickItem *app = QmlSmoke::findItem(view.root(), "eventApp");
        QVERIFY(app && app->isVisible());
        QVERIFY(!QmlSmoke::grab(*view.window, "calendar-card").isEmpty());
    }

    // The day column holds its texts within its 92 points (a long month name
    // abbreviated, a short one whole, a long day title wrapped), and the
    // meetings start where it ends, 18 + 92 from the card's edge. A meeting
    // with a brief that is not the next one shows "Brief ready", whose help
    // reads "Open the brief"; the next one's join button carries the arrow of
    // its call link.
    void calendarCardDayColumn_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("month");
        QTest::newRow("long month, two digits") << QDate(2026, 12, 28) << "Dec";
        QTest::newRow("short month, one digit") << QDate(2026, 5, 5) << "May";
    }
    void calendarCardDayColumn()
    {
        QFETCH(QDate, today);
        QFETCH(QString, month);
        TestSupport::useTimeZoneAndEnglish("UTC");
        const QDateTime now(today, QTime(9, 0));
        TodayHooks::shared().clock = [now] { return now; };
        const CalendarOccurrence call =
            meeting("call", "Design review", now.addSecs(600), "https://meet.google.com/abc-defg-hij");
        const CalendarOccurrence sync = meeting("sync", "Sync", now.addSecs(3 * 3600));
        const CalendarOccurrence planning = meeting("planning", "Planning", now.addDays(1));
        CaptureRecord brief = ContextLibrary::shared().createCapture(CaptureKind::prep, "Prep · Sync", {}, sync.start);
        brief.meta.eventID = sync.id;
        QVERIFY(ContextLibrary::shared().save(brief));
        showCalendar({call, sync, planning});
        auto view = QmlSmoke::load(QUrl("qrc:/qml/CalendarCard.qml"), QSize(700, 360));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QQuickItem *card = view.root();
        const auto rowOf = [card](const CalendarOccurrence &event) {
            return QmlSmoke::findItem(card, "event-" + PrepEvent::from(event)->key());
        };
        // The rows are made with the calendar's days, and a day's rows again
        // once the prep captures are gathered and its meeting shows "Brief
        // ready": items are read once it shows, and a row is found afresh
        // at each look of a wait, never held through one.
        QTRY_VERIFY(rowOf(planning));
        QTRY_VERIFY(QmlSmoke::shown(rowOf(sync), "briefReady"));
        QVERIFY(QmlSmoke::settle(view));

        QList<QQuickItem *> columns;
        const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            if (item->objectName() == "dayColumn" && item->isVisible())
                columns << item;
            for (QQuickItem *child : item->childItems())
                collect(child);
        };
        collect(card);
        QCOMPARE(columns.size(), 2);
        for (QQuickItem *column : columns) {
            QCOMPARE(column->width(), 92.0);
            for (const char *name : {"dayMonth", "dayTitle"}) {
                QQuickItem *text = QmlSmoke::findItem(column, name);
                QVERIFY(text);
                const qreal right = text->mapToItem(column, QPointF(text->property("contentWidth").toReal(), 0)).x();
                QVERIFY2(right <= 92, qPrintable(QStringLiteral("%1 ends at %2").arg(name).arg(right)));
                QVERIFY(!text->property("truncated").toBool());
            }
            QCOMPARE(QmlSmoke::findItem(column, "dayMonth")->property("text").toString(), month);
        }
        for (const CalendarOccurrence &event : {call, sync, planning}) {
            // The day's row places its rows at its next layout pass.
            QTRY_COMPARE(rowOf(event) ? rowOf(event)->mapToItem(card, QPointF(0, 0)).x() : -1.0, 18.0 + 92.0);
        }

        QQuickItem *ready = QmlSmoke::findItem(rowOf(sync), "briefReady");
        QPointer<QObject> help = ready->findChild<QObject *>("briefReadyHelp");
        QVERIFY(help);
        QCOMPARE(help->property("text").toString(), "Open the brief");
        QVERIFY(QmlSmoke::hover(*view.window, ready));
        QTRY_VERIFY(help && help->property("showing").toBool());
        QQuickItem *arrow = QmlSmoke::findItem(card, "joinArrow");
        QVERIFY(arrow && arrow->isVisible() && arrow->width() > 0);
        QVERIFY(!QmlSmoke::grab(*view.window, "calendar-" + today.toString(Qt::ISODate)).isEmpty());
    }

    // The card's days are kept by their day: a reload that finds another
    // meeting on one day changes that day's row where it stands, and the
    // other day's row and its meetings' rows stay the very same items.
    void calendarDaysKeptAcrossReloads()
    {
        TestSupport::useTimeZoneAndEnglish("UTC");
        const QDateTime now(QDate(2026, 3, 4), QTime(9, 0));
        TodayHooks::shared().clock = [now] { return now; };
        const CalendarOccurrence call = meeting("call", "Design review", now.addSecs(600));
        const CalendarOccurrence planning = meeting("planning", "Planning", now.addDays(1));
        const CalendarOccurrence review = meeting("review", "Review", now.addDays(1).addSecs(3600));
        showCalendar({call, planning});
        auto view = QmlSmoke::load(QUrl("qrc:/qml/CalendarCard.qml"), QSize(700, 360));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QQuickItem *card = view.root();
        const auto item = [card](const QString &name) { return QmlSmoke::findItem(card, name); };
        const QString callRow = "event-" + PrepEvent::from(call)->key();
        QTRY_VERIFY(item(callRow) && item("event-" + PrepEvent::from(planning)->key()));
        const QPointer<QQuickItem> today = item("day-2026-03-04");
        const QPointer<QQuickItem> tomorrow = item("day-2026-03-05");
        const QPointer<QQuickItem> callItem = item(callRow);
        QVERIFY(today && tomorrow);

        showCalendar({call, planning, review});
        auto *model = card->findChild<CalendarCardModel *>();
        QVERIFY(model);
        model->reload();
        QTRY_VERIFY(item("event-" + PrepEvent::from(review)->key()));
        QVERIFY(today && callItem);
        QCOMPARE(item("day-2026-03-04"), today.data());
        QCOMPARE(item(callRow), callItem.data());
        QCOMPARE(item("day-2026-03-05"), tomorrow.data());
    }

    // The dotted ground: a dot at each place HomeKit::backdropDots names and
    // nothing between, also where the pieces it is drawn in meet, as it grows
    // and as it shrinks.
    void calendarBackdropDots()
    {
        auto view = QmlSmoke::loadSnippet("backdrop", R"(
            Rectangle {
                width: 520; height: 540; color: "white"
                CalendarDotBackdrop { objectName: "dots"; width: 500; height: 250 }
            })");
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QCOMPARE(view.window->effectiveDevicePixelRatio(), 1.0);
        QQuickItem *dots = QmlSmoke::findItem(view.root(), "dots");
        QVERIFY(dots);
        for (const int height : {250, 520, 100}) {
            dots->setHeight(height);
            const QImage shot = view.window->grabWindow().convertToFormat(QImage::Format_RGB32);
            // The pixels a dot may touch: its own and those right of and below it.
            QImage near(shot.size(), QImage::Format_Mono);
            near.fill(0);
            for (const QPointF &dot : HomeKit::backdropDots(QSizeF(500, height)))
                for (const QPoint &pixel : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)})
                    if (const QPoint at = dot.toPoint() + pixel; at.x() < 500 && at.y() < height)
                        near.setPixel(at, 1);
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (shot.pixel(x, y) != qRgb(255, 255, 255) && near.pixelIndex(x, y) == 0)
                        QFAIL(qPrintable(QStringLiteral("height %1: ink between the dots at %2, %3").arg(height).arg(x).arg(y)));
            for (const QPointF &dot : HomeKit::backdropDots(QSizeF(499, height - 1)))
                QVERIFY2(shot.pixel(dot.toPoint()) != qRgb(255, 255, 255),
                         qPrintable(QStringLiteral("height %1: no dot at %2, %3").arg(height).arg(dot.x()).arg(dot.y())));
        }
    }

    // The hand-off menu lists the engines each with its icon; the row's
    // menus are made when they first open, by a click.
    void handOffMenuShowsEngineIcons()
    {
        auto view = QmlSmoke::loadSnippet("capture-row", R"(
            HomeCaptureRow {
                property string picked
                property int trashed: 0
                onTrash: trashed++
                width: 600
                capture: ({id: "c-1", title: "Standup", subtitle: "Ann, Ben", letter: "Ann", appIcon: "",
                           symbol: "waveform", live: false, time: "09:00", tags: [], handOffHelp: "Hand this note off",
                           canTrash: true})
                engines: [{id: "content", name: "Content", icon: "rectangle.stack"},
                          {id: "followup", name: "Follow-up", icon: "envelope"}]
                onHandOff: (engineID) => picked = engineID
            })",
                                          QSize(600, 300));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QVERIFY(!view.root()->findChild<QObject *>("handOffMenu"));
        QVERIFY(!view.root()->findChild<QObject *>("captureMenu"));
        // The row's buttons show while the pointer is on it.
        QTest::mouseMove(view.window.get(), QPoint(300, 20));
        QTRY_VERIFY(view.root()->property("hover").toBool());
        QVERIFY(QmlSmoke::click(*view.window, QmlSmoke::findItem(view.root(), "handOffButton")));
        QObject *menu = view.root()->findChild<QObject *>("handOffMenu");
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        const QList<std::pair<QString, QString>> engines{{"content", "rectangle.stack"}, {"followup", "envelope"}};
        for (const auto &[id, icon] : engines) {
            QQuickItem *item = QmlSmoke::findItem(view.window->contentItem(), "handOff-" + id);
            QVERIFY2(item && item->isVisible(), qPrintable(id));
            QQuickItem *symbol = nullptr;
            const std::function<void(QQuickItem *)> find = [&, name = icon](QQuickItem *at) {
                if (at->property("name").toString() == name && at->isVisible() && at->width() > 0)
                    symbol = at;
                for (QQuickItem *child : at->childItems())
                    find(child);
            };
            find(item);
            QVERIFY2(symbol, qPrintable(icon));
        }
        QVERIFY(!QmlSmoke::grab(*view.window, "capture-row-handoff").isEmpty());
        QVERIFY(QmlSmoke::click(*view.window, QmlSmoke::findItem(view.window->contentItem(), "handOff-followup")));
        QTRY_COMPARE(view.root()->property("picked").toString(), "followup");
        QTRY_VERIFY(!menu->property("visible").toBool());

        // A right click opens the row's own menu; "Move to Trash" asks once.
        QTest::mouseClick(view.window.get(), Qt::RightButton, {}, QPoint(100, 20));
        QObject *more = view.root()->findChild<QObject *>("captureMenu");
        QVERIFY(more);
        QTRY_VERIFY(more->property("opened").toBool());
        QVERIFY(QmlSmoke::click(*view.window, QmlSmoke::findItem(view.window->contentItem(), "trashItem")));
        QTRY_COMPARE(view.root()->property("trashed").toInt(), 1);
    }

    // The column's lists are worked out on a worker and taken in on the
    // main thread; a request replaced by a newer one before its result came
    // is dropped, so the page shows only the newest. "Show older notes"
    // adds a page of captures at a time, and the rows shown stay as they were.
    void listsComeFromAWorkerNewestFirst()
    {
        addCaptures(85);
        QVERIFY(TestSupport::writeFile(store->promisesPath(), "- [ ] Send the deck · Me → Ann ^p-1\n"
                                                              "- [ ] Their part · Ann → Me ^p-2\n"));
        store->reload(true);
        TodayModel model;
        QSignalSpy changed(&model, &TodayModel::changed);
        // Nothing is read on the main thread: the lists arrive afterwards.
        QCOMPARE(model.needsYouIDs(), QStringList{});
        QVERIFY(model.dayGroups().isEmpty());
        addCaptures(1);  // asks again before the first result came
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(model.needsYouIDs(), QStringList{"p-1"});
        QVERIFY(model.hasOlder());
        qsizetype rows = 0;
        for (const QVariant &day : model.dayGroups())
            rows += day.toMap().value("captures").toList().size();
        QCOMPARE(rows, TodayPage::shownCaptures);
        const auto captureRows = [&model] {
            qsizetype n = 0;
            for (const KeyedRowsModel::Row &row : model.dayRows()->rows())
                n += row.values.value("kind") == "capture" ? 1 : 0;
            return n;
        };
        QCOMPARE(captureRows(), TodayPage::shownCaptures);
        const QPersistentModelIndex top = model.dayRows()->index(1);
        const QString topKey = top.data(KeyedRowsModel::KeyRole).toString();
        for (const qsizetype expected : {qsizetype(2 * TodayPage::shownCaptures), qsizetype(86)}) {
            model.showMore();
            QTRY_COMPARE(captureRows(), expected);
        }
        QVERIFY(!model.hasOlder());
        QCOMPARE(top.data(KeyedRowsModel::KeyRole).toString(), topKey);
        rows = 0;
        for (const QVariant &day : model.dayGroups())
            rows += day.toMap().value("captures").toList().size();
        QCOMPARE(rows, 86);
    }

    // A capture the column does not list (a brief, a chat import's) leaves
    // the page as it is drawn: it is not told to read its lists again.
    void capturesItDoesNotListLeaveThePage()
    {
        addCaptures(3);
        TodayModel model;
        QSignalSpy changed(&model, &TodayModel::changed);
        QTRY_COMPARE(changed.count(), 1);
        const auto answered = [] {
            Workers::pool()->waitForDone();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents();
        };
        auto &library = ContextLibrary::shared();
        for (CaptureKind kind : {CaptureKind::prep, CaptureKind::session}) {
            library.createCapture(kind, QStringLiteral("Not on Today"), {}, QDateTime::currentDateTime());
            answered();
            QCOMPARE(changed.count(), 1);
        }
        addCaptures(1, CaptureKind::thought);
        QTRY_COMPARE(changed.count(), 2);

        // The ideas a pass found redraw the idea card alone.
        QSignalSpy idea(&model, &TodayModel::ideaChanged);
        emit store->ideasChanged();
        QCOMPARE(idea.count(), 1);
        QCOMPARE(changed.count(), 2);
    }

    // The Activity rows are worked out on a worker when the runs change,
    // from the newest and no further than the fifth shown, however many
    // runs were ever sent; a run queued later comes first.
    void activityRowsComeFromAWorkerAsTheRunsChange()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QList<ActionRun> runs;
        for (int i = 0; i < 10000; ++i) {
            ActionRun run;
            run.id = QStringLiteral("r%1").arg(i);
            run.status = ActionRun::Status::done;
            run.started = now.addSecs(-60 * i);
            run.finished = run.started.addSecs(30);
            runs << run;
        }
        ActionRunner::shared().assign(runs);
        TodayModel model;
        const auto ids = [&model] {
            QStringList shown;
            for (const QVariant &row : model.activity())
                shown << row.toMap().value("id").toString();
            return shown;
        };
        QTRY_COMPARE(ids(), (QStringList{"r0", "r1", "r2", "r3", "r4"}));
        QSignalSpy changed(&model, &TodayModel::activityChanged);
        ActionRun queued;
        queued.id = "queued";
        queued.started = now;
        runs.prepend(queued);
        ActionRunner::shared().assign(runs);
        QTRY_COMPARE(ids(), (QStringList{"queued", "r0", "r1", "r2", "r3"}));
        QVERIFY(model.activity().first().toMap().value("stop").toBool());
        QCOMPARE(changed.count(), 1);
        ActionRunner::shared().assign({});
        QTRY_VERIFY(model.activity().isEmpty());
    }

    // Only the rows on screen are built: of a page of forty captures a
    // window shows a few, and the last is built once scrolled to.
    void olderCapturesBehindAButton()
    {
        addCaptures(41);
        auto view = QmlSmoke::load(QUrl("qrc:/qml/TodayView.qml"), QSize(760, 900));
        const QString last = "capture-" + ContextLibrary::shared().captures().last().id();
        QQuickItem *older = nullptr;
        QTRY_VERIFY((older = QmlSmoke::findItem(view.root(), "showOlder")) && older->isVisible());
        QVERIFY(!QmlSmoke::findItem(view.root(), last));
        TodayModel model;
        QTRY_VERIFY(model.dayGroups().size() > 0);
        QVERIFY(QMetaObject::invokeMethod(older, "clicked"));  // below the fold
        QTRY_VERIFY(!older->isVisible());

        // The page scrolled to its end: the last capture's row is there, the first ones are gone.
        QList<QQuickItem *> items;
        const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            items << item;
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        const auto rowsMade = [&] {
            items.clear();
            walk(view.root());
            return int(std::count_if(items.cbegin(), items.cend(),
                                     [](QQuickItem *i) { return i->objectName().startsWith("capture-"); }));
        };
        const auto toTheEnd = [&] {
            rowsMade();
            for (QQuickItem *item : std::as_const(items)) {
                if (item->property("contentHeight").isValid() && item->property("originY").isValid())
                    item->setProperty("contentY", item->property("originY").toReal()
                                                      + item->property("contentHeight").toReal() - item->height());
            }
            return QmlSmoke::findItem(view.root(), last) != nullptr;
        };
        QTRY_VERIFY(toTheEnd());
        QVERIFY2(rowsMade() < 30, qPrintable(QString::number(rowsMade())));
    }

    // A far move of the list (its scroll bar dragged to the end) makes no
    // row in the move itself: the rows of the screen it comes to are made in
    // the turns after it, each whole, and all of them come.
    void aFarMoveMakesItsRowsInTheTurnsAfter()
    {
        addCaptures(40);
        auto view = QmlSmoke::load(QUrl("qrc:/qml/TodayView.qml"), QSize(760, 600));
        const QString first = "capture-" + ContextLibrary::shared().captures().first().id();
        const QString last = "capture-" + ContextLibrary::shared().captures().last().id();
        QTRY_VERIFY(QmlSmoke::findItem(view.root(), first));
        auto *list = QmlSmoke::findItem(view.root(), "todayList");
        QVERIFY(list);
        QTRY_VERIFY(list->property("count").toInt() > 40);
        const auto toTheEnd = [&] {
            list->setProperty("contentY", list->property("originY").toReal() + list->property("contentHeight").toReal()
                                              - list->height());
        };
        QTRY_VERIFY((toTheEnd(), QmlSmoke::findItem(view.root(), last)));
        QQuickItem *row = QmlSmoke::findItem(view.root(), last);
        QTRY_COMPARE(row->parentItem()->height(), row->implicitHeight());
        QVERIFY(!QmlSmoke::findItem(view.root(), first));
        list->setProperty("contentY", list->property("originY"));  // back to the top in one move
        QVERIFY(!QmlSmoke::findItem(view.root(), first));
        QTRY_VERIFY(QmlSmoke::findItem(view.root(), first));
    }

    // The scroll bar's handle dragged past the end in one quick move (as a
    // busy window gets it: one move where the pointer went) ends the page at
    // its end once the rows of that end are made, whatever position the
    // list's guess handed the bar on the way: "Show older notes" is on
    // screen, and takes a click.
    void showOlderAtTheEndOfAQuickDrag()
    {
        addCaptures(TodayPage::shownCaptures + 1);
        auto view = QmlSmoke::load(QUrl("qrc:/qml/TodayView.qml"), QSize(760, 600));
        auto *list = QmlSmoke::findItem(view.root(), "todayList");
        QVERIFY(list);
        QTRY_VERIFY(QmlSmoke::findItem(view.root(), "capture-" + ContextLibrary::shared().captures().first().id()));
        QmlSmoke::dragScrollBar(view.window.get(), QmlSmoke::findItem(view.root(), "pageScrollBar"), false, 1);
        QQuickItem *older = QmlSmoke::findItem(view.root(), "showOlder");
        const auto shown = [&] {
            const QRectF at = older->mapRectToItem(list, QRectF(0, 0, older->width(), older->height()));
            return older->isVisible() && at.top() >= 0 && at.bottom() <= list->height();
        };
        QTRY_VERIFY2(shown(), qPrintable(QStringLiteral("\"Show older notes\" at %1 of a list %2 tall")
                                             .arg(older->mapToItem(list, QPointF(0, 0)).y()).arg(list->height())));
        QVERIFY(list->property("atYEnd").toBool());
        QVERIFY(QmlSmoke::click(*view.window, older));
        QTRY_VERIFY(QmlSmoke::findItem(view.root(), "capture-" + ContextLibrary::shared().captures().last().id()));
    }

    // The capture being recorded is never moved to the trash: its folder is
    // where the tracks are being written.
    void liveCaptureStaysOutOfTheTrash()
    {
        addCaptures(2);
        const CaptureRecord live = ContextLibrary::shared().captures().first();
        const CaptureRecord done = ContextLibrary::shared().captures().last();
        TodayHooks::shared().liveCaptureID = [&] { return live.id(); };
        const QVariantMap row = TodayModel::captureRow(live, {}, {});
        QCOMPARE(row.value("canTrash").toBool(), false);
        QCOMPARE(row.value("time").toString(), "Now");
        TodayModel model;
        QVERIFY(!model.trash(live.id()));
        QVERIFY(QFileInfo::exists(live.folder));
        QVERIFY(model.trash(done.id()));
        QTRY_VERIFY(!QFileInfo::exists(done.folder));
    }

    void searchPageShowsResults()
    {
        addCaptures(1);
        const CaptureRecord record = ContextLibrary::shared().captures().first();
        QVERIFY(TestSupport::writeFile(record.folder + "/notes.md", "the walrus budget <b>bold</b>\n"));
        QVERIFY(TestSupport::writeFile(store->promisesPath(), "- [ ] Walrus budget · Bo → Me ^p-1\n"));
        store->reload(true);
        auto view = QmlSmoke::load(QUrl("qrc:/qml/SearchPage.qml"), QSize(900, 700), {{"query", "walrus"}});
        QVERIFY(view.errors.isEmpty());
        QQuickItem *title = QmlSmoke::findItem(view.root(), "searchTitle");
        QCOMPARE(title->property("text").toString(), "Searching…");
        QTRY_COMPARE(title->property("text").toString(), "2 matches");
        QTRY_VERIFY(QmlSmoke::findItem(view.root(), "promise-p-1"));
        // The capture cards are built over the next frames.
        QTRY_VERIFY(QmlSmoke::findItem(view.root(), "hit-0-0"));
        QVERIFY(!QmlSmoke::grab(*view.window, "search-results").isEmpty());
        // The keyboard goes from the ask row on to the first result's card.
        QQuickItem *ask = QmlSmoke::findItem(view.root(), "askRow")->childItems().last();
        QVERIFY(ask->activeFocusOnTab());
        QQuickItem *next = ask->nextItemInFocusChain(true);
        while (next && !next->objectName().startsWith(QLatin1String("result-")))
            next = next->parentItem();
        QVERIFY2(next && next->objectName() == "result-" + record.id(), "the ask row's next stop is not the card");
        // The check of the files on disk may find the new notes after the
        // first results and search again, which builds the cards anew: a
        // click can come while they are rebuilt, so it is made again on the
        // card as it then is, until one lands.
        QTRY_VERIFY(!opened.isEmpty()
                    || (QmlSmoke::click(*view.window, QmlSmoke::findItem(view.root(), "hit-0-0")) && !opened.isEmpty()));
        QCOMPARE(opened, QStringList{QString::number(int(SidebarItem::Kind::capture)) + ":" + record.id()});
    }

    // A page more of results keeps the cards made and adds rows for the
    // next ones, made as they come on screen: the first page makes a
    // screenful of cards, not the page's fifty.
    void searchPageShowsMoreKeepingItsCards()
    {
        const int page = SearchPageModel::pageSize;
        addCaptures(page + 3);
        for (const CaptureRecord &record : ContextLibrary::shared().captures())
            QVERIFY(TestSupport::writeFile(record.folder + "/notes.md", "the walrus budget\n"));
        auto view = QmlSmoke::load(QUrl("qrc:/qml/SearchPage.qml"), QSize(900, 700), {{"query", "walrus"}});
        QVERIFY(view.errors.isEmpty());
        const std::function<void(QQuickItem *, QSet<QQuickItem *> &)> collect = [&collect](QQuickItem *item,
                                                                                          QSet<QQuickItem *> &found) {
            if (item->objectName().startsWith(QLatin1String("result-")))
                found.insert(item);
            for (QQuickItem *child : item->childItems())
                collect(child, found);
        };
        const auto cards = [&] {
            QSet<QQuickItem *> found;
            collect(view.root(), found);
            return found;
        };
        auto *search = view.root()->findChild<SearchPageModel *>();
        QVERIFY(search);
        QTRY_COMPARE(search->hiddenCount(), 3);
        QTRY_VERIFY(!cards().isEmpty());
        QVERIFY2(cards().size() < page / 2, qPrintable(QString::number(cards().size()) + " cards made"));
        const QSet<QQuickItem *> first = cards();
        const auto results = [search] {
            const auto &rows = search->rows()->rows();
            return int(std::count_if(rows.cbegin(), rows.cend(), [](const auto &row) { return row.key.startsWith("capture/"); }));
        };
        QCOMPARE(results(), page);
        search->showMore();
        QTRY_COMPARE(results(), page + 3);
        QVERIFY(cards().contains(first));
    }

    void kitsAndPromiseRow()
    {
        QVERIFY(TestSupport::writeFile(store->promisesPath(), "- [ ] Send the deck · Me → Ann · 2026-01-01 ^p-1\n"));
        store->reload(true);
        auto view = QmlSmoke::loadSnippet("kits", R"(
            Column {
                width: 500
                PromiseRow { width: 500; promiseID: "p-1"; showSource: true }
                HomeTag { text: "Live"; tone: 3 }
                HomeButton { text: "Take notes"; kind: 0; small: true }
                HomeLetterIcon { name: "Ann" }
                KitAvatar { name: "Ann Lee"; size: 40 }
                KitAvatar { name: "Acme"; company: true }
                KitTag { text: "Late"; tone: 2 }
                KitPillButton { text: "Edit"; kind: 1 }
                KitTitle { text: "Ann"; subtitle: "" ; hasSubtitle: true }
                KitSection { title: "Open loops" }
                KitRow { width: 500; title: "Row"; subtitle: "" ; clickable: false }
                InlineLink { title: "Open" }
                Avatar { name: "Ann Lee"; size: 26 }
                KitMiniChip { Text { text: "All engines"; color: parent.parent.tint } }
                CaptureIcon { source: "app:Notes"; size: 16; symbol: "waveform" }
                CaptureIcon { source: ""; symbol: "waveform" }
                CalendarDotBackdrop { width: 200; height: 40 }
            })");
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QVERIFY(!QmlSmoke::grab(*view.window, "kits").isEmpty());
        QVERIFY(QmlSmoke::click(*view.window, QmlSmoke::findItem(view.root(), "toggle")));
        QTRY_VERIFY(TestSupport::readAll(store->promisesPath()).contains("- [x] Send the deck"));
    }
};

QTEST_MAIN(TodayViewsTest)
#include "test_today_views.moc"
