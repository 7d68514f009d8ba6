// Reading action items and mail drafts out of model output, and naming the
// target of a proposed action.
#include "agents/action_items.h"
#include "agents/ask_target.h"
#include "agents/email_draft.h"
#include "agents/url_opener.h"
#include "library/promise_dates.h"

#include <QUrlQuery>
#include <QtTest>

namespace {

// Records what would have been opened.
class RecordingOpener : public UrlOpener
{
public:
    QList<QUrl> opened;
    // Settable between calls, so one recorder can play both a desktop that opens the link and one
    // that doesn't. open() records the address in either case.
    bool refuse = false;
    bool hasHandler(const QUrl &) const override { return true; }
    bool open(const QUrl &url) override
    {
        opened << url;
        return !refuse;
    }
};

// A fixed reference day, so that "Friday" and "tomorrow" do not depend on the day the tests run.
// Task lines and the expected due phrases are both read against it.
const QDateTime monday(QDate(2025, 3, 3), QTime(10, 0));

} // namespace

class ActionItemsTest : public QObject
{
    Q_OBJECT
private slots:
    void parseItems_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("task");
        QTest::addColumn<QString>("duePhrase");  // empty: no due date
        QTest::addColumn<bool>("include");
        QTest::newRow("em dash, due phrase") << "- [ ] Me — Send the deck (due Friday)" << "Me" << "Send the deck"
                                             << "Friday" << true;
        QTest::newRow("bold owner, colon") << "- [ ] **Anna**: Book the room" << "Anna" << "Book the room" << "" << false;
        QTest::newRow("en dash") << "- [ ] Bob – Call the bank (tomorrow)" << "Bob" << "Call the bank" << "tomorrow" << false;
        // Here " - " comes after 44 characters of text, too late to be taken for the end of an
        // owner's name. The line stays whole as the task and the owner stays empty.
        QTest::newRow("separator too far in")
            << "- [ ] Write the long summary of everything we said - then share" << ""
            << "Write the long summary of everything we said - then share" << "" << true;
        // A closing parenthesis is cut off only when it reads as a date. "if needed" does not, so
        // it stays in the task and no due date is set.
        QTest::newRow("no date in the parenthesis") << "- [ ] I: Ping legal (if needed)" << "I" << "Ping legal (if needed)"
                                                    << "" << true;
        // "Friday" is a date, but text follows the parenthesis, so it stays part of the task.
        QTest::newRow("parenthesis in the middle") << "- [ ] Fix (Friday) the build" << "" << "Fix (Friday) the build"
                                                   << "" << true;
        // Spaces and tabs before the dash are allowed. The owner keeps its capitals, while the
        // match that sets include ignores case.
        QTest::newRow("indented") << "   \t- [ ] ME - Draft it" << "ME" << "Draft it" << "" << true;
    }
    void parseItems()
    {
        QFETCH(QString, line);
        QFETCH(QString, owner);
        QFETCH(QString, task);
        QFETCH(QString, duePhrase);
        QFETCH(bool, include);
        const QList<ActionItem> items = ActionItem::parse(line, monday);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].owner, owner);
        QCOMPARE(items[0].task, task);
        QCOMPARE(items[0].include, include);
        if (duePhrase.isEmpty()) {
            QVERIFY(!items[0].due);
        } else {
            QVERIFY(items[0].due);
            // The expected date comes from the same date reader, so this checks which phrase was
            // picked from the line, not how a phrase becomes a date.
            QCOMPARE(*items[0].due, *PromiseDates::parse(duePhrase, monday));
        }
    }

    void onlyOpenBoxesAreItemsAndIdsCount()
    {
        // The ticked box, the starred and numbered boxes, the heading and the prose are all passed
        // over. That leaves first, second and third with ids 0, 1 and 2: ids count the items
        // found, not the lines read.
        const QString text = "# Actions\n- [x] Me — done already\n- [ ] Me — first\n* [ ] Me — starred\nSome prose\n"
                             "- [ ] Ann: second\n\n1. [ ] numbered\n- [ ] third";
        const QList<ActionItem> items = ActionItem::parse(text, monday);
        QCOMPARE(items.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(items[i].id, i);
        QCOMPARE(items[2].task, "third");
        QVERIFY(ActionItem::parse("No checklist here.", monday).isEmpty());
    }

    void recogniseDraft_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("draft");
        QTest::newRow("title") << "Follow-up EMAIL" << "Hi" << true;
        QTest::newRow("bold subject") << "Next steps" << "**SUBJECT:** Hello" << true;
        // An unbolded subject line is not enough to make a text a mail draft; it takes the bold
        // label or "email" in the title.
        QTest::newRow("plain subject") << "Next steps" << "Subject: Hello" << false;
    }
    void recogniseDraft()
    {
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(bool, draft);
        QCOMPARE(EmailDraft::looksLikeEmail(title, body), draft);
    }

    void parseDraft_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        // Only the first subject line is lifted out; the later one is body text. Bold marks are
        // removed from the body and blank lines at its ends trimmed, but the indent inside it is
        // kept.
        QTest::newRow("bold subject, later Subject line stays")
            << "**Subject:** Next steps\n\nHi **Ann**,\n  indented\nSubject: not this one\n\n" << "Next steps"
            << "Hi Ann,\n  indented\nSubject: not this one";
        QTest::newRow("any line starting with subject is taken")
            << "Subjects to discuss: budget\nHello" << "budget" << "Hello";
        // The line is still dropped from the body although it yields no subject.
        QTest::newRow("subject without colon") << "Subject line\nBody" << "" << "Body";
        QTest::newRow("no subject") << "\n Just a body \n" << "" << "Just a body";
    }
    void parseDraft()
    {
        QFETCH(QString, text);
        QFETCH(QString, subject);
        QFETCH(QString, body);
        const EmailDraft draft = EmailDraft::parse(text, {"a@x.io"});
        QCOMPARE(draft.subject, subject);
        QCOMPARE(draft.body, body);
        QCOMPARE(draft.recipients, QStringList{"a@x.io"});
    }

    void openDraftAsMailto()
    {
        // Shared, so the test can still read what was recorded after the opener has been
        // uninstalled.
        auto opener = std::make_shared<RecordingOpener>();
        UrlOpener::install(opener);
        // The characters &, =, ?, + and # and the line break all have a meaning in a link or are
        // not allowed there, so the draft survives only if they are percent-encoded.
        const EmailDraft draft{{"ann@x.io", "bob@y.io"}, "Q&A = fun?", "Line one\nA+B #1 & more"};
        QVERIFY(draft.open());
        // Taken out before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the recorder installed for later tests.
        UrlOpener::install(nullptr);
        QCOMPARE(opener->opened.size(), 1);
        const QUrl url = opener->opened[0];
        QCOMPARE(url.scheme(), "mailto");
        QCOMPARE(url.path(), "ann@x.io,bob@y.io");
        const QString query = url.query(QUrl::FullyEncoded);
        QVERIFY(query.startsWith("subject=") && query.contains("&body="));
        const QUrlQuery fields(url);
        QCOMPARE(fields.queryItemValue("subject", QUrl::FullyDecoded), draft.subject);
        QCOMPARE(fields.queryItemValue("body", QUrl::FullyDecoded), draft.body);
        // An unencoded "&" in "Q&A" would split the subject and show up as a third field.
        QCOMPARE(fields.queryItems().size(), 2);

        opener->refuse = true;
        UrlOpener::install(opener);
        QVERIFY(!draft.open());  // the caller says it could not open the draft
        UrlOpener::install(nullptr);
    }

    void askTarget_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("target");
        QTest::newRow("remind anywhere") << "Set a REMINDER" << "reminders";
        QTest::newRow("mail") << "Mail" << "mail";
        QTest::newRow("apple mail") << "apple mail" << "mail";
        QTest::newRow("longer phrase with mail") << "mail to Ann" << "";
        // The word contains "mail" but names a connector, so the connector wins. Needing a login
        // does not rule it out as a target, unlike the failed status below.
        QTest::newRow("gmail by app name") << "gmail" << "Gmail";
        QTest::newRow("ical") << "iCal" << "calendar";
        QTest::newRow("connector by app") << "linear" << "Linear";
        // Part of the id is enough: "team-sl" is the start of "team-slack" and does not occur in
        // the app name "Slack".
        QTest::newRow("connector by id") << "team-sl" << "Slack";
        QTest::newRow("failed connector is not a target") << "google drive" << "";
        QTest::newRow("empty") << "" << "";
    }
    void askTarget()
    {
        QFETCH(QString, word);
        QFETCH(QString, target);
        const QList<Connector> all{
            {"claude.ai Linear", "Linear", "checklist", std::nullopt, Connector::Status::connected, true, {}},
            {"claude.ai Gmail", "Gmail", "envelope", std::nullopt, Connector::Status::needsLogin, true, {}},
            {"team-slack", "Slack", "number", QString("{}"), Connector::Status::connected, true, {}},
            {"claude.ai Google Drive", "Google Drive", "folder", std::nullopt, Connector::Status::failed, true, {}},
        };
        // The look-up reads this shared list, so it has to be filled before from() is called.
        Connectors::shared().assign(all);
        const auto found = AskTarget::from(word);
        // Stays empty when no target is found, which is what the rows with an empty target expect.
        QString name;
        if (found) {
            switch (found->kind) {
            case AskTarget::Kind::reminders: name = "reminders"; break;
            case AskTarget::Kind::mail: name = "mail"; break;
            case AskTarget::Kind::calendar: name = "calendar"; break;
            case AskTarget::Kind::connector: name = found->connector->app; break;
            }
        }
        QCOMPARE(name, target);
    }
};

QTEST_GUILESS_MAIN(ActionItemsTest)
#include "test_action_items.moc"
