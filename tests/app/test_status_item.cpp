/*
 * Checks the title text of the tray item, its menu, and the moments at which that title is due to
 * change. The text tests and the day-long walk pass events and a moment to static functions, so
 * their results do not hang on when they run. The menu test and the count-down test work on the
 * one shared item, which is set up first and told or rebuilt after each change. The menu test puts
 * a session that records nothing behind the shared model, so "New Note" and "Stop" run through
 * without sound.
 */
#include "app/app_model.h"
#include "app/status_item.h"
#include "library/context_library.h"
#include "manual_scheduler.h"
#include "testsupport.h"

#include <QMenu>

#include <QtTest>

class StatusItemTest : public QObject
{
    Q_OBJECT
private slots:
    // A zone an hour off universal time, so that the local day and the
    // universal one differ around midnight.
    void initTestCase() { TestSupport::useTimeZoneAndEnglish("Europe/Berlin"); }

    void statusText_data()
    {
        QTest::addColumn<QList<AgendaEvent>>("events");
        QTest::addColumn<QString>("text");
        const QDateTime now(QDate(2025, 3, 4), QTime(10, 0));
        // Times are minutes from `now`, negative for the past; rows that turn on single seconds
        // build the event directly.
        auto ev = [&](const QString &title, int startMin, int endMin) {
            return AgendaEvent{title, now.addSecs(startMin * 60), now.addSecs(endMin * 60)};
        };
        // Written with the same locale as the title, so the row holds under a 12-hour or a 24-hour
        // clock.
        const QString clock = QLocale().toString(QTime(11, 0), QLocale::ShortFormat);
        QTest::newRow("none") << QList<AgendaEvent>{} << "";
        QTest::newRow("running") << QList<AgendaEvent>{ev("Standup", -10, 20)} << " Standup · now";
        // Minutes are rounded down: 3599 seconds give 59m. One second more is a full hour, and the
        // clock time stands instead, as in "an hour away".
        QTest::newRow("soon") << QList<AgendaEvent>{AgendaEvent{"Sync", now.addSecs(59 * 60 + 59), now.addSecs(7200)}}
                              << " Sync in 59m";
        // 30 seconds round down to 0m; "now" is kept for a meeting that has begun.
        QTest::newRow("under a minute") << QList<AgendaEvent>{AgendaEvent{"Sync", now.addSecs(30), now.addSecs(900)}}
                                        << " Sync in 0m";
        QTest::newRow("an hour away") << QList<AgendaEvent>{ev("Review", 60, 90)} << " Review · " + clock;
        // The end is not part of the meeting: at 10:00 one that ends at 10:00 is over.
        QTest::newRow("ended exactly now") << QList<AgendaEvent>{ev("Done", -30, 0)} << "";
        // It still runs until 10:30, but it began at 10:00 the day before, and only meetings that
        // start today count.
        QTest::newRow("started yesterday") << QList<AgendaEvent>{ev("Overnight", -24 * 60, 30)} << "";
        // The order of the list decides, not the start: the one 30 minutes away hides the one 5
        // minutes away.
        QTest::newRow("first in list order wins") << QList<AgendaEvent>{ev("Later", 30, 60), ev("Sooner", 5, 10)}
                                                  << " Later in 30m";
        // Blanks at the ends go first, which leaves 29 characters; over 24, the title keeps 23 and
        // the ellipsis makes the 24th.
        QTest::newRow("long title") << QList<AgendaEvent>{ev("  Quarterly planning review   x  ", 5, 10)}
                                    << QString::fromUtf8(" Quarterly planning revi… in 5m");
        QTest::newRow("24 characters stay") << QList<AgendaEvent>{ev("abcdefghijklmnopqrstuvwx", 5, 10)}
                                            << " abcdefghijklmnopqrstuvwx in 5m";
        // Today is the local day, whatever day it is in universal time.
        QTest::newRow("after midnight is tomorrow")
            << QList<AgendaEvent>{AgendaEvent{"Late", QDateTime(QDate(2025, 3, 5), QTime(0, 30)).toUTC(),
                                              QDateTime(QDate(2025, 3, 5), QTime(1, 0)).toUTC()}}
            << "";
        // In Berlin's winter time this start is 22:30 universal; the title must show the local
        // 23:30.
        QTest::newRow("before midnight is today")
            << QList<AgendaEvent>{AgendaEvent{"Late", QDateTime(QDate(2025, 3, 4), QTime(23, 30)).toUTC(),
                                              QDateTime(QDate(2025, 3, 5), QTime(0, 30)).toUTC()}}
            << " Late · " + QLocale().toString(QTime(23, 30), QLocale::ShortFormat);
        // The 23 characters kept would end in a blank after "v"; it is dropped, so the ellipsis
        // follows the letter directly.
        QTest::newRow("trailing blank cut") << QList<AgendaEvent>{ev("abcdefghijklmnopqrstuv  yz", 5, 10)}
                                            << QString::fromUtf8(" abcdefghijklmnopqrstuv… in 5m");
    }
    void menuItemsAndNewNote()
    {
        TestSupport::TempHome home;
        ContextLibrary::shared().bootstrap();
        AppModel::resetShared(std::make_unique<ManualScheduler>());
        // Both callbacks run inside the call itself, so the test can look at the model straight
        // after a trigger, without waiting.
        struct Idle : RecordingSession
        {
            CaptureRecord r;
            CaptureRecord record() const override { return r; }
            void setIsCall(bool) override {}
            void start(std::function<void(std::optional<QString>)> done) override { done(std::nullopt); }
            void halt() override {}
            void stop(std::function<void(const CaptureRecord &)> done) override { done(r); }
            int wordCount() const override { return 0; }
        };
        QList<CaptureKind> started;
        AppModel::shared().services.makeSession = [&](const CaptureRecord &r, bool) {
            started << r.meta.kind;
            auto s = std::make_shared<Idle>();
            s->r = r;
            return s;
        };
        auto &item = StatusItem::shared();
        item.setUp();
        item.rebuildMenu();
        // Separators are written as "-", so the comparison below also fixes where they stand.
        QStringList titles;
        for (QAction *a : item.menu()->actions())
            titles << (a->isSeparator() ? "-" : a->text());
        QCOMPARE(titles, QStringList({"New Note", "-", "Today", "Open Library", "Open ~/Pelko Folder", "Settings…",
                                      "Show Log", "Check for Updates…", "-", "Quit Corvalint Bar"}));
        // Index 7 is "Check for Updates…", separators counted; an item added above it moves this
        // number.
        QVERIFY(!item.menu()->actions().at(7)->isEnabled());
        // The keys shown are those the Library window answers (the tray
        // desktop test presses them there).
        QStringList keys;
        for (QAction *a : item.menu()->actions())
            if (!a->shortcut().isEmpty())
                keys << a->text() + ' ' + a->shortcut().toString();
        QCOMPARE(keys, QStringList({"Today Ctrl+Shift+H", "Settings… Ctrl+,", "Quit Corvalint Bar Ctrl+Q"}));
        item.menu()->actions().first()->trigger();
        QCOMPARE(started, QList<CaptureKind>{CaptureKind::meeting});  // a note, not a spoken thought
        // The menu is built anew and its first action fetched again, as the same place now has to
        // offer "Stop".
        item.rebuildMenu();
        QCOMPARE(item.menu()->actions().first()->text(), QString("Stop"));
        item.menu()->actions().first()->trigger();
        QVERIFY(!AppModel::shared().session());
        AppModel::resetShared();
    }

