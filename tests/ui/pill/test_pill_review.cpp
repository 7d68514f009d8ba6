// The pill's answer page and the review of an answer's action, as models:
// the header per target, the line rewrites, the review's rows, notes and
// verbs, and what its button does against real places: reminders and events
// written to a vdir folder and read back, mail through a recording desktop,
// and a work-app request through the fake Claude Code.
#include "../../agents/fake_agent.h"
#include "action_fakes.h"
#include "ical_files.h"
#include "review_rows.h"
#include "testsupport.h"

#include "agents/action_runner.h"
#include "agents/connectors.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/text_utils.h"
#include "platform/vdir_calendar.h"
#include "platform/vdir_reminders.h"
#include "ui/pill/answer_page.h"
#include "ui/kit/app_icons.h"
#include "ui/pill/pill_view_model.h"
#include "ui/pill/pill_review_model.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QThread>
#include <QtTest>

using namespace ActionFakes;

namespace {

// Connected unless told otherwise. The app's name is what an answer's action is matched against,
// and the icon is the symbol that header() expects back.
Connector connector(const QString &app, Connector::Status status = Connector::Status::connected)
{
    Connector c;
    c.id = "claude.ai " + app;
    c.app = app;
    c.icon = "square.stack.3d.up";
    c.status = status;
    return c;
}

// The question and the thread are fixed, so the pill's key and the recorded calls are known in
// advance: "answer-t1-What next?" or "openThread t1". An action of nullopt makes a plain answer
// with nothing to carry out.
AskAnswer answer(const std::optional<QString> &action, const QString &text, const QList<AskSource> &sources = {})
{
    return AskAnswer{"What next?", text, sources, "t1", action};
}

// Flattens the review's fields to strings such as "List=Corvalint Bar", "note:…" and "text:…", so
// a whole card can be compared as one list.
QStringList shown(const PillReviewModel &review)
{
    return TestSupport::reviewRows(review.fields());
}

// What the review asked of the app.
struct App
{
    // Calls are kept in the order they came, so comparing the list checks the sequence as well as
    // the content.
    QStringList calls;
    // The lambdas hold this, so an App must stay where it was made, and the pill must not run an
    // action once it is gone.
    explicit App(PillViewModel &pill)
    {
        auto &a = pill.actions;
        a.commandDone = [this](const AskAnswer &answer) { calls << "commandDone " + answer.question; };
        a.commandStarted = [this](const QString &app) { calls << "commandStarted " + app; };
        // Gives "message 4 …" or "message error 10 …", the number being the seconds shown. The
        // text is filled in last, so a percent sign in it can't be taken for a marker.
        a.showMessage = [this](const QString &text, bool isError, double seconds) {
            calls << QString("message%1 %2 %3").arg(isError ? " error" : "").arg(seconds).arg(text);
        };
        a.resignKey = [this] { calls << "resignKey"; };
        a.dismissPill = [this] { calls << "dismissPill"; };
        a.closeAsk = [this] { calls << "closeAsk"; };
        a.openSource = [this](const SidebarItem &item) { calls << "openSource " + item.id; };
        a.makeContent = [this](const AskAnswer &answer) { calls << "makeContent " + answer.thread; };
        a.openThread = [this](const QString &thread) { calls << "openThread " + thread; };
    }
};

// A vdir tree in the test's home with one calendar (an event of long ago in
// it) and, sorting first, a list of to-dos that another program keeps; used
// for reading and writing events and for the reminders list.
struct Calendars
{
    // Public because tests read the files below it and also break the tree on purpose.
    QString root;
    // Needs a TempHome made earlier in the test, since the tree goes wherever the home path points
    // at this moment.
    Calendars()
    {
        root = QDir::homePath() + "/.calendars";
        QDir().mkpath(root + "/personal");
        // This file gives the folder its shown name, which is why the review's card says
        // "Personal".
        TestSupport::writeFile(root + "/personal/displayname", "Personal");
        // iCalendar lines end in CRLF. The event lies in 2001, so it can't clash with the 2030
        // event of kEvent, yet it marks this folder as one that holds events.
        TestSupport::writeFile(root + "/personal/old.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\n"
                                                           "BEGIN:VEVENT\r\nUID:old\r\nSUMMARY:Old\r\n"
                                                           "DTSTART:20010101T100000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        // "chores" sorts before "personal" and holds only a to-do, so code that simply took the
        // first folder would put events here.
        QDir().mkpath(root + "/chores");
        TestSupport::writeFile(root + "/chores/displayname", "Chores");
        TestSupport::writeFile(root + "/chores/wash.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\n"
                                                         "BEGIN:VTODO\r\nUID:wash\r\nSUMMARY:Wash up\r\n"
                                                         "END:VTODO\r\nEND:VCALENDAR\r\n");
        // One object both reads and stores events, so what a review writes and what the next one
        // checks against is the same tree.
        auto calendar = std::make_shared<VdirCalendar>(root);
        CalendarExport::setSource(calendar);
        CalendarExport::setEventStore(calendar);
        // The factory copies the path and doesn't hold this, so a store made from it doesn't
        // depend on this object.
        RemindersExport::setStore([r = root] { return std::make_unique<VdirReminders>(r); });
    }
    // The three hooks are shared by the process. Undoing them in the destructor also covers a test
    // that returns early on a failed check, and it happens before the TempHome declared earlier
    // goes away.
    ~Calendars()
    {
        CalendarExport::setSource(nullptr);
        CalendarExport::setEventStore(nullptr);
        RemindersExport::setStore(nullptr);
    }
    // Reads the .ics files themselves, not the models' own account of them. The result is sorted,
    // since file order is no part of what is tested: one, two, three come back as one, three, two.
    QStringList summaries(const QString &folder, icalcomponent_kind kind) const
    {
        QStringList out;
        // The summary points into the component, so it is copied into a QString while the callback
        // still has it.
        TestSupport::forEachIcalComponent(root + "/" + folder, kind, [&out](const QString &, icalcomponent *c) {
            out << QString::fromUtf8(icalcomponent_get_summary(c));
        });
        out.sort();
        return out;
    }
};

// A review of an answer on the pill.
std::unique_ptr<PillReviewModel> reviewOn(PillViewModel &pill, const QString &action, const QString &text)
{
    // On the heap because a QObject can't be copied or moved. The model is given a plain pointer
    // to the pill, so the pill has to outlive it. appear() is left to the caller.
    auto model = std::make_unique<PillReviewModel>();
    model->setPill(&pill);
    model->setAnswer(answer(action, text));
    return model;
}

// Presses the button and waits for the export to end.
bool performed(PillReviewModel &review)
{
    // True means only that the phase left working within 5 s, be it for done or for failed, so
    // callers check the phase or its text next. The wait turns the event loop, through which the
    // export's end can arrive.
    review.perform();
    return QTest::qWaitFor([&] { return review.phase() != PillReviewModel::Phase::working; }, 5000);
}

// Runs from 10:00 to 10:45 on a Tuesday, after a line of plain prose. One attendee has a name and
// an address, the other an address alone; the rows and the mail draft treat the two differently.
const QString kEvent = "Booked.\n**Event:** Sync\n**When:** 2030-03-05 10:00\n**Length:** 45\n"
                       "**With:** Ann Lee <ann@x.io>, <cy@x.io>";

} // namespace

// The tests share process-wide objects: the connectors, the icon caches, the URL opener and the
// action runner. init() sets up the first two before each test, cleanup() resets the opener, and a
// test that uses the runner empties it itself.
class PillReviewTest : public QObject
{
    Q_OBJECT
private slots:
    // The expected texts hold English day and month names and a 12-hour clock, and the events are
    // in local time, so both are fixed once for all tests.
    void initTestCase() { TestSupport::useTimeZoneAndEnglish("Europe/Berlin"); }
    // Each test has its own home and desktop, so icons looked up under an earlier one must be
    // forgotten. assign() sets the same four apps each time; Notion alone still needs a login.
    void init()
    {
        AppIcons::clearCaches();
        Connectors::shared().assign({connector("Linear"), connector("Asana"), connector("Acme CRM"),
                                     connector("Notion", Connector::Status::needsLogin)});
    }
    void cleanup() { UrlOpener::install(nullptr); }

