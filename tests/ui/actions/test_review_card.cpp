// The review card of an answer's action as a model: what it shows for each
// target, its button, and what pressing it does, against in-memory places.
#include "agents/action_runner.h"
#include "agents/connectors.h"
#include "library/context_library.h"
#include "ui/actions/ask_review_card.h"
#include "ui/core/library_state.h"
#include "action_fakes.h"
#include "review_rows.h"
#include "testsupport.h"

#include <QtTest>

using namespace ActionFakes;

namespace {

// Builds review cards as plain models, without loading QML, and compares their rows, verb, button
// and outcome texts with literal English strings. card() fills in an answer and calls appear(); a
// case then reads the model, or calls perform() and follows its phase to done or failed. init()
// runs before each test row and gives it new in-memory places, an empty run list and the same four
// connectors, so no event, reminder or run carries over. Within a case the cards share these, and
// performCalendar() and performConnectorQueuesOneRun() build their second card on what the first
// one left.
Connector connector(const QString &app, Connector::Status status = Connector::Status::connected)
{
    Connector c;
    // The action of an answer is matched against this id: "GitHub" becomes "github", and a space
    // would become a hyphen. The app name keeps its own spelling for display.
    c.id = app.toLower().replace(' ', '-');
    c.app = app;
    c.icon = QStringLiteral("square.stack.3d.up");
    c.status = status;
    return c;
}

// Holds three ways to write a guest: a name with an address, a bare address, and an address in
// brackets without a name. It gives no length, so the 30 minutes expected in calendar() are the
// default. "Booked." is the one line that is not part of the event.
const QString kEvent = QStringLiteral("Booked.\n**Event:** Sync\n**When:** 2025-03-05 10:00\n**With:** Ann Lee <ann@x.io>, bob@x.io, <cy@x.io>");

// Flattens the fields into strings that can be compared: "label=value" for a labelled row, with
// "note:" or "text:" in front of the others.
QStringList shown(const AskReviewCardModel &review)
{
    return TestSupport::reviewRows(review.fields());
}

} // namespace

class ReviewCardTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<AskReviewCardModel> card(const QString &action, const QString &text)
    {
        auto model = std::make_unique<AskReviewCardModel>();
        model->setQuestion(QStringLiteral("What next?"));
        model->setText(text);
        model->setThread(QStringLiteral("thread-1"));
        model->setAction(action);
        // Fixes the day that relative dates count from. 4 March 2025 is a Tuesday, so "due Friday"
        // is shown as Friday, Mar 7 on whatever day the test runs.
        model->setMadeOn(QDateTime(QDate(2025, 3, 4), QTime(9, 0)));
        // Comes last because appearing works on the whole request: question, text, thread and
        // action have to be in place by then.
        model->appear();
        return model;
    }

