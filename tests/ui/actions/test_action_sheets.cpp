// The hand-off sheets and the action bar as models, without a window:
// reminders, calendar and work-app sheets against in-memory places, and the
// bar's offers, mail hand-over, sheets and flashes.
#include "agents/action_runner.h"
#include "agents/connectors.h"
#include "ui/actions/action_bar_model.h"
#include "ui/actions/action_sheets.h"
#include "action_fakes.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QtTest>

using namespace ActionFakes;

namespace {

// A time on one fixed day, in local time. It follows the zone set in initTestCase(), so call it
// from inside a test and not for a global constant.
QDateTime at(int h, int m)
{
    return QDateTime(QDate(2025, 3, 4), QTime(h, m), Qt::LocalTime);
}

// A connected, featured connector by default. Tests pass another status, or change id and app on
// the copy, to get the other kinds.
Connector linear(Connector::Status status = Connector::Status::connected)
{
    Connector c;
    c.id = QStringLiteral("linear");
    c.app = QStringLiteral("Linear");
    c.icon = QStringLiteral("checklist");
    c.status = status;
    c.featured = true;
    c.tools = {QStringLiteral("mcp__linear__create_issue"), QStringLiteral("mcp__linear__delete_issue")};
    return c;
}

// One item for the user, one for somebody else and one without an owner. The reminders sheet ticks
// the first and third at the start, which is where the counts of 2 below come from.
const QString kItems = QStringLiteral("- [ ] Me: send the deck\n- [ ] Ann: book the room\n- [ ] file the notes");

} // namespace

