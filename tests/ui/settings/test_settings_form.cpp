// The settings form: the preferences it binds with their defaults, the call
// choice over two flags, the agent switch clearing Ask's own choice, the
// slides' background rule, the calendar folder, the rows of connectors and
// engines, the library line; and the window drawn offscreen.
#include "agents/connectors.h"
#include "assistants/meeting_prep.h"
#include "library/prep_event.h"
#include "platform/vdir_calendar.h"
#include "platform/vdir_setup.h"
#include "library/context_library.h"
#include "library/background_writer.h"
#include "library/settings.h"
#include "qml_smoke.h"
#include "source_files.h"
#include "testsupport.h"
#include "ui/core/ask_service.h"
#include "ui/settings/calendar_setup.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/voice_step_model.h"

#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

using namespace TestSupport;

namespace {

// Fills in the folder, the kind and the start, which is enough for keptText(). Nothing is created
// on disk. The folder name comes from the start to the minute, so two captures of the same minute
// would share it.
CaptureRecord capture(CaptureKind kind, const QDateTime &started)
{
    CaptureRecord r;
    r.folder = "/tmp/" + started.toString("yyyy-MM-dd-HHmm");
    r.meta.kind = kind;
    r.meta.startedAt = started;
    return r;
}

} // namespace

// Much of what the form shows lives in shared objects and static hooks: the settings, the voices,
// the calendar setup, the background writer. A test that touches settings opens a TempHome first,
// and one that sets a hook has to clear it again, or the next test would run with it.
class TestSettingsForm : public QObject
{
    Q_OBJECT
private slots:
    // The expected texts hold English month names and local dates, such as "Mar 3, 2025", so both
    // the language and the zone must be fixed before the first form is made.
    void initTestCase() { useTimeZoneAndEnglish("Europe/Berlin"); }

    void freshInstallShowsTheDefaults()
    {
        TempHome home;
        SettingsForm form;
        QCOMPARE(form.callStartAction(), QString("offer"));
        QCOMPARE(form.provider(), QString("claude"));
        QVERIFY(form.prepEnabled());
        QVERIFY(form.remindersEnabled());
        // Minutes since midnight: 540 is 09:00, and the 1020 expected for the ideas below is
        // 17:00.
        QCOMPARE(form.remindersMinute(), 540);
        QVERIFY(!form.sessionsEnabled());
        QVERIFY(form.ideasEnabled());
        QCOMPARE(form.ideasMinute(), 1020);
        QCOMPARE(form.slideStyle(), QString("tweet"));
        QCOMPARE(form.slideGround(), QString("black"));
        QVERIFY(form.slideName().isEmpty() && form.slideHandle().isEmpty() && !form.slideVerified());
        // The line about kept notes is worked out in the background and arrives after the form is
        // made, unlike the values above, which are there at once.
        QTRY_COMPARE(form.kept(), QString("0 notes"));
    }

    void callStartActionOverTwoFlags_data()
    {
        QTest::addColumn<QVariant>("offer");
        QTest::addColumn<QVariant>("autoRecord");
        QTest::addColumn<QString>("shown");
        // The offer flag decides first: with it off the choice is "nothing", even though the other
        // flag asks for recording.
        QTest::newRow("off, auto on elsewhere") << QVariant(false) << QVariant(true) << "nothing";
        QTest::newRow("offer") << QVariant(true) << QVariant(false) << "offer";
        QTest::newRow("record") << QVariant(true) << QVariant(true) << "record";
        // A value that is no boolean falls back to the default, which is on. The second flag is
        // not stored at all in this row and counts as off.
        QTest::newRow("offer not a flag counts as on") << QVariant("yes") << QVariant() << "offer";
    }
    void callStartActionOverTwoFlags()
    {
        TempHome home;
        QFETCH(QVariant, offer);
        QFETCH(QVariant, autoRecord);
        Settings::shared().setValue("offerCallCapture", offer);
        // An invalid QVariant stands for a key that is absent. Writing it would test a stored
        // empty value instead.
        if (autoRecord.isValid())
            Settings::shared().setValue("autoRecordCalls", autoRecord);
        QFETCH(QString, shown);
        SettingsForm form;
        QCOMPARE(form.callStartAction(), shown);

        // Each choice writes both keys.
        const QList<std::tuple<QString, bool, bool>> writes = {
            {"offer", true, false}, {"nothing", false, false}, {"record", true, true}};
        // The choices run one after the other on the same form, so each starts from the flags the
        // previous one left. "nothing" has to write both as false, and "record" has to turn both
        // on again.
        for (const auto &[choice, offers, records] : writes) {
            form.setCallStartAction(choice);
            QCOMPARE(Settings::shared().value("offerCallCapture"), QVariant(offers));
            QCOMPARE(Settings::shared().value("autoRecordCalls"), QVariant(records));
            QCOMPARE(form.callStartAction(), choice);
        }
    }