    // Walked over a day, the title's text never changes between one
    // predicted change and the next (looked at each second and the
    // millisecond before the next), so a wake at each of them misses none.
    void titleChangesOnlyWhenPredicted_data()
    {
        QTest::addColumn<QList<AgendaEvent>>("events");
        const QDateTime day(QDate(2025, 3, 4), QTime(0, 0));
        // Hours may run outside the day: at(-2, 0) is 22:00 on 3 March and at(24, 30) is 00:30 on
        // 5 March.
        auto at = [&](int hour, int minute, int ms = 0) { return day.addSecs(hour * 3600 + minute * 60).addMSecs(ms); };
        QTest::newRow("no meetings") << QList<AgendaEvent>{};
        // Edges a prediction could miss: a start off the whole second, two meetings that overlap,
        // one without length, and one that crosses midnight.
        QTest::newRow("a day of meetings")
            << QList<AgendaEvent>{{"Overnight", at(-2, 0), at(9, 10)},
                                  {"Standup", at(10, 30, 250), at(10, 45)},
                                  {"Overlap", at(10, 40), at(12, 0)},
                                  {"Review", at(14, 0, 999), at(14, 0, 999)},
                                  {"Late", at(23, 30), at(24, 30)},
                                  {"Tomorrow", at(24, 10), at(24, 20)}};
    }
    void titleChangesOnlyWhenPredicted()
    {
        QFETCH(QList<AgendaEvent>, events);
        // Ten minutes after the last meeting has ended, so the walk also passes midnight.
        const QDateTime end(QDate(2025, 3, 5), QTime(0, 40));
        QDateTime from(QDate(2025, 3, 4), QTime(9, 0, 0, 700));
        // Three meetings get a full count down: Standup, Review and Late. From 59m to 0m is 59
        // changes each, hence the 177 asked for at the end. Overlap is hidden behind Standup,
        // which comes earlier in the list.
        int changes = 0;
        while (from < end) {
            // The next change must lie strictly later, or the walk would stand still; the check
            // ends the test in that case.
            const QDateTime next = StatusItem::nextTitleChange(events, from);
            QVERIFY2(next > from, qPrintable(from.toString(Qt::ISODateWithMs)));
            const QString text = StatusItem::statusText(events, from);
            for (QDateTime t = from; t < next; t = t.addSecs(1))
                QVERIFY2(StatusItem::statusText(events, t) == text, qPrintable(t.toString(Qt::ISODateWithMs)));
            QVERIFY2(StatusItem::statusText(events, next.addMSecs(-1)) == text,
                     qPrintable(next.toString(Qt::ISODateWithMs)));
            // A predicted moment may leave the text as it was; it then adds nothing.
            changes += StatusItem::statusText(events, next) != text;
            from = next;
        }
        // The count down of each meeting within the hour came minute by minute.
        QVERIFY(changes >= (events.isEmpty() ? 0 : 3 * 59));
    }