private slots:
    // The expected rows hold local times and English day names, such as "Wed, Mar 5 · 10:00 AM",
    // so both are fixed before any case runs.
    void initTestCase() { TestSupport::useTimeZoneAndEnglish("Europe/Berlin"); }
    void init()
    {
        home_ = std::make_unique<TestSupport::TempHome>();
        calendar_ = MemoryCalendar::install();
        reminders_ = MemoryReminders::install();
        desktop_ = RecordingDesktop::install();
        ActionRunner::shared().assign({});
        // One connector for each case in connectorsAndUnknownApps(): a verb of its own, a name in
        // lower case, no verb of its own, and a login still needed. Jira is left out on purpose,
        // as the app that is not connected.
        Connectors::shared().assign({connector("Linear"), connector("linear-lower"), connector("GitHub"),
                                     connector("Notion", Connector::Status::needsLogin)});
    }
    void cleanup()
    {
        MemoryCalendar::uninstall();
        RemindersExport::setStore(nullptr);
        UrlOpener::install(nullptr);
        // Reset here and not left to the next init(): the assignment there builds the new home
        // before it destroys the old one, so the two would overlap.
        home_.reset();
    }

    void reminders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("verb");
        QTest::addColumn<bool>("canDo");
        QString seven;
        // Seven tasks are one more than the card lists.
        for (int i = 1; i <= 7; ++i)
            seven += QStringLiteral("- [ ] task %1\n").arg(i);
        QStringList sevenRows;
        // Stops at six: the seventh task appears only in the note "and 1 more", while the verb
        // still counts all seven.
        for (int i = 1; i <= 6; ++i)
            sevenRows << QStringLiteral("Reminder %1=task %1").arg(i);
        // A single reminder has no number in its label, and the "Me:" in front of the task is
        // dropped.
        QTest::newRow("one item") << "- [ ] Me: send the deck" << QStringList{"Reminder=send the deck", "List=Corvalint Bar"}
                                  << "Add reminder" << true;
        // With no task of the user's own there is nothing to narrow the list to, so both
        // colleagues' tasks stay, without their names.
        QTest::newRow("only a colleague's items are all listed")
            << "- [ ] Ann: book\n- [ ] Bob: pay" << QStringList{"Reminder 1=book", "Reminder 2=pay", "List=Corvalint Bar"}
            << "Add 2 reminders" << true;
        // One task of the user's own is enough to leave out Ann's, so the verb is back to the
        // singular.
        QTest::newRow("the user's own items only")
            << "- [ ] Ann: book\n- [ ] Me: pay (due Friday)"
            << QStringList{"Reminder=pay · Friday, Mar 7", "List=Corvalint Bar"} << "Add reminder" << true;
        QTest::newRow("seven items") << seven << sevenRows + QStringList{"note:and 1 more", "List=Corvalint Bar"}
                                     << "Add 7 reminders" << true;
        // Without a task the card shows only its note. The verb keeps its singular form, but the
        // action cannot be done.
        QTest::newRow("no task") << "Nothing to do."
                                 << QStringList{"note:Corvalint Bar couldn't find a task in that. Ask again with what to do."}
                                 << "Add reminder" << false;
    }
    void reminders()
    {
        QFETCH(QString, text);
        const auto model = card(QStringLiteral("reminders"), text);
        QCOMPARE(model->title(), QStringLiteral("Reminders"));
        QTEST(shown(*model), "fields");
        QTEST(model->verb(), "verb");
        QTEST(model->canDo(), "canDo");
    }

    void calendar()
    {
        // Both entries overlap the event, which runs from 10:00 to 10:30: Standup until 10:15 and
        // Review from 10:00. The card names only Standup, the one that starts earlier and comes
        // first in the list.
        calendar_->list << CalendarEvent{QDateTime(QDate(2025, 3, 5), QTime(9, 45)), QDateTime(QDate(2025, 3, 5), QTime(10, 15)),
                                         QStringLiteral("Standup")}
                        << CalendarEvent{QDateTime(QDate(2025, 3, 5), QTime(10, 0)), QDateTime(QDate(2025, 3, 5), QTime(11, 0)),
                                         QStringLiteral("Review")};
        const auto model = card(QStringLiteral("calendar"), kEvent);
        const QStringList fields = shown(*model);
        QCOMPARE(fields.at(0), QStringLiteral("Title=Sync"));
        // Compares only the beginning, so the row may go on after the length.
        QVERIFY(fields.at(1).startsWith(QStringLiteral("When=Wed, Mar 5 · 10:00 AM · 30 min")));
        // A guest with a name is shown by name, one without by what the text gives.
        QCOMPARE(fields.at(2), QStringLiteral("With=Ann Lee, bob@x.io, <cy@x.io>"));
        QCOMPARE(fields.at(3), QStringLiteral("Calendar=Work · clashes with Standup!"));
        QCOMPARE(model->verb(), QStringLiteral("Add event"));

        const auto unreadable = card(QStringLiteral("calendar"), QStringLiteral("**Event:** Sync\n**When:** soon"));
        QCOMPARE(shown(*unreadable), QStringList{"note:Corvalint Bar couldn't read a time. Ask again with a day."});
        QVERIFY(!unreadable->canDo());
        // Calls the action directly, past a button that is off. It has to be ignored: the phase
        // stays ready instead of turning to working or failed.
        unreadable->perform();
        QCOMPARE(unreadable->phase(), AskReviewCardModel::Phase::ready);
    }

    // The addresses of a mail come from the meetings among the answer's sources, not from its
    // text.
    void mailRecipientsFromSources()
    {
        auto &library = ContextLibrary::shared();
        CaptureRecord a = library.createCapture(CaptureKind::meeting, QStringLiteral("A"), {}, QDateTime::currentDateTime());
        a.meta.attendeeEmails = QStringList{QStringLiteral("Ann@X.io"), QStringLiteral("bob@x.io")};
        QVERIFY(library.save(a));
        // Dated 120 seconds later, so that the two meetings do not share a start time.
        CaptureRecord b = library.createCapture(CaptureKind::meeting, QStringLiteral("B"), {}, QDateTime::currentDateTime().addSecs(120));
        b.meta.attendeeEmails = QStringList{QStringLiteral("ann@x.io")};
        QVERIFY(library.save(b));
        // The sources below name the captures by folder, so the library has to know the saved ones
        // before the card looks them up.
        library.reloadCaptures();

        const QString text = QStringLiteral("**Subject:** Next steps\nHi all,\nthanks.");
        const auto model = card(QStringLiteral("mail"), text);
        // Two sources lead to meetings with addresses. The other three, an unknown person, a
        // capture that does not exist and a page, must add nothing and must not stop the lookup.
        AskAnswer answer{QStringLiteral("Who?"), text,
                         {{QStringLiteral("A"), SidebarItem::capture(QFileInfo(a.folder).fileName())},
                          {QStringLiteral("B"), SidebarItem::capture(QFileInfo(b.folder).fileName())},
                          {QStringLiteral("Unknown Person"), SidebarItem::person(QStringLiteral("unknown-person"))},
                          {QStringLiteral("Gone"), SidebarItem::capture(QStringLiteral("no-such-capture"))},
                          {QStringLiteral("Today"), SidebarItem::page(SidebarItem::Kind::today)}},
                         QStringLiteral("thread-1"), QStringLiteral("mail")};
        // Replaces what card() has set; the sources arrive only this way.
        model->setAnswer(answer, QStringLiteral("mail"), QDateTime::currentDateTime());
        QCOMPARE(model->recipients(), (QStringList{"Ann@X.io", "bob@x.io"}));
        QCOMPARE(shown(*model).mid(0, 2), (QStringList{"To=Ann@X.io, bob@x.io", "Subject=Next steps"}));
        // Without sources the To row falls back to a hint, while the subject stays, because it is
        // read from the text.
        model->setSources({});
        QCOMPARE(shown(*model).mid(0, 2), (QStringList{"To=Add in your mail app", "Subject=Next steps"}));
    }

    void connectorsAndUnknownApps_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("verb");
        QTest::addColumn<bool>("canDo");
        QTest::addColumn<QString>("firstField");
        QTest::newRow("Linear") << "linear" << "Linear" << "Create ticket" << true
                                << "App=Linear · through your Claude connector";
        QTest::newRow("an app named in lower case") << "linear-lower" << "linear-lower" << "Send to linear-lower" << true
                                                    << "App=linear-lower · through your Claude connector";
        // GitHub has no verb of its own, so the button falls back to "Send to" and the app's name.
        QTest::newRow("no verb of its own") << "github" << "GitHub" << "Send to GitHub" << true
                                            << "App=GitHub · through your Claude connector";
        // A connector that needs a login keeps its verb, so the user sees what would happen, but
        // the action is off until then.
        QTest::newRow("needs a login") << "notion" << "Notion" << "Create page" << false
                                       << "App=Notion · log in to Notion in Claude Code first!";
        // No connector supplies a name here, so the title is made from the action itself, "jira"
        // becoming "Jira". The verb is empty, and a note takes the place of the App row.
        QTest::newRow("not connected") << "jira" << "Jira" << "" << false
                                       << "note:Jira isn't connected. Add it in Claude: Settings → Connectors, then ask again.";
    }
    void connectorsAndUnknownApps()
    {
        QFETCH(QString, action);
        const auto model = card(action, kEvent);
        QTEST(model->title(), "title");
        QTEST(model->verb(), "verb");
        QTEST(model->canDo(), "canDo");
        // value(0) gives an empty string when the card has no rows, so the row fails on the
        // comparison instead of stopping the program.
        QTEST(shown(*model).value(0), "firstField");
        if (action == QLatin1String("jira")) {
            QCOMPARE(model->headerSymbol(), QStringLiteral("exclamationmark.triangle"));
            QVERIFY(!model->showsButton());
        }
        if (action == QLatin1String("linear"))  // the text without its event lines
            QCOMPARE(shown(*model).value(1), QStringLiteral("text:Booked."));
    }

    void performReminders()
    {
        const auto model = card(QStringLiteral("reminders"), QStringLiteral("- [ ] a\n- [ ] b\n- [ ] c"));
        model->perform();
        QCOMPARE(model->phase(), AskReviewCardModel::Phase::working);
        // Hiding the button while the add is working keeps a second press from adding the three
        // reminders again.
        QVERIFY(!model->showsButton());
        QTRY_COMPARE(model->phase(), AskReviewCardModel::Phase::done);
        QCOMPARE(model->phaseText(), QStringLiteral("Added 3 to Reminders"));
        // The question set in card() ends up in the reminder, so the user can tell later where it
        // came from.
        QCOMPARE(reminders_->added.first().description, QStringLiteral("From Ask Corvalint Bar: What next?"));
        QCOMPARE(model->doneActions().size(), 1);

        // Changes the shared state only after the first card is done, so the refusal meets the
        // second card alone.
        reminders_->refuse = true;
        const auto refused = card(QStringLiteral("reminders"), QStringLiteral("- [ ] a"));
        refused->perform();
        QTRY_COMPARE(refused->phase(), AskReviewCardModel::Phase::failed);
        QVERIFY(refused->phaseText().startsWith(QStringLiteral("Corvalint Bar can't use Reminders")));
        QCOMPARE(refused->verb(), QStringLiteral("Try again"));
        QVERIFY(refused->showsButton());
    }

    void performCalendar()
    {
        const auto model = card(QStringLiteral("calendar"), kEvent);
        model->perform();
        QTRY_COMPARE(model->phaseText(), QStringLiteral("Added to Calendar"));
        // section() from 1 on skips the first line of the notes and compares all the rest, so
        // nothing may follow the line with the question.
        QCOMPARE(calendar_->saved.first().notes.section('\n', 1), QStringLiteral("Booked by Corvalint Bar: What next?"));
        const QVariantList actions = model->doneActions();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions.at(0).toMap().value("title").toString(), QStringLiteral("Email them"));
        desktop_->opens = false;  // no mail program: the card says why
        model->doneAction(QStringLiteral("email"));
        QCOMPARE(model->doneError(), ReviewAction::noMailDraft);
        desktop_->opens = true;
        model->doneAction(QStringLiteral("email"));
        // The draft takes bare addresses: Ann's name and the brackets around the third address are
        // gone.
        QVERIFY(desktop_->opened.last().toString().startsWith(QStringLiteral("mailto:ann@x.io,bob@x.io,cy@x.io")));
        // A later success clears the earlier message; otherwise the card would still show an error
        // beside an open draft.
        QCOMPARE(model->doneError(), QString());

        // Same title and start as the event the first card saved. Finding it there counts as a
        // good end with its own text, not as a failure.
        const auto again = card(QStringLiteral("calendar"), QStringLiteral("**Event:** Sync\n**When:** 2025-03-05 10:00"));
        again->perform();
        QTRY_COMPARE(again->phaseText(), QStringLiteral("Already there"));
        QCOMPARE(again->doneActions().size(), 1);  // no addresses: only "Open"
    }

    void performMail()
    {
        const auto model = card(QStringLiteral("mail"), QStringLiteral("Subject: Hi\nBody"));
        model->perform();
        // No wait is needed: opening a draft ends within perform(), unlike reminders and events,
        // which pass through working.
        QCOMPARE(model->phaseText(), QStringLiteral("Draft open. Press Send there."));
        QVERIFY(model->doneActions().isEmpty());

        // A draft the desktop did not take is a failure, not "Draft open".
        desktop_->opens = false;
        const auto refused = card(QStringLiteral("mail"), QStringLiteral("Subject: Hi\nBody"));
        refused->perform();
        QCOMPARE(refused->phase(), AskReviewCardModel::Phase::failed);
        QCOMPARE(refused->verb(), QStringLiteral("Try again"));
    }

    void performConnectorQueuesOneRun()
    {
        const auto first = card(QStringLiteral("linear"), kEvent);
        first->perform();
        QVERIFY(first->showsRun());
        QVERIFY(!first->showsButton());
        // Copies the run out of the runner, since the second card is compared with it later. The
        // lookup is dereferenced unchecked and relies on showsRun() having just held.
        const ActionRun run = *ActionRunner::shared().run(first->runID());
        QCOMPARE(run.instruction, QStringLiteral("I asked Corvalint Bar: \u201cWhat next?\u201d. Do that in Linear, using the "
                                                 "CONTENT below, which Corvalint Bar prepared for it."));
        QCOMPARE(run.about, QStringLiteral("Ask Corvalint Bar: What next?"));
        QCOMPARE(run.askThread, std::optional<QString>(QStringLiteral("thread-1")));
        // The run gets the whole text, event lines included, although the card itself shows only
        // "Booked." for it.
        QCOMPARE(run.content, kEvent);

        // Shown again, the card follows that run instead of offering a new one.
        const auto second = card(QStringLiteral("linear"), kEvent);
        // The id is there without a perform(): the card finds the run by itself, having the same
        // thread, text and action as the first.
        QCOMPARE(second->runID(), run.id);
        second->details();
        QCOMPARE(LibraryState::shared().openRun(), std::optional<QString>(run.id));
        // LibraryState is shared by the whole process and init() does not reset it, so the open
        // run would otherwise stay set for later cases.
        LibraryState::shared().setOpenRun(std::nullopt);
    }

private:
    std::unique_ptr<TestSupport::TempHome> home_;
    std::shared_ptr<MemoryCalendar> calendar_;
    // Shares its state with the installed store: setting refuse here changes what the next add
    // meets, and added shows what arrived.
    std::shared_ptr<MemoryReminders::State> reminders_;
    std::shared_ptr<RecordingDesktop> desktop_;
};

QTEST_MAIN(ReviewCardTest)
#include "test_review_card.moc"