    // --- The answer page -----------------------------------------------------------

    void header_data()
    {
        // The column is a plain string, so "-" stands for an answer without an action and becomes
        // nullopt in header().
        QTest::addColumn<QString>("action");  // "-": none
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("icon");
        QTest::newRow("no action") << "-" << "questionmark.bubble" << "Ask" << false;
        // A word that is neither a built-in target nor a connector is still shown, in title case,
        // but with a warning symbol and no app icon.
        QTest::newRow("unknown word") << "notes app" << "exclamationmark.triangle" << "Notes App" << false;
        QTest::newRow("reminders") << "reminders" << "checklist" << "Reminders" << true;
        // Mail and calendar normally depend on the desktop's app. With no handler the header keeps
        // a general title and still has an icon. "email" and "ical" are other words for the same
        // two targets.
        QTest::newRow("mail, no handler") << "email" << "envelope" << "Email" << true;
        QTest::newRow("calendar, no handler") << "ical" << "calendar" << "Calendar" << true;
        // The lower-case word finds the connector "Linear"; the title and the symbol then come
        // from the connector, not from the answer.
        QTest::newRow("connector") << "linear" << "square.stack.3d.up" << "Linear" << true;
    }
    void header()
    {
        QFETCH(QString, action);
        TestSupport::TempHome home;
        // Has no handlers set, which the two "no handler" rows rely on.
        UrlOpener::install(std::make_shared<RecordingDesktop>());
        PillAnswerModel page;
        page.setAnswer(answer(action == "-" ? std::nullopt : std::optional(action), "Text"));
        // QTEST compares with the table column named by its second argument.
        QTEST(page.symbol(), "symbol");
        QTEST(page.title(), "title");
        QTEST(!page.icon().isEmpty(), "icon");
    }