    // A setting written anywhere shows at once.
    void writesElsewhereRedraw()
    {
        TempHome home;
        SettingsForm form;
        QSignalSpy changed(&form, &SettingsForm::changed);
        Settings::shared().setValue("aiProvider", "codex");
        // Counted without waiting: the form passes the change on during setValue() itself, so a
        // view is never a step behind.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(form.provider(), QString("codex"));
        Settings::shared().setValue("microphoneDeviceUID", "usb");  // not one of the form's
        QCOMPARE(changed.size(), 1);
    }

    void choosingTheDefaultAgentClearsAsksOwnChoice()
    {
        TempHome home;
        Settings::shared().setValue("aiProvider", "gemini");
        SettingsForm form;
        QCOMPARE(form.provider(), QString("gemini"));  // no segment matches

        // Ask now has an agent of its own, which would go on overriding the default. Choosing a
        // default in the form must remove it, so that Ask follows the new one.
        AskService::shared().setProvider(AIProvider::claude);
        form.setProvider("codex");
        QCOMPARE(Settings::shared().string("aiProvider"), QString("codex"));
        QVERIFY(!AskService::shared().provider());
        form.setProvider("claude");
        QCOMPARE(Settings::shared().string("aiProvider"), QString("claude"));
        QVERIFY(!AskService::shared().provider());
    }

    void voiceFallsBackToTheFirst()
    {
        TempHome home;
        auto &library = ContextLibrary::shared();
        QVERIFY(writeFile(home.root() + "/voices/crisp.md", "---\nname: Crisp\n---\nx"));
        QVERIFY(writeFile(home.root() + "/voices/warm.md", "---\nname: Warm\n---\ny"));
        // The library is shared and may still hold voices from another home, so it has to read the
        // folder again after the files are written.
        library.reloadVoices();
        // An id that matches no file, as after its voice was deleted. The form then shows the
        // first voice; ids are the file names without ".md", so that is "crisp".
        std::optional<QString> chosen = QString("deleted");
        VoiceStepModel::selectedID = [&] { return chosen; };
        VoiceStepModel::select = [&](const QString &id) { chosen = id; };
        SettingsForm form;
        QCOMPARE(form.voices().size(), 2);
        QCOMPARE(form.voice(), QString("crisp"));
        form.setVoice("warm");
        QCOMPARE(chosen, std::optional<QString>("warm"));
        QCOMPARE(form.voice(), QString("warm"));
        // Both hooks refer to the local variable above, so they must be gone before this function
        // returns.
        VoiceStepModel::selectedID = nullptr;
        VoiceStepModel::select = nullptr;
    }

