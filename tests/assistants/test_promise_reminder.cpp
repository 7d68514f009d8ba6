/*
 * Drives the daily promise reminder with a known promises text, a clock the tests set and hooks
 * that record what would be shown. init runs before each test row and cleanup after it, so each
 * starts with a new shared reminder and empty records. A look begun by tick or remindNow ends in
 * presentPromises, which fills shown, in showMessage, which fills messages, or in neither. The
 * last day handled is kept in the settings, and a tick on that same day shows nothing.
 */
#include "assistants/promise_reminder.h"
#include "library/settings.h"
#include "memory/memory_store.h"
#include "fixed_time.h"

#include <QtTest>

#include <memory>

using namespace TestSupport;

namespace {

// Two due (one late, one today), one due soon, one waiting, one of someone else's.
const QByteArray kPromises = "# Promises\n\n"
                             "- [ ] today · Me → Bo · due 2025-03-05 ^p-today\n"
                             "- [ ] late · Me → Bo · due 2025-03-01 ^p-late\n"
                             "- [ ] soon · Me → Bo · due 2025-03-07 ^p-soon\n"
                             "- [ ] waiting · Me → Bo · 2025-02-20 ^p-waiting\n"
                             "- [ ] theirs · Bo → Me · due 2025-03-01 ^p-theirs\n";

} // namespace

// QObject has to stay the first base, as moc requires when a class has several.
class PromiseReminderTest : public QObject, public MemoryFixture
{
    Q_OBJECT
    QDateTime now;
    // One entry per presentPromises call with the ids in the order given, so the size counts
    // reminders and the content checks sorting.
    QList<QStringList> shown;
    QStringList messages;

    void usePromises(const QByteArray &text)
    {
        QVERIFY(writeFile(store->promisesPath(), text));
        store->reload(true);
    }
    // Cuts each line after the tag, so time and level never enter a comparison.
    QStringList logged() const
    {
        QStringList lines;
        for (const QString &line : home->logLines())
            if (line.contains(" [promises] "))
                lines << line.section(" [promises] ", 1);
        return lines;
    }

private slots:
    // The clocks are built as local times and the messages compared as English text, so both are
    // fixed before the first test.
    void initTestCase() { useTimeZoneAndEnglish("Europe/Berlin"); }

    void init()
    {
        // Has to come before usePromises, which writes through the store.
        startMemory(at(2025, 3, 5, 9));
        usePromises(kPromises);
        shown.clear();
        messages.clear();
        PromiseReminder::resetShared();
        auto &reminder = PromiseReminder::shared();
        reminder.hooks.clock = [this] { return now; };
        reminder.hooks.showMessage = [this](const QString &text, bool isError, double seconds) {
            // The flag prints as 0 or 1: a text shown for 4 seconds that is no error ends in |0|4.
            messages << QString("%1|%2|%3").arg(text).arg(isError).arg(seconds);
        };
        reminder.presentPromises = [this](const QStringList &ids) { shown << ids; };
    }
    void cleanup()
    {
        // The reminder goes first, while the memory it reads is still up.
        PromiseReminder::resetShared();
        stopMemory();
    }

    void tick_data()
    {
        // An invalid QVariant leaves the setting unwritten, so the row runs on the default.
        QTest::addColumn<QVariant>("minute");   // invalid: not set
        QTest::addColumn<QVariant>("enabled");  // invalid: not set
        QTest::addColumn<QString>("lastDay");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<bool>("reminds");
        QTest::addColumn<bool>("marks");
        const QVariant unset;
        QTest::newRow("08:59") << unset << unset << "" << QTime(8, 59) << false << false;
        QTest::newRow("09:00") << unset << unset << "" << QTime(9, 0) << true << true;
        QTest::newRow("afternoon, after yesterday") << unset << unset << "2025-03-04" << QTime(15, 0) << true << true;
        // The day counts as marked here because it was stored beforehand, not because this tick
        // wrote it.
        QTest::newRow("already today") << unset << unset << "2025-03-05" << QTime(15, 0) << false << true;
        QTest::newRow("switched off") << unset << QVariant(false) << "" << QTime(15, 0) << false << false;
        QTest::newRow("not a flag: on") << unset << QVariant("maybe") << "" << QTime(9, 0) << true << true;
        // Zero is a real minute, not a missing one: the reminder is due from 00:00.
        QTest::newRow("midnight minute") << QVariant(0) << unset << "" << QTime(0, 0) << true << true;
        // A day's last minute is 23 * 60 + 59 = 1439, so 1440 lies past it.
        QTest::newRow("never reached") << QVariant(1440) << unset << "" << QTime(23, 59) << false << false;
        QTest::newRow("not a number counts as 09:00") << QVariant("soon") << unset << "" << QTime(8, 59) << false << false;
    }
    void tick()
    {
        QFETCH(QVariant, minute);
        QFETCH(QVariant, enabled);
        QFETCH(QString, lastDay);
        QFETCH(QTime, time);
        QFETCH(bool, reminds);
        QFETCH(bool, marks);
        auto &settings = Settings::shared();
        if (minute.isValid())
            settings.setValue("promiseRemindersMinute", minute);
        if (enabled.isValid())
            settings.setValue("promiseRemindersEnabled", enabled);
        if (!lastDay.isEmpty())
            settings.setValue("promiseRemindersLastDay", lastDay);
        now = QDateTime(QDate(2025, 3, 5), time);

        PromiseReminder::shared().tick();
        // Sorted by due date, not by file order: 1 March comes before 5 March. The promise due on
        // the 7th, the one without a due date and the one Bo owes are left out.
        QCOMPARE(shown, (reminds ? QList<QStringList>{{"p-late", "p-today"}} : QList<QStringList>{}));
        QCOMPARE(logged(), reminds ? QStringList{"reminding about 2 promises"} : QStringList{});
        QCOMPARE(settings.string("promiseRemindersLastDay"), marks ? QString("2025-03-05") : lastDay);
        QVERIFY(messages.isEmpty());

        // Once a day.
        PromiseReminder::shared().tick();
        QCOMPARE(shown.size(), reminds ? 1 : 0);
    }