    // The title counts down in the app: it reads the next minute as that
    // minute comes, without waiting for a look.
    void titleFollowsTheClock()
    {
        auto &item = StatusItem::shared();
        item.setUp();
        // 63 seconds give 1m at first, and after a little over 3 seconds fewer than 60 are left,
        // so 0m comes well within the 8 seconds waited below.
        const QDateTime start = QDateTime::currentDateTime().addMSecs(63000);
        item.agenda = [start] { return QList<AgendaEvent>{{"Sync", start, start.addSecs(1800)}}; };
        item.agendaChanged();
        if (start.toLocalTime().date() != QDate::currentDate())
            QSKIP("the meeting falls on the next day");
        QCOMPARE(item.title(), QStringLiteral(" Sync in 1m"));
        // Nothing tells the item to look again here; the wait only keeps the event loop running,
        // so the item has to wake by itself.
        QTRY_COMPARE_WITH_TIMEOUT(item.title(), QStringLiteral(" Sync in 0m"), 8000);
        item.agenda = nullptr;
        item.agendaChanged();
    }

    // Runs once for each row of statusText_data(); the moment passed here must stay equal to `now`
    // there.
    void statusText()
    {
        QFETCH(QList<AgendaEvent>, events);
        QFETCH(QString, text);
        QCOMPARE(StatusItem::statusText(events, QDateTime(QDate(2025, 3, 4), QTime(10, 0))), text);
    }
};

// QMenu is a widget and needs a QApplication, so a main without a GUI would not do.
QTEST_MAIN(StatusItemTest)
#include "test_status_item.moc"