    // Every drop-down over a setting shows the setting's value from the
    // window's first frame, before anything changes.
    void everySettingBoxShowsItsValue_data()
    {
        QTest::addColumn<QVariant>("offer");
        QTest::addColumn<QVariant>("autoRecord");
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QStringList>("shown");  // every box's text, in the window's order
        QTest::newRow("offer, first voice") << QVariant(true) << QVariant(false) << "crisp"
                                            << QStringList{"Offer to record", "Crisp"};
        QTest::newRow("nothing, second voice") << QVariant(false) << QVariant() << "warm"
                                               << QStringList{"Do nothing", "Warm"};
        QTest::newRow("record") << QVariant(true) << QVariant(true) << "crisp"
                                << QStringList{"Start recording", "Crisp"};
    }
    void everySettingBoxShowsItsValue()
    {
        QFETCH(QVariant, offer);
        QFETCH(QVariant, autoRecord);
        QFETCH(QString, voice);
        QFETCH(QStringList, shown);
        TempHome home;
        Settings::shared().setValue("offerCallCapture", offer);
        if (autoRecord.isValid())
            Settings::shared().setValue("autoRecordCalls", autoRecord);
        QVERIFY(writeFile(home.root() + "/voices/crisp.md", "---\nname: Crisp\n---\nx"));
        QVERIFY(writeFile(home.root() + "/voices/warm.md", "---\nname: Warm\n---\ny"));
        ContextLibrary::shared().reloadVoices();
        // Set before the window loads, since the voice box asks for the chosen id while it is
        // being made.
        VoiceStepModel::selectedID = [&] { return std::optional<QString>(voice); };
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/SettingsWindow.qml"), QSize(620, 620));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QStringList boxes;
        const QList<QQuickItem *> items = view.root()->findChildren<QQuickItem *>();
        // Combo boxes are recognised by the name of their class, in the order of the object tree,
        // which must match the order in the data rows. The microphone box is left out, as its text
        // depends on the sound devices and not just on a setting.
        for (QQuickItem *item : items)
            if (item->inherits("QQuickComboBox") && item->objectName() != "microphoneBox")
                boxes << item->property("displayText").toString();
        // Compared right after loading and without waiting, because a value that turns up only
        // later is the very thing this test has to catch.
        QCOMPARE(boxes, shown);
        VoiceStepModel::selectedID = nullptr;
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    // A box that finds its place with indexOfValue() shows nothing until its
    // setting changes once: its model is still empty while it is made, and
    // the binding does not follow the model. Setting boxes are SettingChoice.
    void noBoxFindsItsIndexInItsOwnModel()
    {
        const QList<SourceFiles::File> views = SourceFiles::filesIn({"ui"}, {".qml"});
        // The pattern finds a binding, with a colon, such as "currentIndex: box.indexOfValue(x)".
        // An assignment with "=" inside a handler does not match and stays allowed.
        for (const SourceFiles::File &view : views)
            QVERIFY2(!view.text.contains(QRegularExpression("currentIndex\\s*:\\s*[^\\n]*indexOfValue\\(")),
                     qPrintable(view.path));
        // Keeps the loop above from passing with nothing to look at, for instance when the search
        // no longer finds the folder. The number has to be lowered if views are removed until 150
        // or fewer are left.
        QVERIFY(views.size() > 150);
    }

    void boldHasNoDimBackground()
    {
        TempHome home;
        SettingsForm form;
        QCOMPARE(form.groundChoices().size(), 3);
        // Dim is picked while the style still offers it. The switch to bold then has to replace it
        // with black in the stored setting as well, not just in what the form shows, and the
        // choices drop from three to two.
        form.setSlideGround("dim");
        form.setSlideStyle("bold");
        QCOMPARE(Settings::shared().string("slideGround"), QString("black"));
        QCOMPARE(form.groundChoices().size(), 2);

        // White exists in both styles, so it must survive the switch in either direction.
        form.setSlideGround("white");
        form.setSlideStyle("tweet");
        QCOMPARE(form.slideGround(), QString("white"));
        QCOMPARE(form.groundChoices().first().toMap().value("title").toString(), QString("Light"));
        form.setSlideStyle("bold");
        QCOMPARE(form.slideGround(), QString("white"));
    }

    // No calendar: "Connect calendar" makes a first one and the reminders
    // list, and the row turns "Connected"; a folder that cannot be made is
    // said, not shown as connected.
    void connectCalendar()
    {
        TempHome home;
        const QString root = home.path() + "/cal";
        // The calendar code takes its root folder from this variable, which keeps the test away
        // from the user's own calendars. It is pointed at another folder further down.
        qputenv("PELKO_CALENDARS", root.toUtf8());
        const auto restore = qScopeGuard([] { qunsetenv("PELKO_CALENDARS"); });
        QCOMPARE(SettingsForm::calendarStateFor(0), QString("connect"));
        QCOMPARE(SettingsForm::calendarStateFor(3), QString("connected"));
        // Every access value tried here other than 0 and 3 leads to "open", so a status that is
        // neither missing nor granted does not show as connected.
        for (int access : {1, 2, 4})
            QCOMPARE(SettingsForm::calendarStateFor(access), QString("open"));
        MeetingPrep::resetShared();
        // Makes a new VdirCalendar for each question, so the answer follows the folder named by
        // the environment variable at that time.
        MeetingPrep::shared().accessStatus = [] { return VdirCalendar().accessStatus(); };

        // The form reaches the calendar folder through these three functions. The last one copies
        // the outcome into CalendarSetup's own result type, so the form needs to know nothing of
        // VdirSetup.
        CalendarSetup &setup = CalendarSetup::shared();
        setup.folder = &VdirCalendar::defaultRoot;
        setup.hint = &VdirSetup::hint;
        setup.prepare = [](const QString &folder) {
            const VdirSetup::Result made = VdirSetup::prepare(folder);
            return CalendarSetup::Result{made.ok, made.error};
        };
        const auto unset = qScopeGuard([] { CalendarSetup::shared() = {}; });

        SettingsForm form;
        QVERIFY(form.calendarHint().contains("~/cal, one folder of .ics files per calendar; tools such as vdirsyncer"));
        QVERIFY(QDir().mkpath(root));  // an empty folder is no calendar yet
        // The folder was made behind the form's back, so the status must be read again before it
        // is compared. After connectCalendar() no such call is needed.
        MeetingPrep::shared().refresh();
        QCOMPARE(form.calendarState(), QString("connect"));
        form.connectCalendar();
        QCOMPARE(form.calendarState(), QString("connected"));
        QCOMPARE(form.calendarError(), QString());
        // Shows that a calendar was really made and can take new events, not just that the row
        // changed its text.
        QCOMPARE(VdirCalendar().calendarForNewEvents()->title, QString("Calendar"));
        QVERIFY(QFileInfo(root + "/corvalint-bar/displayname").isFile());

        // A plain file stands where a folder is needed, so creating "blocked/cal" fails whatever
        // rights the test runs with.
        QVERIFY(writeFile(home.path() + "/blocked", "a file"));
        qputenv("PELKO_CALENDARS", QString(home.path() + "/blocked/cal").toUtf8());
        form.connectCalendar();
        // The same form was connected a moment ago. A failed attempt has to take it back to
        // "connect" and fill in the error that was empty before.
        QCOMPARE(form.calendarState(), QString("connect"));
        QVERIFY(form.calendarError().startsWith("Couldn't create the calendar folder "));
        MeetingPrep::resetShared();
    }

    // "Your email address" is who the user is in the calendar: stored once
    // checked, the user leaves a meeting's people and a meeting they declined
    // gets no brief.
    void ownEmailIsWhoIAm()
    {
        TempHome home;
        SettingsForm form;
        const QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
                               "BEGIN:VEVENT\r\nUID:a\r\nSUMMARY:Sync\r\nDTSTART:20250310T140000Z\r\n"
                               "DTEND:20250310T143000Z\r\n"
                               "ATTENDEE;CN=Me;PARTSTAT=ACCEPTED:mailto:ME@work.org\r\n"
                               "ATTENDEE;CN=Ann Lee:mailto:ann@example.com\r\nEND:VEVENT\r\n"
                               "BEGIN:VEVENT\r\nUID:b\r\nSUMMARY:Offsite\r\nDTSTART:20250311T140000Z\r\n"
                               "DTEND:20250311T143000Z\r\n"
                               "ATTENDEE;CN=Me too;PARTSTAT=DECLINED:mailto:me@home.net\r\n"
                               "ATTENDEE;CN=Bob:mailto:bob@example.com\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        QVERIFY(writeFile(home.path() + "/cal/work/a.ics", ics));
        // Lists each meeting that gets a brief as "title: people". The calendar is made anew on
        // each call, so the same files can be read before and after the address is stored. The
        // range of two days covers both meetings, each at 14:00 UTC.
        const auto agenda = [&] {
            QStringList out;
            for (const CalendarOccurrence &event :
                 VdirCalendar(home.path() + "/cal")
                     .occurrences(QDateTime::fromString("2025-03-10T00:00:00Z", Qt::ISODate),
                                  QDateTime::fromString("2025-03-12T00:00:00Z", Qt::ISODate))) {
                const auto prep = PrepEvent::from(event);
                // An event without a brief gives an empty result and is skipped, which is how the
                // declined meeting drops out of the second list.
                if (!prep)
                    continue;
                QStringList people;
                for (const auto &a : prep->attendees)
                    people << a.name;
                out << prep->title + ": " + people.join(", ");
            }
            return out;
        };
        // With no address stored, nobody is known to be the user: they are listed like any other
        // guest, and their declining does not remove the meeting.
        QCOMPARE(agenda(), (QStringList{"Sync: Me, Ann Lee", "Offsite: Me too, Bob"}));

        struct Case { QString typed; bool ok; QString stored; };
        // One bad address refuses the whole entry. In a good one, commas and semicolons both
        // separate, spaces and "mailto:" are removed, and a repeat in other capitals is dropped,
        // so the third entry keeps two of its three addresses. An empty entry is valid.
        const QList<Case> cases = {
            {"not an address", false, ""},
            {"me@work.org, nope", false, ""},
            {"  me@work.org ,me@home.net; ME@work.org ", true, "me@work.org, me@home.net"},
            {"mailto:me@work.org", true, "me@work.org"},
            {"", true, ""},
        };
        for (const Case &c : cases) {
            QCOMPARE(form.setOwnEmail(c.typed), c.ok);
            QCOMPARE(form.ownEmailError().isEmpty(), c.ok);
            // For a refused entry only the answer and the error are checked, as nothing new is
            // meant to be stored.
            if (c.ok)
                QCOMPARE(Settings::shared().string("ownEmail"), c.stored);
        }
        // The last case was the empty one, which removes the key instead of storing an empty text.
        QVERIFY(!Settings::shared().contains("ownEmail"));
        QVERIFY(form.setOwnEmail("me@work.org, me@home.net"));
        // Both addresses now count as the user: the first removes "Me" from Sync, and the second,
        // which declined, removes Offsite altogether.
        QCOMPARE(agenda(), QStringList{"Sync: Ann Lee"});
    }

    void connectorAndEngineRows()
    {
        Connector c;
        c.app = "Linear";
        c.icon = "checklist";
        // Columns are the status, whether a check is running, the text and the tone. A running
        // check changes the text while the status is unknown; a connector already known to be
        // connected stays "Ready" during it.
        const QList<std::tuple<Connector::Status, bool, QString, QString>> table = {
            {Connector::Status::unknown, true, "Checking…", "dim"},
            {Connector::Status::unknown, false, "Unknown", "dim"},
            {Connector::Status::connected, true, "Ready", "ready"},
            {Connector::Status::needsLogin, false, "Log in with \"claude\" → /mcp", "warn"},
            {Connector::Status::failed, false, "Not working", "warn"},
        };
        for (const auto &[status, checking, text, tone] : table) {
            c.status = status;
            const QVariantMap row = SettingsForm::connectorRow(c, checking);
            QCOMPARE(row.value("status").toString(), text);
            QCOMPARE(row.value("tone").toString(), tone);
        }
        Engine e;
        e.name = "Recap";
        // An engine with nothing set but its name ends after the dash, with nothing made up to
        // fill the gap.
        QCOMPARE(SettingsForm::engineText(e), QString("Recap — "));
    }

    void keptOnThisComputer()
    {
        const QDateTime oldest(QDate(2025, 3, 3), QTime(9, 0));
        const QDateTime newer(QDate(2025, 6, 1), QTime(9, 0));
        QCOMPARE(SettingsForm::keptText({}, ""), QString("0 notes"));
        // A prep is not counted as a note and gives no "since" date either, though the size is
        // still shown.
        QCOMPARE(SettingsForm::keptText({capture(CaptureKind::prep, newer)}, "2 kB"), QString("0 notes · 2 kB"));
        QCOMPARE(SettingsForm::keptText({capture(CaptureKind::thought, oldest)}, ""), QString("1 notes · since Mar 3, 2025"));
        // Two of the three captures count. The prep from 2024 is the oldest of all but is ignored
        // for the date too, so "since" names the session of March 3, 2025, which does not stand
        // first in the list.
        QCOMPARE(SettingsForm::keptText({capture(CaptureKind::meeting, newer), capture(CaptureKind::session, oldest),
                                         capture(CaptureKind::prep, QDateTime(QDate(2024, 1, 1), QTime(8, 0)))},
                                        "1.2 MB"),
                 QString("2 notes · 1.2 MB · since Mar 3, 2025"));

        TempHome home;
        // 300 bytes in a hidden file two folders down and 200 at the top make 500, so hidden files
        // and subfolders are both included. Since the total is exact, nothing else may be written
        // to this home before it is measured.
        QVERIFY(writeFile(home.root() + "/a/b/.hidden", QByteArray(300, 'x')));
        QVERIFY(writeFile(home.root() + "/c.md", QByteArray(200, 'y')));
        QCOMPARE(SettingsForm::folderSize(home.root()), qint64(500));
        QCOMPARE(SettingsForm::folderSize(home.root() + "/missing"), qint64(0));
    }

    // A change the file cannot take is told above the form, as the field
    // that made it still shows it; it goes once a later change is written.
    void aChangeNotWrittenIsToldAboveTheForm()
    {
        TempHome home;
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/SettingsWindow.qml"), QSize(620, 620));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        view.window->requestActivate();
        QTRY_VERIFY(view.window->isActive());
        QQuickItem *notice = QmlSmoke::findItem(view.root(), "saveFailure");
        QQuickItem *field = QmlSmoke::findItem(view.root(), "slideName");
        QVERIFY(notice && field);
        QVERIFY(!notice->isVisible());
        // Ctrl+A selects the old text so that typing replaces it. Moving the focus to the root
        // item is what makes the field hand over its text, so the loss of focus is awaited before
        // going on.
        const auto typeAndLeave = [&](const QString &text) {
            field->forceActiveFocus();
            QTRY_VERIFY(field->hasActiveFocus());
            QTest::keyClick(view.window.get(), Qt::Key_A, Qt::ControlModifier);
            for (const QChar c : text)
                QTest::keyClick(view.window.get(), c.toLatin1());
            view.root()->forceActiveFocus();
            QTRY_VERIFY(!field->hasActiveFocus());
        };

        // Replaces the step that writes to disk with one that always fails with a fixed message,
        // so the failure does not depend on the file system.
        BackgroundWriter::shared().setDisk([](const QString &, const QByteArray &, QString *error) {
            *error = QStringLiteral("Read-only file system");
            return false;
        });
        typeAndLeave("Ana");
        // The write happens in the background. It has to have failed before the next line brings
        // the real disk back, or "Ana" could still be saved and no notice would appear.
        BackgroundWriter::shared().waitForAll();
        BackgroundWriter::shared().setDisk({});
        QTRY_VERIFY(notice->isVisible());
        QCOMPARE(notice->property("text").toString(), QString("Couldn't save: Read-only file system"));
        QCOMPARE(field->property("text").toString(), QString("Ana"));

        typeAndLeave("Bea");
        QTRY_VERIFY(!notice->isVisible());
        // Reads the file through a separate QSettings, because the shared settings could answer
        // from memory without showing that anything reached the disk. It is awaited, as the write
        // runs in the background.
        QTRY_COMPARE(QSettings(Settings::shared().path(), QSettings::IniFormat).value("slideName").toString(), QString("Bea"));
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    // A field of the window holding typed text that was not left yet keeps
    // it when the form hears of another setting's change, and writes it
    // when left.
    void typedTextOutlastsOtherChanges_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // The only row whose stored text differs from the typed one: the address list is written
        // with a space after the comma, and the field must show that form once it is left.
        QTest::newRow("email") << "ownEmail" << "me@work.org,ana@work.org" << "me@work.org, ana@work.org";
        QTest::newRow("slide name") << "slideName" << "Ana Lima" << "Ana Lima";
        QTest::newRow("slide handle") << "slideHandle" << "@ana" << "@ana";
    }
    void typedTextOutlastsOtherChanges()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        TempHome home;
        Settings::shared().setValue("slideStyle", "tweet");
        // Written straight to the settings, past the form's check, so "old" is accepted in the
        // address field as well.
        Settings::shared().setValue(field, "old");
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/SettingsWindow.qml"), QSize(620, 620));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        view.window->requestActivate();
        QQuickItem *input = QmlSmoke::findItem(view.root(), field);
        QVERIFY(input);
        QCOMPARE(input->property("text").toString(), QString("old"));
        input->forceActiveFocus();
        QTRY_VERIFY(input->hasActiveFocus());
        // Selects "old" so that the first key replaces it; otherwise the typed text would be added
        // to it.
        QMetaObject::invokeMethod(input, "selectAll");
        for (const char c : typed.toLatin1())
            QTest::keyClick(view.window.get(), c);
        QCOMPARE(input->property("text").toString(), typed);

        // The form reports the change of agent to the whole window. A field that simply followed
        // the form would fall back to "old" here and lose what was typed.
        Settings::shared().setValue("aiProvider", "codex");
        Settings::shared().setValue("slideVerified", true);
        QCOMPARE(input->property("text").toString(), typed);

        // Left: what it holds is written, in the file's own form.
        view.root()->forceActiveFocus();
        QTRY_VERIFY(!input->hasActiveFocus());
        QCOMPARE(Settings::shared().string(field), stored);
        QCOMPARE(input->property("text").toString(), stored);
        // Written elsewhere while nothing is typed: the field follows.
        Settings::shared().setValue(field, "elsewhere");
        QCOMPARE(input->property("text").toString(), QString("elsewhere"));
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    // The whole window offscreen: every section there, no QML warning, the
    // size shown once walked, a setting written elsewhere shown at once, and
    // "Run setup again" asking for the setup window.
    void windowOffscreen()
    {
        TempHome home;
        // 1500 bytes are shown as 1.5 kB, so a kilobyte counts as 1000 bytes. A loose file in the
        // root adds to the size but is no note, hence "0 notes" below.
        QVERIFY(writeFile(home.root() + "/notes.md", QByteArray(1500, 'x')));
        int setups = 0;
        // The hook counts in a local variable, so it has to be cleared before the test returns.
        SettingsForm::runSetup = [&] { ++setups; };
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/SettingsWindow.qml"), QSize(620, 620));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        // The window makes its own form, so the test takes that one instead of building a second
        // whose state the views would not show.
        auto *form = view.root()->property("form").value<SettingsForm *>();
        QVERIFY(form);
        QTRY_COMPARE(form->kept(), QString("0 notes · 1.5 kB"));

        QQuickItem *codex = QmlSmoke::findItem(view.root(), "segment-Default-codex");
        QVERIFY(codex && !codex->property("highlighted").toBool());
        Settings::shared().setValue("aiProvider", "codex");
        // Nobody clicked: the segment must follow the stored setting by itself, and at once.
        QVERIFY(codex->property("highlighted").toBool());

        QQuickItem *calls = QmlSmoke::findItem(view.root(), "callStartAction");
        QCOMPARE(calls->property("currentText").toString(), QString("Offer to record"));
        Settings::shared().setValue("offerCallCapture", false);
        QCOMPARE(calls->property("currentText").toString(), QString("Do nothing"));

        // An agent's failure text is its own output: shown as typed, never
        // read as markup.
        const QString output = QStringLiteral("<b>401</b> **denied** `token`");
        for (const char *name : {"claudeTest", "codexTest"}) {
            QQuickItem *status = QmlSmoke::findItem(view.root(), name);
            QVERIFY(status);
            // The outcome is set on the item directly, so the failed state can be drawn without
            // running an agent.
            status->setProperty("check", "denied");
            status->setProperty("message", output);
            const QList<QQuickItem *> items = status->findChildren<QQuickItem *>();
            const auto shown = std::find_if(items.begin(), items.end(), [&](QQuickItem *i) {
                return i->property("text").toString() == output && i->isVisible();
            });
            // At least one visible item must hold the output unchanged, character for character.
            // The name is given so that a failure tells which agent's row it was.
            QVERIFY2(shown != items.end(), name);
            // An item returns the same text whatever its format, so finding the text proves
            // nothing about how it is drawn. The format itself has to be compared.
            QCOMPARE((*shown)->property("textFormat").toInt(), 0);  // Text.PlainText
        }

        QVERIFY(!QmlSmoke::grab(*view.window, "settings-window").isEmpty());
        QQuickItem *again = QmlSmoke::findItem(view.root(), "runSetupAgain");
        // Raises the button's signal directly, so it does not matter whether the button is
        // scrolled into view.
        QMetaObject::invokeMethod(again, "clicked");
        QCOMPARE(setups, 1);
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
        SettingsForm::runSetup = nullptr;
    }
};

QTEST_MAIN(TestSettingsForm)
#include "test_settings_form.moc"
