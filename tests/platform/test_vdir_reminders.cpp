// Action items written as to-dos into the calendars folder, read back with
// libical.
#include "agents/action_error.h"
#include "agents/reminders_export.h"
#include "platform/vdir_reminders.h"
#include "ical_files.h"
#include "testsupport.h"

#include <QDir>
#include <QtTest>


namespace {

// Exports action items as to-dos and checks the files, the list folder and the errors that result.
// Most tests go through RemindersExport::add(), which gets its VdirReminders from the factory set
// in initTestCase(); that store finds its root through PELKO_CALENDARS, so a Calendars object must
// exist before the call. failureLeavesNothing() builds the store directly in order to choose the
// uids. readTodos() then parses the written files with libical and sorts them, so that tests can
// address them by index.
struct ReadTodo
{
    QString summary;
    QString description;
    QString due;  // "yyyy-MM-dd" for a date, "" when absent, "time" for a date-time
    bool fileMatchesUid = false;
};

// Every to-do of the list folder, ordered by summary.
QList<ReadTodo> readTodos(const QString &folder)
{
    QList<ReadTodo> todos;
    TestSupport::forEachIcalComponent(folder, ICAL_VTODO_COMPONENT, [&](const QString &name, icalcomponent *todo) {
        ReadTodo read;
        read.summary = QString::fromUtf8(icalcomponent_get_summary(todo));
        read.description = QString::fromUtf8(icalcomponent_get_description(todo));
        // Asked first, so that an absent due date stays "" and is not mistaken for a date-time.
        if (icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY)) {
            const icaltimetype due = icalcomponent_get_due(todo);
            read.due = due.is_date ? QDate(due.year, due.month, due.day).toString("yyyy-MM-dd") : "time";
        }
        read.fileMatchesUid = QString::fromUtf8(icalcomponent_get_uid(todo)) + ".ics" == name;
        todos << read;
    });
    // File names come from generated uids in most tests, so the folder's own order would not be
    // dependable.
    std::sort(todos.begin(), todos.end(), [](const ReadTodo &a, const ReadTodo &b) { return a.summary < b.summary; });
    return todos;
}

// Only the task and the due time differ between tests; the other fields are fixed.
ActionItem item(const QString &task, const std::optional<QDateTime> &due = std::nullopt)
{
    return ActionItem{0, "Me", task, due, true};
}

// The calendars root of one test.
class Calendars
{
public:
    // The old value is saved in the initializer list, before the body overwrites the variable. The
    // root folder itself is not created, so a test can begin without one or put a plain file in
    // its place.
    Calendars() : old_(qgetenv("PELKO_CALENDARS")) { qputenv("PELKO_CALENDARS", root().toUtf8()); }
    ~Calendars()
    {
        // qgetenv() gives a null array for an unset variable and an empty one for a variable set
        // to nothing; the check restores each as it was.
        if (old_.isNull())
            qunsetenv("PELKO_CALENDARS");
        else
            qputenv("PELKO_CALENDARS", old_);
    }
    QString root() const { return home.path() + "/cal"; }
    void addList(const QString &folder, const QString &title)
    {
        QDir().mkpath(root() + '/' + folder);
        // An empty title leaves the folder without a displayname file.
        if (!title.isEmpty())
            TestSupport::writeFile(root() + '/' + folder + "/displayname", title.toUtf8());
    }
    // Sorted by name, so the result can be compared with a fixed list.
    QStringList folders() const { return QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }
    TestSupport::TempHome home;

private:
    QByteArray old_;
};

} // namespace

class RemindersTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        RemindersExport::setStore([] { return std::make_unique<VdirReminders>(); });
    }
    // An empty function takes the factory away again.
    void cleanupTestCase() { RemindersExport::setStore({}); }

    void writesTodosIntoANewList()
    {
        Calendars calendars;
        calendars.addList("work", "Work");
        // Half an hour before midnight shows whether the local day is kept: in a zone west of UTC,
        // a conversion to UTC would turn 7 March into 8 March.
        const QList<ActionItem> items{item("Send the deck", QDateTime(QDate(2025, 3, 7), QTime(23, 30))),
                                      item("Book the room")};
        QCOMPARE(RemindersExport::add(items, "From Corvalint Bar: Weekly sync, Mar 4, 2025"), 2);

        // The existing "work" list is not borrowed; the export makes its own folder beside it.
        QCOMPARE(calendars.folders(), (QStringList{"corvalint-bar", "work"}));
        const QString list = calendars.root() + "/corvalint-bar";
        QCOMPARE(VdirCalendar::displayName(list), "Corvalint Bar");
        const QList<ReadTodo> todos = readTodos(list);
        QCOMPARE(todos.size(), 2);
        QVERIFY(todos[0].fileMatchesUid && todos[1].fileMatchesUid);
        QCOMPARE(todos[0].summary, "Book the room");
        QCOMPARE(todos[0].due, "");
        QCOMPARE(todos[1].summary, "Send the deck");
        QCOMPARE(todos[1].due, "2025-03-07");  // the local day, no time of day
        QCOMPARE(todos[1].description, "From Corvalint Bar: Weekly sync, Mar 4, 2025");
        QVERIFY(QDir(calendars.root() + "/work").entryList({"*.ics"}).isEmpty());

        // The calendar reader passes over the to-dos without complaint.
        VdirCalendar reader(calendars.root());
        // The range covers all of 2025, including the due day of 7 March, so a to-do taken for an
        // event would turn up here.
        QVERIFY(reader.occurrences(QDateTime(QDate(2025, 1, 1), QTime()), QDateTime(QDate(2026, 1, 1), QTime())).isEmpty());
        QVERIFY(calendars.home.logLines().filter(" ERROR ").isEmpty());
    }

    // A list with the earlier title is kept and only its displayname is rewritten. The second
    // export finds it under the new title, so both to-dos end up in "old" and no second folder
    // appears.
    void oldListIsTakenOverOnce()
    {
        Calendars calendars;
        calendars.addList("old", "Pelko");
        QCOMPARE(RemindersExport::add({item("First")}, ""), 1);
        QCOMPARE(VdirCalendar::displayName(calendars.root() + "/old"), "Corvalint Bar");
        QCOMPARE(RemindersExport::add({item("Second")}, ""), 1);
        QCOMPARE(calendars.folders(), QStringList{"old"});
        const QList<ReadTodo> todos = readTodos(calendars.root() + "/old");
        QCOMPARE(todos.size(), 2);
        QCOMPARE(todos[0].description, "");  // an empty note is left out
    }

    void emptyExportStillMakesTheList()
    {
        Calendars calendars;  // the root does not exist yet
        // Returns 0, as nothing was written, yet creates both the root and the list folder.
        QCOMPARE(RemindersExport::add({}, "note"), 0);
        QCOMPARE(calendars.folders(), QStringList{"corvalint-bar"});
    }

    // A to-do that cannot be written takes the ones before it along.
    void failureLeavesNothing()
    {
        Calendars calendars;
        VdirReminders store(calendars.root());
        // Handed out in order. The second is too long for a file name once ".ics" is added, so
        // "Two" fails after "One" has been written.
        QStringList uids{"first-todo", QString(300, 'x'), "third-todo"};
        store.newUid = [&uids] { return uids.takeFirst(); };
        try {
            store.add({{"One", "", std::nullopt}, {"Two", "", std::nullopt}, {"Three", "", std::nullopt}});
            QFAIL("no error");
        } catch (const ActionError &error) {
            QCOMPARE(error.kind(), ActionError::Kind::failed);
            QVERIFY(error.description().startsWith("Couldn't save the reminder \"Two\": "));
        }
        const QString list = calendars.root() + "/corvalint-bar";
        // Hidden files are listed too, so a leftover temporary file would also be noticed. The new
        // list itself stays, with its displayname.
        QCOMPARE(QDir(list).entryList(QDir::Files | QDir::Hidden), QStringList{"displayname"});
    }

    void unwritableRootIsDenied()
    {
        Calendars calendars;
        // A plain file in place of the root makes it unusable as a folder, which is reported as
        // `denied` and not as `failed`.
        TestSupport::writeFile(calendars.root(), "not a folder");
        try {
            RemindersExport::add({item("One")}, "");
            QFAIL("no error");
        } catch (const ActionError &error) {
            QCOMPARE(error.kind(), ActionError::Kind::denied);
            QCOMPARE(error.description(),
                     "Corvalint Bar can't use Reminders. Make sure the folder " + calendars.root()
                         + " exists and you can write to it, or set PELKO_CALENDARS to a folder you can write to.");
        }
    }

    void captureNote()
    {
        CaptureRecord capture;
        capture.meta.title = "Weekly sync";
        capture.meta.startedAt = QDateTime(QDate(2025, 3, 4), QTime(9, 15));
        const QString note = RemindersExport::note(capture);
        // Checks the title, the year and the absence of the time, but not the exact form of the
        // date.
        QVERIFY2(note.startsWith("From Corvalint Bar: Weekly sync, ") && note.contains("2025") && !note.contains("9:15"),
                 qPrintable(note));
    }
};

// No widgets are involved, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(RemindersTest)
#include "test_vdir_reminders.moc"