    void rewrites_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // The checkbox has to be recognised before the plain dash, or this line would become a
        // bullet followed by "[ ] Send the deck".
        QTest::newRow("checklist") << "- [ ] Send the deck" << "☐  Send the deck";
        // A rewritten line loses its indentation and its trailing blanks.
        QTest::newRow("indented checklist") << "   - [ ] Send it  " << "☐  Send it";
        // Both bullet characters give the same sign, and a tab counts as indentation, so nested
        // bullets end up flat.
        QTest::newRow("bullets") << "- one\n* two\n\t- three" << "•  one\n•  two\n•  three";
        // The dash must be followed by a blank. Without one the line is ordinary text and stays as
        // written.
        QTest::newRow("dash without a blank") << "-no\n--also no" << "-no\n--also no";
        // Lines that match no rule keep their leading blanks; only checklist and bullet lines are
        // trimmed.
        QTest::newRow("numbered and indented lines stay") << "1. First\n   plain" << "1. First\n   plain";
    }
    void rewrites()
    {
        QFETCH(QString, text);
        QTEST(AnswerPage::rewritten(text), "shown");
    }

    // Inline markdown is styled, model text is escaped, and only web and
    // mail links are live; malformed markdown keeps its rewrites.
    void attributed()
    {
        const QString rich = AnswerPage::attributed("- **Ship** it <b>now</b>\n[site](https://x.io) [run](file:///etc)");
        // HTML folds repeated blanks into one, so the second blank after the bullet has to become
        // a non-breaking one. The model's own <b> is escaped while the tag made from ** is not, so
        // escaping must come before styling. The line break turns into <br>.
        QVERIFY2(rich.startsWith("• &nbsp;<b>Ship</b> it &lt;b&gt;now&lt;/b&gt;<br>"), qPrintable(rich));
        QVERIFY(rich.contains("<a href=\"https://x.io\">site</a>"));
        // The target of a file link must not reach the output at all, not even as text.
        QVERIFY(!rich.contains("file:"));
        // The ** is never closed, so it stays as typed, and the checkbox is still rewritten.
        QVERIFY(AnswerPage::attributed("- [ ] **open").startsWith("☐ &nbsp;**open"));
    }

    void icons()
    {
        using K = SidebarItem::Kind;
        // A single company and the list of companies share one symbol, while a person and the list
        // of people have two different ones.
        const QList<std::pair<K, QString>> table{
            {K::capture, "doc.text"}, {K::person, "person"}, {K::project, "folder"}, {K::company, "building.2"},
            {K::today, "sun.max"}, {K::ask, "questionmark.bubble"}, {K::promises, "checklist"},
            {K::ideas, "lightbulb"}, {K::engines, "slash.circle"}, {K::people, "person.2"},
            {K::companies, "building.2"}};
        for (const auto &[kind, symbol] : table)
            QCOMPARE(AnswerPage::icon(kind), symbol);
    }