// Works the sheet models and the action bar as a user would, then reads what reached the in-memory
// calendar, reminders and desktop. Adding to reminders or the calendar is asynchronous: add()
// marks the sheet as working, and the outcome comes later through the event loop, to the sheet's
// callback or its error text. Those checks therefore use the QTRY macros, while edits, cancelling
// and queuing a connector run take effect at once. The bar creates the same sheets itself and
// turns their reports into a short flash.
class ActionSheetsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::useTimeZoneAndEnglish("Europe/Berlin"); }
    // The replacements are installed before a test builds its models, since a sheet may look at
    // its store early: the calendar sheet looks for clashes before anything is added.
    void init()
    {
        home_ = std::make_unique<TestSupport::TempHome>();
        calendar_ = MemoryCalendar::install();
        reminders_ = MemoryReminders::install();
        desktop_ = RecordingDesktop::install();
        ActionRunner::shared().assign({});
        Connectors::shared().assign({});
    }
    // Takes the replacements out again, also after a failed check, and removes the temporary home
    // last.
    void cleanup()
    {
        MemoryCalendar::uninstall();
        RemindersExport::setStore(nullptr);
        UrlOpener::install(nullptr);
        home_.reset();
    }

    void remindersCountsAndAdds()
    {
        // Gets one entry per report: the number added, or an empty value for a cancel. Its size
        // therefore shows how often the sheet reported.
        QList<std::optional<int>> done;
        RemindersSheetModel sheet(ActionItem::parse(kItems, at(9, 0)), QStringLiteral("From Corvalint Bar: Sync"),
                                  [&](std::optional<int> n) { done << n; });
        // The user's own items and those without owner start ticked.
        QCOMPARE(sheet.addTitle(), QStringLiteral("Add 2 to Reminders"));
        // Index 1 is Ann's item, which starts unticked, so the count goes from 2 to 3.
        sheet.setIncluded(1, true);
        QCOMPARE(sheet.addTitle(), QStringLiteral("Add 3 to Reminders"));
        for (int i = 0; i < 3; ++i)
            sheet.setIncluded(i, false);
        QCOMPARE(sheet.addTitle(), QStringLiteral("Add 0 to Reminders"));
        QVERIFY(!sheet.canAdd());
        // Ticks the first and third items and leaves out the middle one, so the second reminder
        // stored must be "file the notes".
        sheet.setIncluded(0, true);
        sheet.setIncluded(2, true);

        sheet.add();
        // Checked before the event loop runs again: the sheet is busy as soon as add() returns,
        // and canAdd() is false, so a second press cannot add the items twice.
        QVERIFY(sheet.working());
        QCOMPARE(sheet.addTitle(), QStringLiteral("Adding…"));
        QVERIFY(!sheet.canAdd());
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(done.first(), std::optional<int>(2));
        QCOMPARE(reminders_->added.size(), 2);
        QCOMPARE(reminders_->added.at(1).summary, QStringLiteral("file the notes"));
        // The text given to the sheet's constructor becomes the description of the reminders.
        QCOMPARE(reminders_->added.at(1).description, QStringLiteral("From Corvalint Bar: Sync"));
    }

    void remindersFailureThenCancelDuringAdd()
    {
        QList<std::optional<int>> done;
        RemindersSheetModel sheet(ActionItem::parse(kItems, at(9, 0)), QString(),
                                  [&](std::optional<int> n) { done << n; });
        // Makes the store turn the add down.
        reminders_->refuse = true;
        sheet.add();
        // Waits for the work to end, not for a report: a failure goes to the sheet's error text
        // and the callback stays silent. The sheet remains usable for another try.
        QTRY_VERIFY(!sheet.working());
        QVERIFY(sheet.error().startsWith(QStringLiteral("Corvalint Bar can't use Reminders")));
        QVERIFY(done.isEmpty());
        QVERIFY(sheet.canAdd());

        // Cancel reports nothing at once; the add still finishes and reports.
        reminders_->refuse = false;
        sheet.add();
        // The callback gets the empty value inside cancel() and the number 2 later, so whoever
        // receives it must cope with a second call after a cancel.
        sheet.cancel();
        QCOMPARE(done, (QList<std::optional<int>>{std::nullopt}));
        QTRY_COMPARE(done.size(), 2);
        QCOMPARE(done.at(1), std::optional<int>(2));
        QVERIFY(!sheet.error().isEmpty());  // the old message stays until the sheet closes
    }

    // The choices are 15, 30, 45, 60 and 90 minutes, plus the current length in its sorted place
    // when it is not among them. A parsed 20 is thus listed, but disappears once 45 is chosen.
    void calendarLengthChoices_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("chosen");  // 0: none
        QTest::addColumn<QList<int>>("choices");
        QTest::newRow("default length") << 30 << 0 << QList<int>{15, 30, 45, 60, 90};
        QTest::newRow("parsed 20") << 20 << 0 << QList<int>{15, 20, 30, 45, 60, 90};
        QTest::newRow("20, then 45 chosen") << 20 << 45 << QList<int>{15, 30, 45, 60, 90};
    }
    void calendarLengthChoices()
    {
        QFETCH(int, minutes);
        QFETCH(int, chosen);
        QFETCH(QList<int>, choices);
        // No callback is needed here, as nothing is added or cancelled.
        CalendarSheetModel sheet(EventDraft{QStringLiteral("Sync"), at(9, 0), minutes, {}}, QString(), nullptr);
        if (chosen)
            sheet.setMinutes(chosen);
        QCOMPARE(sheet.lengthChoices(), choices);
    }

    void calendarClashesFollowEdits()
    {
        // The two events overlap from 10:15 to 10:30, so one draft can clash with both.
        calendar_->list << CalendarEvent{at(10, 0), at(10, 30), QStringLiteral("Standup")}
                        << CalendarEvent{at(10, 15), at(11, 0), QStringLiteral("Review")};
        // 9:00 to 9:30 is free. Each edit below moves one part of the draft, and the clash text is
        // checked straight after it.
        CalendarSheetModel sheet(EventDraft{QStringLiteral("Sync"), at(9, 0), 30, {}}, QString(), nullptr);
        QSignalSpy changed(&sheet, &CalendarSheetModel::changed);
        QCOMPARE(sheet.clashText(), QString());
        // Now 10:00 to 10:30: it covers Standup and the first quarter of an hour of Review.
        sheet.setHour(10);
        QCOMPARE(sheet.clashText(), QStringLiteral("Clashes with Standup, Review."));
        // Now 10:30 to 11:00. Touching ends do not count as a clash, so Standup drops out and
        // Review, which lasts until 11:00, stays.
        sheet.setMinute(30);  // starts as Standup ends
        QCOMPARE(sheet.clashText(), QStringLiteral("Clashes with Review."));
        sheet.setMinutes(15);
        // The minute stays at 30, so the draft is now 11:30 to 11:45, after both events.
        sheet.setHour(11);
        QCOMPARE(sheet.clashText(), QString());
        sheet.setDay(QDate(2025, 3, 4));  // the same day: no change
        // Four real edits, four signals: hour, minute, length, hour.
        QCOMPARE(changed.count(), 4);
    }

    // Having attendees is not enough for an invitation: the checkbox appears only when one has an
    // address, and a mail goes out only if it is also ticked. "Ann" alone shows as an attendee but
    // gets neither.
    void calendarTitleAndInvitation_data()
    {
        QTest::addColumn<QStringList>("with");
        QTest::addColumn<bool>("emailThem");
        QTest::addColumn<bool>("showsCheckbox");
        QTest::addColumn<int>("mails");
        QTest::newRow("no attendees") << QStringList() << true << false << 0;
        QTest::newRow("attendees without address") << QStringList{QStringLiteral("Ann")} << true << false << 0;
        QTest::newRow("an address, ticked") << QStringList{QStringLiteral("Ann <ann@x.io>")} << true << true << 1;
        QTest::newRow("an address, unticked") << QStringList{QStringLiteral("Ann <ann@x.io>")} << false << true << 0;
    }
    void calendarTitleAndInvitation()
    {
        QFETCH(QStringList, with);
        QFETCH(bool, emailThem);
        QFETCH(bool, showsCheckbox);
        QFETCH(int, mails);
        QList<std::optional<QString>> done;
        CalendarSheetModel sheet(EventDraft{QStringLiteral("Sync"), at(9, 0), 30, with}, QStringLiteral("Booked"),
                                 [&](std::optional<QString> t) { done << t; });
        QCOMPARE(sheet.showsAttendees(), !with.isEmpty());
        QCOMPARE(sheet.showsEmailThem(), showsCheckbox);
        // A title of blanks counts as empty and blocks adding.
        sheet.setTitle(QStringLiteral(" \t "));
        QVERIFY(!sheet.canAdd());
        // Blanks around a real title are allowed and kept: the saved event has the title exactly
        // as typed.
        sheet.setTitle(QStringLiteral(" Sync call "));
        QVERIFY(sheet.canAdd());
        // Set in the rows without a checkbox too, which shows that a tick without an address sends
        // nothing.
        sheet.setEmailThem(emailThem);
        sheet.add();
        QCOMPARE(sheet.addTitle(), QStringLiteral("Adding…"));
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(done.first(), std::optional<QString>(QStringLiteral("Added to Calendar")));
        QCOMPARE(calendar_->saved.size(), 1);
        QCOMPARE(calendar_->saved.first().title, QStringLiteral(" Sync call "));
        // The invitation is a mailto link handed to the desktop, so its record tells how many
        // mails were started.
        QCOMPARE(desktop_->opened.size(), mails);
        if (mails)
            QVERIFY(desktop_->opened.first().toString().startsWith(QStringLiteral("mailto:ann@x.io")));
    }

    // The same contract as in the reminders sheet: cancel() reports an empty value at once, and
    // the add already under way still finishes and reports its result.
    void calendarCancelDuringAddReportsTwice()
    {
        QList<std::optional<QString>> done;
        CalendarSheetModel sheet(EventDraft{QStringLiteral("Sync"), at(9, 0), 30, {}}, QString(),
                                 [&](std::optional<QString> t) { done << t; });
        sheet.add();
        sheet.cancel();
        QCOMPARE(done, (QList<std::optional<QString>>{std::nullopt}));
        QTRY_COMPARE(done.size(), 2);
        QCOMPARE(done.at(1), std::optional<QString>(QStringLiteral("Added to Calendar")));
    }

    void calendarAlreadyThereAndRefused()
    {
        // Same title, start and end as the draft below (9:00 plus 30 minutes), so the sheet takes
        // it as already booked.
        calendar_->list << CalendarEvent{at(9, 0), at(9, 30), QStringLiteral("Sync")};
        QList<std::optional<QString>> done;
        const EventDraft draft{QStringLiteral("Sync"), at(9, 0), 30, {QStringLiteral("ann@x.io")}};
        CalendarSheetModel there(draft, QString(), [&](std::optional<QString> t) { done << t; });
        there.add();
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(done.first(), std::optional<QString>(QStringLiteral("Already in Calendar")));
        QCOMPARE(desktop_->opened.size(), 1);  // the invitation still opens
        QVERIFY(calendar_->saved.isEmpty());

        // From here the calendar cannot be read, so the second sheet must fail instead of taking
        // the event for new or for already there.
        calendar_->readable = false;
        CalendarSheetModel refused(draft, QString(), [&](std::optional<QString> t) { done << t; });
        refused.add();
        QTRY_VERIFY(!refused.working());
        QCOMPARE(refused.error(), ActionError::denied(QStringLiteral("Calendar"), QStringLiteral("/calendars")).description());
        QCOMPARE(refused.addTitle(), QStringLiteral("Add to Calendar"));
        // Still the first sheet's report: a refusal shows on the sheet and does not reach the
        // callback.
        QCOMPARE(done.size(), 1);
    }

    // What the sheet says when the same content went to the same app before. A run still under way
    // blocks a new start; one that has ended allows it under "Do it again", with a warning that
    // fits its outcome.
    void connectorRepeatWarnings_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("canStart");
        using S = ActionRun::Status;
        // Formatted through QLocale like the text under test, so the rows do not depend on how the
        // locale writes a short time. Data functions run after initTestCase(), so zone and
        // language are already set.
        const QString time = QLocale().toString(QTime(15, 5), QLocale::ShortFormat);  // 14:05 UTC in Berlin
        QTest::newRow("queued") << int(S::queued) << "This is already running in Linear." << "Running…" << false;
        QTest::newRow("running") << int(S::running) << "This is already running in Linear." << "Running…" << false;
        QTest::newRow("done") << int(S::done)
                              << "You sent this to Linear at " + time + ", and it worked. Doing it again may make duplicates."
                              << "Do it again" << true;
        QTest::newRow("stopped") << int(S::stopped)
                                 << "You sent this at " + time + ". Stopped before it finished. Some changes may already be in Linear."
                                 << "Do it again" << true;
        // The run has no error text, so the warning fills in "unknown error".
        QTest::newRow("failed, no error") << int(S::failed)
                                          << "This failed at " + time + ": unknown error. You can try again."
                                          << "Do it again" << true;
    }
    void connectorRepeatWarnings()
    {
        QFETCH(int, status);
        QFETCH(QString, warning);
        QFETCH(QString, start);
        QFETCH(bool, canStart);
        ActionRunner::shared().assign({run(QStringLiteral("r1"), ActionRun::Status(status))});
        // The notes carry blanks and a line break around them, and the earlier run must still be
        // recognised as the same content.
        ConnectorSheetModel sheet(linear(), {QStringLiteral("Decisions"), QStringLiteral("  Notes\n"), QStringLiteral("Sync")},
                                  nullptr);
        sheet.appear();
        QCOMPARE(sheet.warningText(), warning);
        QCOMPARE(sheet.startTitle(), start);
        QCOMPARE(sheet.canStart(), canStart);
        // Only a failed run marks the warning as a failure; the other warnings are cautions.
        QCOMPARE(sheet.warningFailed(), ActionRun::Status(status) == ActionRun::Status::failed);
    }

    void connectorInstructionAndLock()
    {
        ConnectorSheetModel sheet(linear(), {QStringLiteral("Decisions"), QStringLiteral("Notes"), QString()}, nullptr);
        // Without an earlier run the button reads "Do it", not "Do it again".
        QCOMPARE(sheet.startTitle(), QStringLiteral("Do it"));
        QVERIFY(!sheet.hasWarning());
        sheet.appear();
        // With no instruction passed in, appear() fills the field with the connector's default.
        QCOMPARE(sheet.instruction(), linear().defaultInstruction());
        QCOMPARE(sheet.contentCaption(), QStringLiteral("WHAT IT SENDS · DECISIONS"));
        QVERIFY(sheet.showsLock());
        // The lock goes away once the instruction asks for a deletion, whatever the case of the
        // letters.
        sheet.setInstruction(QStringLiteral("Please DELETE the old issue"));
        QVERIFY(!sheet.showsLock());
        // Blanks alone are no instruction, so the sheet cannot start; a single letter is enough.
        sheet.setInstruction(QStringLiteral("  \t"));
        QVERIFY(!sheet.canStart());
        sheet.setInstruction(QStringLiteral("x"));
        QVERIFY(sheet.canStart());
        sheet.appear();  // typed text is never replaced
        QCOMPARE(sheet.instruction(), QStringLiteral("x"));

        // The last field is a ready-made instruction, which appear() uses in place of the default.
        ConnectorSheetModel given(linear(), {QString(), QStringLiteral("Notes"), QString(), {}, {}, QStringLiteral("Do this")},
                                  nullptr);
        given.appear();
        QCOMPARE(given.instruction(), QStringLiteral("Do this"));
    }

    void connectorStartQueuesOnceAndCloses()
    {
        // The connector has to be in the shared list: starting a run for one that is not listed
        // queues nothing.
        Connectors::shared().assign({linear()});
        int closed = 0;
        ConnectorSheetModel sheet(linear(), {QStringLiteral("Decisions"), QStringLiteral("Notes"), QStringLiteral("Sync · Mar 4"),
                                             QStringLiteral("2025-03-04-0900-meeting"), {}, {}},
                                  [&] { ++closed; });
        sheet.setInstruction(QStringLiteral("Make one task per item"));
        sheet.start();
        // Closing and queuing are both done when start() returns, so neither needs a wait.
        QCOMPARE(closed, 1);
        const auto &runs = ActionRunner::shared().runs();
        QCOMPARE(runs.size(), 1);
        // A copy, as `runs` refers to the runner's live list and the wait below lets the event
        // loop run.
        const ActionRun first = runs.first();
        QCOMPARE(first.captureID, std::optional<QString>(QStringLiteral("2025-03-04-0900-meeting")));
        QCOMPARE(first.about, QStringLiteral("Sync · Mar 4"));
        // The run's file, named after its id, is written a little later, hence the wait.
        QTRY_VERIFY(QFile::exists(ActionRunner::folder() + '/' + first.id + ".json"));
        QVERIFY(home_->logLines().join('\n').contains("queued " + first.id + ": Make one task per item"));
    }

    // The offers come from the section's text alone. The search for "email" or "subject" ignores
    // case and bold marks, open items bring up reminders, and an event with a time brings up the
    // calendar.
    void barOffers_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("mail");
        QTest::addColumn<bool>("reminders");
        QTest::addColumn<bool>("calendar");
        QTest::newRow("email in the title") << "Follow-up EMAIL" << "Hi all" << true << false << false;
        QTest::newRow("bold subject in the body") << "Draft" << "**SUBJECT:** Hi" << true << false << false;
        QTest::newRow("action items") << "Next steps" << kItems << false << true << false;
        QTest::newRow("an event") << "Next meeting" << "**Event:** Sync\n**When:** 2025-03-05 10:00" << false << false << true;
        QTest::newRow("nothing to hand off") << "Summary" << "We talked." << false << false << false;
    }
    void barOffers()
    {
        QFETCH(QString, title);
        QFETCH(QString, body);
        ActionBarModel bar;
        bar.setSectionTitle(title);
        bar.setSectionBody(body);
        QTEST(bar.showsMail(), "mail");
        QTEST(bar.showsReminders(), "reminders");
        QTEST(bar.showsCalendar(), "calendar");
    }

    void barMailRecipientsAndFailure()
    {
        CaptureRecord record;
        record.folder = home_->root() + "/captures/2025-03-04-0900-meeting";
        record.meta.title = QStringLiteral("Weekly sync");
        record.meta.startedAt = at(9, 0);
        // Of these two only the first is an address, so the name must not show up among the
        // recipients.
        record.meta.attendees = QStringList{QStringLiteral("bob@x.io"), QStringLiteral("Nobody Known")};
        ActionBarModel bar;
        // A short flash, so that the wait for it to clear stays short.
        bar.flashMs = 50;
        bar.setRecord(record);
        bar.setSectionTitle(QStringLiteral("Email"));
        bar.setSectionBody(QStringLiteral("Subject: Thanks\nHi Bob"));
        QCOMPARE(bar.mailRecipients(), QStringList{QStringLiteral("bob@x.io")});
        // The separate list of addresses replaces those found among the attendees instead of
        // adding to them. The record is handed over again because the bar has to be told of the
        // change.
        record.meta.attendeeEmails = QStringList{QStringLiteral("ann@x.io")};
        bar.setRecord(record);
        QCOMPARE(bar.mailRecipients(), QStringList{QStringLiteral("ann@x.io")});

        bar.openMail();
        // The flash is there as soon as openMail() returns; the wait further down is for its timer
        // to clear it.
        QCOMPARE(bar.flash(), QStringLiteral("Draft opened in your mail app"));
        QVERIFY(desktop_->opened.first().toString().startsWith(QStringLiteral("mailto:ann@x.io")));
        QTRY_COMPARE(bar.flash(), QString());

        // A draft the desktop did not take is not reported as opened.
        desktop_->opens = false;
        bar.openMail();
        QVERIFY(bar.flashFailed());
        QVERIFY(bar.flash() != QStringLiteral("Draft opened in your mail app"));
    }

    void barSheetsReportBack()
    {
        CaptureRecord record;
        record.folder = home_->root() + "/captures/2025-03-04-0900-meeting";
        record.meta.title = QStringLiteral("Weekly sync");
        record.meta.startedAt = at(9, 0);
        record.meta.attendeeEmails = QStringList{QStringLiteral("ann@x.io")};
        ActionBarModel bar;
        bar.setRecord(record);
        bar.setSectionTitle(QStringLiteral("Next steps"));
        // One section with both open items and an event, so reminders and calendar can be opened
        // from the same bar. "With: Ann" names somebody without an address on purpose.
        bar.setSectionBody(kItems + QStringLiteral("\n**Event:** Sync\n**When:** 2025-03-05 10:00\n**With:** Ann"));

        bar.addToReminders();
        QCOMPARE(bar.sheetKind(), QStringLiteral("reminders"));
        auto *reminders = qobject_cast<RemindersSheetModel *>(bar.sheet());
        QVERIFY(reminders);
        // Cancelling closes the sheet without a flash.
        reminders->cancel();
        QCOMPARE(bar.sheetKind(), QString());
        QCOMPARE(bar.flash(), QString());

        bar.addToReminders();
        // The sheet is asked for again: the bar opened a new one, and the earlier pointer belongs
        // to the cancelled sheet.
        qobject_cast<RemindersSheetModel *>(bar.sheet())->add();
        // Two, because Ann's item starts unticked. The sheet is then already closed, without
        // another call.
        QTRY_COMPARE(bar.flash(), QStringLiteral("Added 2 to Reminders"));
        QCOMPARE(bar.sheetKind(), QString());
        // Only the beginning is compared; what follows the comma is left open.
        QVERIFY(reminders_->added.first().description.startsWith(QStringLiteral("From Corvalint Bar: Weekly sync, ")));

        // An event without addresses takes the capture's attendee addresses.
        bar.addToCalendar();
        auto *calendar = qobject_cast<CalendarSheetModel *>(bar.sheet());
        QVERIFY(calendar);
        QCOMPARE(calendar->draft().with, QStringList{QStringLiteral("ann@x.io")});
        calendar->add();
        QTRY_COMPARE(bar.flash(), QStringLiteral("Added to Calendar"));
        QCOMPARE(calendar_->saved.first().notes, QStringLiteral("With: ann@x.io\nBooked by Corvalint Bar after: Weekly sync"));

        Connectors::shared().assign({linear()});
        // The kind carries the connector's id, which tells sheets for different apps apart.
        bar.sendTo(QStringLiteral("linear"));
        QCOMPARE(bar.sheetKind(), QStringLiteral("connector-linear"));
        qobject_cast<ConnectorSheetModel *>(bar.sheet())->cancel();
        QCOMPARE(bar.sheetKind(), QString());
    }

    void barSendToMenu()
    {
        ActionBarModel bar;
        Connectors::shared().assign({});
        QCOMPARE(bar.menuNotes(), (QStringList{QStringLiteral("No apps connected"),
                                               QStringLiteral("Add one in Claude: Settings → Connectors")}));
        // An app that still needs a login is listed with a hint but cannot be chosen.
        Connector notion = linear(Connector::Status::needsLogin);
        notion.id = QStringLiteral("notion");
        notion.app = QStringLiteral("Notion");
        notion.featured = false;
        // Still marked as featured, yet it shows up in neither list: a failed connector is left
        // out of the menu.
        Connector failed = linear(Connector::Status::failed);
        failed.id = QStringLiteral("broken");
        Connectors::shared().assign({linear(), notion, failed});
        QVERIFY(bar.menuNotes().isEmpty());
        QCOMPARE(bar.featured().size(), 1);
        const QVariantMap other = bar.others().value(0).toMap();
        QCOMPARE(bar.others().size(), 1);
        QCOMPARE(other.value("title").toString(), QStringLiteral("Notion (log in first)"));
        QVERIFY(!other.value("enabled").toBool());
        // Calling sendTo() directly does not get past the disabled entry either: no sheet opens.
        bar.sendTo(QStringLiteral("notion"));
        QCOMPARE(bar.sheetKind(), QString());
    }

    // Each show() starts its own timer with the flashMs of that moment, and a later call does not
    // stop an earlier timer.
    void barFlashClearsAfterItself()
    {
        ActionBarModel bar;
        bar.flashMs = 200;
        bar.show(QStringLiteral("first"));
        // Ten minutes, far beyond the 5 seconds waited below, so only the first call's 200 ms
        // timer can have cleared "second".
        bar.flashMs = 600000;
        bar.show(QStringLiteral("second"));
        // The first call's timer clears whatever shows by then.
        QTRY_COMPARE_WITH_TIMEOUT(bar.flash(), QString(), 5000);
    }

private:
    std::unique_ptr<TestSupport::TempHome> home_;
    // The three in-memory places are shared with the code under test: a test sets their answers
    // here and reads back what was saved, added or opened.
    std::shared_ptr<MemoryCalendar> calendar_;
    std::shared_ptr<MemoryReminders::State> reminders_;
    std::shared_ptr<RecordingDesktop> desktop_;
};

// Supplies main() with the application object and event loop that the QTRY waits and timers need.
// The moc output after it belongs to the Q_OBJECT class in this .cpp.
QTEST_MAIN(ActionSheetsTest)
#include "test_action_sheets.moc"