    // After each look the reminder sleeps until the next one is due: the
    // chosen minute is met on the clock, and a minute moved in the settings
    // is looked at again at once.
    void theNextLookComesWhenDue()
    {
        // A clock that runs, half a second before 09:00.
        auto shift = std::make_shared<qint64>(
            QDateTime::currentDateTime().msecsTo(QDateTime(QDate(2025, 3, 5), QTime(8, 59, 59, 500))));
        auto &reminder = PromiseReminder::shared();
        // The hook shares ownership of the shift, so writing *shift later moves this same clock,
        // and the value outlives the test function if the hook does.
        reminder.hooks.clock = [shift] { return QDateTime::currentDateTime().addMSecs(*shift); };
        reminder.start();
        reminder.tick();
        QVERIFY(shown.isEmpty());
        // No further tick is called: the reminder has to wake by itself once the clock passes
        // 09:00, while this wait runs the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 10000);
        QCOMPARE(logged(), QStringList{"reminding about 2 promises"});

        // The next day before its minute (10:00): moved back to 08:00, the
        // reminder comes now.
        auto &settings = Settings::shared();
        *shift = QDateTime::currentDateTime().msecsTo(QDateTime(QDate(2025, 3, 6), QTime(9, 30)));
        // 600 minutes is 10:00 and the clock stands at 09:30, so this look must stay silent.
        settings.setValue("promiseRemindersMinute", 600);
        reminder.tick();
        QCOMPARE(shown.size(), 1);
        // 480 minutes is 08:00, already past at 09:30. Only the settings change can set off this
        // second reminder.
        settings.setValue("promiseRemindersMinute", 480);
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 2, 10000);
        QCOMPARE(settings.string("promiseRemindersLastDay"), QString("2025-03-06"));
        QCOMPARE(logged().size(), 2);
    }

    void nothingDueOnlyMarksTheDay()
    {
        usePromises("# Promises\n\n- [ ] soon · Me → Bo · due 2025-03-07 ^p-soon\n");
        now = QDateTime(QDate(2025, 3, 5), QTime(9, 30));
        PromiseReminder::shared().tick();
        QVERIFY(shown.isEmpty());
        QVERIFY(messages.isEmpty());
        QVERIFY(logged().isEmpty());
        // The day is marked as handled even though nothing was shown.
        QCOMPARE(Settings::shared().string("promiseRemindersLastDay"), QString("2025-03-05"));
    }

    void remindNowListsSoonAndWaitingWhateverTheSettings()
    {
        // Either of these two settings would keep a tick silent; remindNow heeds neither.
        Settings::shared().setValue("promiseRemindersEnabled", false);
        Settings::shared().setValue("promiseRemindersLastDay", "2025-03-05");
        const quint64 walks = MemoryStore::mainThreadWalks();
        PromiseReminder::shared().remindNow();
        // The answer arrives later through the event loop, hence the retrying compare. Due dates
        // run 1, 5 and 7 March, and the promise without one comes last.
        QTRY_COMPARE(shown, (QList<QStringList>{{"p-late", "p-today", "p-soon", "p-waiting"}}));
        QCOMPARE(MemoryStore::mainThreadWalks(), walks);  // looked through on a worker
        QCOMPARE(Settings::shared().string("promiseRemindersLastDay"), QString("2025-03-05"));
        QVERIFY(logged().isEmpty());

        usePromises("# Promises\n\n- [x] done · Me → Bo · due 2025-03-01 ^p-done\n");
        PromiseReminder::shared().remindNow();
        QTRY_COMPARE(messages, QStringList{"Nothing due. You're all caught up.|0|4"});
        // Still the one list from the first call: with only a ticked-off promise left, the message
        // replaces the list.
        QCOMPARE(shown.size(), 1);
    }
};

QTEST_GUILESS_MAIN(PromiseReminderTest)
#include "test_promise_reminder.moc"