    // The text block, sources and buttons of a plain answer; Copy puts the
    // raw text on the clipboard.
    void body()
    {
        TestSupport::TempHome home;
        PillViewModel pill;
        App app(pill);
        PillAnswerModel page;
        page.setPill(&pill);
        const QString raw = "- [ ] Call Ana\n* *soon*";
        page.setAnswer(answer(std::nullopt, raw,
                              {{"Ana", SidebarItem::person("ana")}, {"Weekly", SidebarItem::capture("c1")}}));
        // An answer without an action but with text can be made into content; the empty answer at
        // the end of this test can't, though it has sources.
        QVERIFY(page.showsMakeContent());
        QCOMPARE(page.sources().size(), 2);
        QVERIFY(!page.copied());
        page.copy();
        // The clipboard gets the markdown as it was received, not the rewritten lines with their
        // signs.
        QCOMPARE(QGuiApplication::clipboard()->text(), raw);
        QVERIFY(page.copied());
        // The index counts from 0 into sources(), so 1 is "Weekly" and opens capture c1.
        page.openSource(1);
        page.makeContent();
        page.followUp();
        // The order is fixed as well: closeAsk comes after openSource and before makeContent, and
        // openThread ends the list without a second closeAsk.
        QCOMPARE(app.calls, (QStringList{"openSource c1", "closeAsk", "makeContent t1", "openThread t1"}));

        page.setAnswer(answer(std::nullopt, "", {{"Ana", SidebarItem::person("ana")}, {"Acme", SidebarItem::company("acme.com")}}));
        QCOMPARE(page.text(), QString());
        QVERIFY(!page.showsMakeContent());
    }

    // The page and the review follow the pill's answer, also a new one under
    // the same question; once the pill moves on, each keeps the answer it
    // showed while it fades out.
    void followsTheAnswer()
    {
        TestSupport::TempHome home;
        PillViewModel pill;
        PillAnswerModel page;
        PillReviewModel review;
        // Set before the models are attached, so setPill() itself must take over the answer
        // already on the pill and not wait for the next change.
        pill.setContent(PillMode::answerMode(answer(std::nullopt, "First.")));
        page.setPill(&pill);
        review.setPill(&pill);
        QCOMPARE(page.answer().text, QString("First."));

        // Created after the first answer, so it counts only what the second one causes.
        QSignalSpy pageChanged(&page, &PillAnswerModel::changed);
        pill.setContent(PillMode::answerMode(answer(QString("reminders"), "- [ ] Send the deck")));
        // The key is made of the thread and the question, so a new text leaves it the same.
        // Whoever watches only the key would miss the new answer; the model has to signal the
        // change itself.
        QCOMPARE(pill.key(), QString("answer-t1-What next?"));  // the same page
        QVERIFY(!pageChanged.isEmpty());
        QCOMPARE(page.answer().text, QString("- [ ] Send the deck"));
        QCOMPARE(page.title(), QString("Reminders"));
        QCOMPARE(review.answer().action, std::optional<QString>("reminders"));

        // A message carries no answer. The models must ignore it, or the page would go blank while
        // it is still fading.
        pill.setContent(PillMode::message("Saved.", false));
        QCOMPARE(page.answer().text, QString("- [ ] Send the deck"));
        QCOMPARE(review.answer().action, std::optional<QString>("reminders"));
    }

    // --- The review ------------------------------------------------------------------

