// Clashes and adding events over a calendars folder copied from fixtures;
// what is written is read back with libical.
#include "agents/action_error.h"
#include "agents/event_export.h"
#include "library/settings.h"
#include "platform/vdir_calendar.h"
#include "ical_files.h"
#include "testsupport.h"

#include <QDir>
#include <QtTest>

#include <ctime>

namespace {

// Runs CalendarExport against a calendars folder on disk and checks clashes, added events,
// duplicates and errors. A Calendars object copies the fixture events into a temporary home and
// registers one VdirCalendar both as the source for conflicts() and as the store for add(); its
// destructor unregisters both. What add() wrote is read back from the .ics files by readEvents(),
// which passes over the copied fixtures. Times are local, so initTestCase() has to set the Berlin
// zone first: on 4 March 2025 that is UTC+1, and 15:30 local is written as 14:30 UTC.
QDateTime berlin(int h, int mi, int s = 0)
{
    return QDateTime(QDate(2025, 3, 4), QTime(h, mi, s), Qt::LocalTime);
}

EventDraft draft(const QString &title, const QDateTime &start, const QStringList &with = {}, int minutes = 30)
{
    return EventDraft{title, start, minutes, with};
}

struct ReadEvent
{
    QString uid;
    QString summary;
    QString start;  // UTC, "yyyyMMddTHHmmssZ"; empty when not written in UTC
    QString end;
    QString description;
    // True when the file is named after the uid plus ".ics", for example "event-1.ics" for
    // "event-1".
    bool fileMatchesUid = false;
};

QString utcText(icaltimetype t)
{
    if (!icaltime_is_utc(t))
        return {};
    // libical owns the returned text and reuses its buffers, so it is copied into a QString at
    // once.
    return QString::fromLatin1(icaltime_as_ical_string(t));
}

// The events of the files of one folder whose names are not in `skip`.
QList<ReadEvent> readEvents(const QString &folder, const QStringList &skip)
{
    QList<ReadEvent> events;
    TestSupport::forEachIcalComponent(folder, ICAL_VEVENT_COMPONENT, [&](const QString &name, icalcomponent *e) {
        if (skip.contains(name))
            return;
        ReadEvent read;
        read.uid = QString::fromUtf8(icalcomponent_get_uid(e));
        read.summary = QString::fromUtf8(icalcomponent_get_summary(e));
        read.start = utcText(icalcomponent_get_dtstart(e));
        read.end = utcText(icalcomponent_get_dtend(e));
        // Without a DESCRIPTION property the field keeps its null string, which compares equal to
        // "".
        if (icalcomponent_get_first_property(e, ICAL_DESCRIPTION_PROPERTY))
            read.description = QString::fromUtf8(icalcomponent_get_description(e));
        read.fileMatchesUid = read.uid + ".ics" == name;
        events << read;
    });
    return events;
}

// A calendars folder: the app's reminders list (which sorts first) and the
// fixture calendar "Work".
struct Calendars
{
    // Declared first, so the folder exists before the other members are built and is removed after
    // they are gone.
    TestSupport::TempHome home;
    std::shared_ptr<VdirCalendar> store;
    QStringList fixtureFiles;

    // With `withWork` false the reminders list is the only folder, which is how failures() gets a
    // root without a calendar for events.
    explicit Calendars(bool withWork = true)
    {
        Settings::shared().setValue("ownEmail", "me@example.com");
        QDir().mkpath(root() + "/corvalint-bar");
        TestSupport::writeFile(root() + "/corvalint-bar/displayname", "Corvalint Bar");
        if (withWork) {
            const QString from = TestSupport::fixture("calendar/work");
            QDir().mkpath(work());
            for (const QString &name : QDir(from).entryList(QDir::Files)) {
                QFile::copy(from + '/' + name, work() + '/' + name);
                // Remembered by name, so that added() can tell new files from copied ones.
                fixtureFiles << name;
            }
        }
        store = std::make_shared<VdirCalendar>(root());
        // Predictable uids, "event-1" first, let the tests compare the uid, file name and log line
        // exactly. The lambda keeps a pointer to this object, so the object must stay in place
        // while the store can still be asked for a uid.
        store->newUid = [this] { return QStringLiteral("event-%1").arg(++made); };
        CalendarExport::setSource(store);
        CalendarExport::setEventStore(store);
    }
    ~Calendars()
    {
        // CalendarExport outlives the test, so it has to let go of the store before `made` and the
        // temporary home disappear.
        CalendarExport::setSource(nullptr);
        CalendarExport::setEventStore(nullptr);
    }
    QString root() const { return home.path() + "/calendars"; }
    QString work() const { return root() + "/work"; }
    // Goes by file name alone: an event counts as added when its file was not among the copied
    // fixtures.
    QList<ReadEvent> added() const { return readEvents(work(), fixtureFiles); }
    int made = 0;
};

// A store that can read but not write.
class ReadOnlyStore : public EventStore
{
public:
    bool hasFullAccess() const override { return true; }
    QList<CalendarEvent> events(const QDateTime &, const QDateTime &) const override { return {}; }
    bool canWrite() const override { return false; }
    QString location() const override { return "/srv/calendars"; }
    // Offers a calendar, so a refusal from add() cannot be put down to having nowhere to put the
    // event.
    std::optional<Calendar> calendarForNewEvents() const override { return Calendar{"x", "X", "Work account"}; }
    // Throws kind `failed`, while failures() expects `denied`; reaching this call would therefore
    // show up as the wrong kind.
    QString save(const Calendar &, const NewEvent &) override { throw ActionError::failed("not here"); }
};

} // namespace

class VdirEventsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library take up the changed TZ; berlin() and the expected UTC texts depend
        // on it.
        tzset();
    }

    void conflicts()
    {
        Calendars calendars;
        // 10:00-10:30 local is 09:00-09:30 UTC: the events that end or begin
        // exactly then, and the all-day, cancelled, free and declined ones
        // are no clash.
        QCOMPARE(CalendarExport::conflicts(draft("Plan", berlin(10, 0))),
                 (QStringList{"Standup", "Overlaps a minute"}));
        // Ending at 10:25 instead of 10:30 drops "Overlaps a minute", so the draft's length counts
        // and not just its start.
        QCOMPARE(CalendarExport::conflicts(draft("Plan", berlin(10, 0), {}, 25)), QStringList{"Standup"});
        QCOMPARE(CalendarExport::conflicts(draft("Plan", berlin(12, 0))), QStringList());

        // A source whose folder does not exist gives no clashes and no error. The destructor of
        // `calendars` unregisters this replacement as well.
        CalendarExport::setSource(std::make_shared<VdirCalendar>(calendars.home.path() + "/missing"));
        QCOMPARE(CalendarExport::conflicts(draft("Plan", berlin(10, 0))), QStringList());
    }

    void addWritesOneEvent_data()
    {
        QTest::addColumn<QStringList>("with");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("description");
        QTest::newRow("attendees and a note") << QStringList{"Ann", "Bob <bob@x.io>"} << "Budget review"
                                              << "With: Ann, Bob <bob@x.io>\nBudget review";
        QTest::newRow("note alone") << QStringList() << "Budget review" << "Budget review";
        // The line break after the attendees stays even when the note is empty.
        QTest::newRow("attendees, empty note") << QStringList{"Ann"} << "" << "With: Ann\n";
    }
    void addWritesOneEvent()
    {
        QFETCH(QStringList, with);
        QFETCH(QString, note);
        QFETCH(QString, description);
        Calendars calendars;
        // 15:30 Berlin time is 14:30 UTC, and 45 minutes later is 15:15 UTC, the two times
        // expected below.
        QCOMPARE(CalendarExport::add(draft("Plan", berlin(15, 30), with, 45), note), CalendarExport::Added::added);

        const QList<ReadEvent> added = calendars.added();
        QCOMPARE(added.size(), 1);
        QCOMPARE(added[0].uid, "event-1");
        QVERIFY(added[0].fileMatchesUid);
        QCOMPARE(added[0].summary, "Plan");
        QCOMPARE(added[0].start, "20250304T143000Z");
        QCOMPARE(added[0].end, "20250304T151500Z");
        QCOMPARE(added[0].description, description);
        // The reminders list sorts before "work", so taking simply the first folder would have put
        // the event here.
        QVERIFY(QDir(calendars.root() + "/corvalint-bar").entryList({"*.ics"}).isEmpty());
        const QStringList logged = calendars.home.logLines().filter("[action]");
        QCOMPARE(logged.size(), 1);
        // Compares only the end of the line, so whatever stands before the level does not matter.
        // The start is logged in UTC, with its offset.
        QVERIFY2(logged[0].endsWith(" INFO [action] calendar: added 'Plan' at 2025-03-04 14:30:00 +0000 to 'Work' "
                                    "(no account) id=event-1"),
                 qPrintable(logged[0]));
    }

    // The title has to match exactly, letter case included, and the start only nearly. "Standup"
    // begins at 10:10: 10:09:30 and 10:10:30 are taken as the same event, 10:08 is not. The limit
    // between 30 seconds and two minutes is not pinned down here.
    void duplicates_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<bool>("alreadyThere");
        QTest::newRow("event 30 s later") << "Standup" << berlin(10, 9, 30) << true;
        QTest::newRow("event 30 s earlier") << "Standup" << berlin(10, 10, 30) << true;
        QTest::newRow("two minutes apart") << "Standup" << berlin(10, 8) << false;
        QTest::newRow("other letter case") << "standup" << berlin(10, 10) << false;
        // This and the next three rows name kinds of event that conflicts() ignores; for
        // duplicates they do count, so adding one again writes nothing.
        QTest::newRow("cancelled counts") << "Cancelled sync" << berlin(10, 0) << true;
        QTest::newRow("all-day counts") << "Conference day" << berlin(0, 0) << true;
        QTest::newRow("free counts") << "Focus time" << berlin(9, 0) << true;
        QTest::newRow("declined counts") << "Declined review" << berlin(10, 0) << true;
    }
    void duplicates()
    {
        QFETCH(QString, title);
        QFETCH(QDateTime, start);
        QFETCH(bool, alreadyThere);
        Calendars calendars;
        const auto result = CalendarExport::add(draft(title, start), "note");
        QCOMPARE(result == CalendarExport::Added::alreadyThere, alreadyThere);
        // A duplicate must leave neither a new file nor a log line; otherwise there is exactly one
        // of each.
        QCOMPARE(calendars.added().size(), alreadyThere ? 0 : 1);
        QCOMPARE(calendars.home.logLines().filter("calendar: added").size(), alreadyThere ? 0 : 1);
    }

    // Three ways add() can refuse: no calendar for events gives `failed`, while an unusable root
    // and a read-only store give `denied`. Each part registers its own store.
    void failures()
    {
        {
            Calendars calendars(false);  // only the app's reminders list
            try {
                CalendarExport::add(draft("Plan", berlin(15, 0)), "");
                QFAIL("no error");
            } catch (const ActionError &error) {
                QCOMPARE(error.kind(), ActionError::Kind::failed);
                QCOMPARE(error.description(), "No calendar found. Use \"Connect calendar\" in Settings, or sync one into "
                                                  + calendars.root() + ".");
            }
        }
        {
            TestSupport::TempHome home;
            const QString root = home.path() + "/calendars";
            // A plain file where the root should be means that no folder can be opened or created
            // there.
            TestSupport::writeFile(root, "not a folder");
            CalendarExport::setEventStore(std::make_shared<VdirCalendar>(root));
            try {
                CalendarExport::add(draft("Plan", berlin(15, 0)), "");
                QFAIL("no error");
            } catch (const ActionError &error) {
                QCOMPARE(error.kind(), ActionError::Kind::denied);
                QCOMPARE(error.description(),
                         "Corvalint Bar can't use Calendar. Make sure the folder " + root
                             + " exists and you can write to it, or set PELKO_CALENDARS to a folder you can write to.");
            }
        }
        CalendarExport::setEventStore(std::make_shared<ReadOnlyStore>());
        try {
            CalendarExport::add(draft("Plan", berlin(15, 0)), "");
            QFAIL("no error");
        } catch (const ActionError &error) {
            QCOMPARE(error.kind(), ActionError::Kind::denied);
            QCOMPARE(error.folder(), "/srv/calendars");
        }
        // No Calendars object cleans up after the last two stores, so it is done by hand.
        CalendarExport::setEventStore(nullptr);
    }

    // An event that cannot be written leaves no file and no "added" line.
    void saveFailure()
    {
        Calendars calendars;
        // With ".ics" added, 300 characters exceed the 255-byte limit on file names of common
        // Linux file systems, so the write itself fails.
        calendars.store->newUid = [] { return QString(300, 'x'); };
        try {
            CalendarExport::add(draft("Plan", berlin(15, 0)), "");
            QFAIL("no error");
        } catch (const ActionError &error) {
            // Only the beginning is compared, as the reason that follows comes from the failed
            // write.
            QVERIFY2(error.description().startsWith("Couldn't save the event \"Plan\": "),
                     qPrintable(error.description()));
        }
        QVERIFY(calendars.added().isEmpty());
        QVERIFY(calendars.home.logLines().filter("calendar: added").isEmpty());
    }
};

// Starts a QCoreApplication only, so these tests need no display.
QTEST_GUILESS_MAIN(VdirEventsTest)
#include "test_vdir_events.moc"