    void rows_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("verb");
        QTest::addColumn<bool>("canDo");
        QString five;
        for (int i = 1; i <= 5; ++i)
            five += QString("- [ ] task %1\n").arg(i);
        // At most four reminders get a row, followed by the list they go to, while the verb counts
        // all five.
        QTest::newRow("five items") << "reminders" << five
                                    << QStringList{"Reminder 1=task 1", "Reminder 2=task 2", "Reminder 3=task 3",
                                                   "Reminder 4=task 4", "List=Corvalint Bar"}
                                    << "Add 5 reminders" << true;
        // Ann's task is not the user's, so it is left out. "Me:" is taken off the other one and
        // the due date moves behind the text as a weekday and day. With one reminder left, the row
        // has no number and the verb no count.
        QTest::newRow("one item, due") << "remind me" << "- [ ] Ann: book\n- [ ] Me: pay (due 2030-03-08)"
                                       << QStringList{"Reminder=pay · Friday, Mar 8", "List=Corvalint Bar"}
                                       << "Add reminder" << true;
        // With no task found a single note replaces the rows. The verb stays but can't be used.
        QTest::newRow("no task") << "reminders" << "Nothing to do."
                                 << QStringList{"note:Corvalint Bar couldn't find a task in that. Ask again with what to do."}
                                 << "Add reminder" << false;
        // Neither a recipient nor a subject is required: their rows say what is left open, and the
        // draft can still be opened.
        QTest::newRow("mail, no recipients, no subject") << "mail" << "Hi team,\nShipping Friday."
                                                         << QStringList{"To=Add in your mail app", "Subject=No subject",
                                                                        "text:Hi team,\nShipping Friday."}
                                                         << "Open draft" << true;
        // "soon" is no date, and an event can't be added without one, so the title that was read
        // is not shown either.
        QTest::newRow("calendar, unreadable") << "calendar" << "**Event:** Sync\n**When:** soon"
                                              << QStringList{"note:Corvalint Bar couldn't read a time. Ask again with a day."}
                                              << "Add event" << false;
        // The model's "ACTION:" line is part of the text here and is shown with it. Asana has a
        // verb of its own, unlike the app in the next row, which gets "Send to" and its name.
        QTest::newRow("asana") << "asana" << "Make a task\nACTION: asana"
                               << QStringList{"App=Asana · through your Claude connector", "text:Make a task\nACTION: asana"}
                               << "Create task" << true;
        QTest::newRow("app not in the table") << "acme crm" << "Log it"
                                              << QStringList{"App=Acme CRM · through your Claude connector", "text:Log it"}
                                              << "Send to Acme CRM" << true;
        // The connector is known but not logged in, so the review shows the request and its verb,
        // yet the button can't be used.
        QTest::newRow("needs login") << "notion" << "Page"
                                     << QStringList{"App=Notion · log in to Notion in Claude Code first!", "text:Page"}
                                     << "Create page" << false;
        // Without a connector there is no target, and so neither a verb nor a button.
        QTest::newRow("unknown word") << "notes" << "Keep it"
                                      << QStringList{"note:Notes isn't connected. Add it in Claude: Settings → Connectors, then ask again."}
                                      << "" << false;
    }
    void rows()
    {
        QFETCH(QString, action);
        QFETCH(QString, text);
        TestSupport::TempHome home;
        PillReviewModel review;
        review.setAnswer(answer(action, text));
        // Called after the answer is set, as when the card comes on screen; calendarRows() shows
        // that it is also what looks at the calendar again.
        review.appear();
        QTEST(shown(review), "rows");
        QTEST(review.verb(), "verb");
        QTEST(review.canDo(), "canDo");
        // The button depends only on there being a target. A target that can't act at present,
        // such as one that needs a login, still has its button, and canDo() tells whether it
        // works.
        QCOMPARE(review.showsButton(), review.target().has_value());
    }

    // The event's rows: attendees without their addresses (an address alone
    // stays), the time zone, and only the first of two clashes.
    void calendarRows()
    {
        TestSupport::TempHome home;
        // The two events overlap the new one, 10:00 to 10:45, at either end: Standup until 10:15
        // and Review from 10:30.
        auto calendar = MemoryCalendar::install();
        calendar->list << CalendarEvent{QDateTime(QDate(2030, 3, 5), QTime(9, 30)), QDateTime(QDate(2030, 3, 5), QTime(10, 15)), "Standup"}
                       << CalendarEvent{QDateTime(QDate(2030, 3, 5), QTime(10, 30)), QDateTime(QDate(2030, 3, 5), QTime(11, 0)), "Review"};
        PillReviewModel review;
        review.setAnswer(answer("calendar", kEvent));
        review.appear();
        // conflicts() keeps both clashes; it is the Calendar row below that names just the first.
        QCOMPARE(review.conflicts(), (QStringList{"Standup", "Review"}));
        const QStringList rows = shown(review);
        QCOMPARE(rows.at(0), QString("Title=Sync"));
        // Only the start is compared, because the time zone that follows is not spelled out here;
        // the message shows the whole row on failure.
        QVERIFY2(rows.at(1).startsWith("When=Tue, Mar 5 · 10:00 AM · 45 min · "), qPrintable(rows.at(1)));
        QCOMPARE(rows.at(2), QString("With=Ann Lee, <cy@x.io>"));
        QCOMPARE(rows.at(3), QString("Calendar=Work · clashes with Standup!"));
        calendar->list.clear();
        // The rows reflect the calendar as it was at the last appear(), so each change to it here
        // needs another call.
        review.appear();
        QCOMPARE(shown(review).at(3), QString("Calendar=Work · no conflicts"));
        // Having no calendar is no obstacle: the row says so and still reports on conflicts.
        calendar->hasCalendar = false;
        review.appear();
        QCOMPARE(shown(review).at(3), QString("Calendar=No calendar yet · no conflicts"));
        MemoryCalendar::uninstall();
    }

    // Recipients are the cited people's addresses, in order, repeats kept.
    void recipients()
    {
        TestSupport::TempHome home;
        ContextLibrary &library = ContextLibrary::shared();
        library.bootstrap();
        CaptureRecord call = library.createCapture(CaptureKind::meeting, "Call", {"mic"}, QDateTime::currentDateTime());
        // The addresses come from this capture, so it has to be saved with them before the review
        // looks people up in the library.
        call.meta.attendeeEmails = QStringList{"ann@x.io", "bob@x.io"};
        QVERIFY(library.save(call));
        PillReviewModel review;
        review.setAnswer(answer("mail", "**Subject:** Plan\nHi", {{"Bob Ray", SidebarItem::person("bob-ray")},
                                                                 {"Call", SidebarItem::capture(call.id())},
                                                                 {"Zed", SidebarItem::person("zed")},
                                                                 {"Ann Lee", SidebarItem::person("ann-lee")},
                                                                 {"Bob", SidebarItem::person("bob")}}));
        // Five sources give three addresses. The capture is not a person and Zed has no known
        // address, so both are skipped without leaving a gap; "bob-ray" and "bob" lead to the same
        // address, which is listed twice.
        QCOMPARE(review.recipients(), (QStringList{"bob@x.io", "ann@x.io", "bob@x.io"}));
        QCOMPARE(shown(review).mid(0, 2), (QStringList{"To=bob@x.io, ann@x.io, bob@x.io", "Subject=Plan"}));
    }

    // Reminders written to the vdir list and read back; "Open" only where the
    // desktop has a calendar app; a failing export turns into "Try again".
    void remindersPerform()
    {
        TestSupport::TempHome home;
        Calendars calendars;
        // Has no handlers, so no calendar app is offered once the reminders are added.
        auto desktop = std::make_shared<RecordingDesktop>();
        UrlOpener::install(desktop);
        PillViewModel pill;
        App app(pill);
        const auto review = reviewOn(pill, "reminders", "- [ ] one\n- [ ] two\n- [ ] three");
        QCOMPARE(review->verb(), QString("Add 3 reminders"));
        QVERIFY(performed(*review));
        QCOMPARE(review->phase(), PillReviewModel::Phase::done);
        QCOMPARE(review->phaseText(), QString("Added 3 to Reminders"));
        // The constructor made no such folder: the export creates it for its own list and leaves
        // "chores" alone.
        QCOMPARE(calendars.summaries("corvalint-bar", ICAL_VTODO_COMPONENT), (QStringList{"one", "three", "two"}));
        // Three reminders still count as one finished command.
        QCOMPARE(app.calls, QStringList{"commandDone What next?"});
        QVERIFY(!review->showsButton());
        QVERIFY(review->doneActions().isEmpty());  // no calendar app to open

        // One reminder; the root turned into a file makes the next one fail.
        const auto one = reviewOn(pill, "reminders", "- [ ] four");
        QVERIFY(performed(*one));
        QCOMPARE(one->phaseText(), QString("Added to Reminders"));
        // With a plain file where the root folder was, no list folder can be made below it, so the
        // export has to fail.
        QDir(calendars.root).removeRecursively();
        QVERIFY(TestSupport::writeFile(calendars.root, "not a folder"));
        const auto failing = reviewOn(pill, "reminders", "- [ ] five");
        QVERIFY(performed(*failing));
        QCOMPARE(failing->phase(), PillReviewModel::Phase::failed);
        QVERIFY2(failing->phaseText().startsWith("Corvalint Bar can't use Reminders."), qPrintable(failing->phaseText()));
        // The failed review keeps its button, and the verb changes so that the same model can be
        // used again.
        QCOMPARE(failing->verb(), QString("Try again"));
        QVERIFY(failing->showsButton());
        // With the folder back in place, perform() on the failed review starts over and ends like
        // any first attempt.
        QVERIFY(QFile::remove(calendars.root));
        QDir().mkpath(calendars.root);
        QVERIFY(performed(*failing));
        QCOMPARE(failing->phaseText(), QString("Added to Reminders"));
    }

    // An event written to the calendar folder and read back, "Already there"
    // the second time, then "Email them" and "Open".
    void calendarPerform()
    {
        TestSupport::TempHome home;
        Calendars calendars;
        auto desktop = std::make_shared<RecordingDesktop>();
        // Says which app opens calendar files, but only by the id of its desktop entry. The entry
        // itself is written below, in the applications folder of the temporary home.
        desktop->handlers["text/calendar"] = "org.example.Planner.desktop";
        desktop->handlers["x-scheme-handler/mailto"] = "mailer.desktop";
        UrlOpener::install(desktop);
        const QString apps = QDir::homePath() + "/.local/share/applications";
        // The quotes in Exec keep "day one" a single argument, and %U stands for URLs. None is
        // passed, so it must vanish from the command checked near the end of the test.
        QVERIFY(TestSupport::writeFile(apps + "/org.example.Planner.desktop",
                                       "[Desktop Entry]\nType=Application\nName=Planner\nExec=planner --view \"day one\" %U\n"));
        PillViewModel pill;
        App app(pill);
        const auto review = reviewOn(pill, "calendar", kEvent);
        review->appear();
        // The card names the calendar the event goes to, never the to-do
        // list that sorts before it.
        QCOMPARE(shown(*review).at(3), QString("Calendar=Personal · no conflicts"));
        QVERIFY(performed(*review));
        QCOMPARE(review->phaseText(), QString("Added to Calendar"));
        QCOMPARE(calendars.summaries("personal", ICAL_VEVENT_COMPONENT), (QStringList{"Old", "Sync"}));
        // The other program's list must stay as it was: no event in it and no new file beside its
        // own two.
        QCOMPARE(calendars.summaries("chores", ICAL_VEVENT_COMPONENT), QStringList{});
        QCOMPARE(QDir(calendars.root + "/chores").entryList(QDir::Files), (QStringList{"displayname", "wash.ics"}));

        // A second review of the same answer ends without an error but must find the event already
        // there, so the calendar still holds just Old and Sync.
        const auto again = reviewOn(pill, "calendar", kEvent);
        QVERIFY(performed(*again));
        QCOMPARE(again->phaseText(), QString("Already there"));
        QCOMPARE(calendars.summaries("personal", ICAL_VEVENT_COMPONENT), (QStringList{"Old", "Sync"}));

        // Whether "Open" is offered is redrawn from the installed apps as
        // their look on its worker found them: nothing is read here.
        const auto mainReads = std::make_shared<QStringList>();
        // The observer may be called on any reading thread. Recording only on the main thread
        // means the list needs no lock. The lambda shares ownership of it, so it stays valid even
        // if a failed check returns before the observer is removed.
        TextUtils::setReadObserver([mainReads, main = QThread::currentThread()](const QString &path) {
            if (QThread::currentThread() == main)
                *mainReads << path;
        });
        // Asks for the actions afresh on each call, so the polling below can see them change.
        const auto ids = [&] {
            QStringList found;
            for (const QVariant &v : again->doneActions())
                found << v.toMap().value("id").toString();
            return found;
        };
        // "open" can appear later than "email", since the installed apps are looked up on a
        // worker; hence the polling.
        QTRY_COMPARE(ids(), (QStringList{"email", "open"}));
        TextUtils::setReadObserver({});
        // Other files may be read on the main thread; only reads of desktop entries would mean
        // that the app lookup happened there.
        QVERIFY2(mainReads->filter(".desktop").isEmpty(), qPrintable(mainReads->join(", ")));
        app.calls.clear();
        again->doneAction("email");
        again->doneAction("open");
        QCOMPARE(desktop->opened.size(), 1);
        // The draft goes to both attendees by bare address, without Ann's name. Opening the
        // calendar app is not a URL but a command, so opened holds just this one entry.
        QVERIFY(desktop->opened.first().toString().startsWith("mailto:ann@x.io,cy@x.io?"));
        QCOMPARE(desktop->launched, (QList<QStringList>{{"planner", "--view", "day one"}}));
        // Each of the two actions takes the pill away.
        QCOMPARE(app.calls, (QStringList{"dismissPill", "dismissPill"}));
    }

    // Mail: the message only after the desktop took the draft; otherwise an
    // error that no mail app could open it. The same for "Email them".
    void mail()
    {
        TestSupport::TempHome home;
        auto desktop = std::make_shared<RecordingDesktop>();
        UrlOpener::install(desktop);
        PillViewModel pill;
        App app(pill);
        const auto review = reviewOn(pill, "mail", "**Subject:** Plan\nHi all");
        // Called without performed(): the draft is handed over within the call, so the results can
        // be checked at once.
        review->perform();
        QCOMPARE(desktop->opened.size(), 1);
        // An open draft has not been sent, so the review goes back to ready and not to done, and
        // the same button can be pressed again.
        QCOMPARE(review->phase(), PillReviewModel::Phase::ready);
        // The pill gives up the keyboard before it shows the message.
        QCOMPARE(app.calls, (QStringList{"resignKey", "message 4 Draft open in your mail app. Press Send there."}));

        app.calls.clear();
        // The desktop now refuses each URL. The pill must then keep the keyboard, so there is no
        // resignKey, and the error stays for 10 s instead of 4.
        desktop->opens = false;
        review->perform();
        QCOMPARE(app.calls, QStringList{"message error 10 " + PillReviewModel::noMailApp});

        app.calls.clear();
        // Lets the event be added without a folder on disk, so that only the mail step after it
        // can fail.
        MemoryCalendar::install();
        const auto event = reviewOn(pill, "calendar", kEvent);
        QVERIFY(performed(*event));
        // Drops what adding the event recorded; only the calls of "email" are of interest.
        app.calls.clear();
        event->doneAction("email");
        // When no mail app takes the draft, the pill is not dismissed, since the error has to be
        // shown on it.
        QCOMPARE(app.calls, QStringList{"message error 10 " + PillReviewModel::noMailApp});
        MemoryCalendar::uninstall();
    }

    // A work-app request is queued once through the fake Claude Code; the
    // same request while it runs adds none, and the pill says the app works
    // on it both times.
    void connectorRequest()
    {
        FakeAgentSupport::FakeAgent agent;
        // Keeps the fake busy, so the first run is still active when the same request is made
        // again below.
        qputenv("FAKE_AGENT_DELAY", "30");
        // The runner is shared by the process and must start empty for the counts of runs to mean
        // anything.
        ActionRunner::shared().assign({});
        PillViewModel pill;
        App app(pill);
        // The text has a line that looks like an event's, but for a connector it is passed on
        // unread, as the check of the run's content shows.
        const AskAnswer request = answer("linear", "File the login bug\n**Event:** x");
        PillReviewModel review;
        review.setPill(&pill);
        review.setAnswer(request);
        review.perform();
        QCOMPARE(review.phase(), PillReviewModel::Phase::working);
        QCOMPARE(ActionRunner::shared().runs().size(), 1);
        // Taken as a copy, because the runner's own entry changes while the run goes on.
        const ActionRun run = ActionRunner::shared().runs().first();
        QCOMPARE(run.content, request.text);
        QCOMPARE(run.askThread, std::optional<QString>("t1"));
        // The instruction names the question and the app only; the answer's text travels
        // separately as the run's content.
        QCOMPARE(run.instruction, QString("I asked Corvalint Bar: “What next?”. Do that in Linear, using the CONTENT "
                                          "below, which Corvalint Bar prepared for it."));
        // The run is kept in a file named by its id, which is written after perform() has
        // returned, so this waits.
        QTRY_VERIFY(QFile::exists(ActionRunner::folder() + "/" + run.id + ".json"));
        QTRY_VERIFY_WITH_TIMEOUT(agent.ran(), 10000);
        // The request is logged exactly once as queued.
        QCOMPARE(agent.logged("INFO", "action").filter("queued " + run.id + ": I asked Corvalint Bar").size(), 1);

        // A new model knows nothing of the first one, so the repeat has to be recognised from the
        // runner's list of active runs.
        PillReviewModel second;
        second.setPill(&pill);
        second.setAnswer(request);
        second.perform();
        QCOMPARE(ActionRunner::shared().runs().size(), 1);
        // The repeat adds no run but still tells the pill that the app is at work, so the user
        // gets the same reply.
        QCOMPARE(app.calls, (QStringList{"commandStarted Linear", "commandStarted Linear"}));

        ActionRunner::shared().stop(run.id);
        // The run stays in the list after it is stopped, so it can still be looked up. Waiting for
        // it to end comes first, since the last check looks at what the agent left behind.
        QTRY_VERIFY_WITH_TIMEOUT(!ActionRunner::shared().run(run.id)->isActive(), 10000);
        QVERIFY(agent.leftNothingBehind());
    }
};

// The clipboard used in body() needs a GUI application object, which this macro creates in a build
// with Qt's GUI or widgets module.
QTEST_MAIN(PillReviewTest)
#include "test_pill_review.moc"
