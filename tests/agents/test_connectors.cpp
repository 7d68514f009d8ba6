// The connector list: Claude Code's start-up event through the fake agent,
// the local servers of ~/.claude.json and the catalogue of work apps.
#include "agents/agent_process.h"
#include "agents/connectors.h"
#include "fake_agent.h"
#include "library/app_log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

using namespace FakeAgentSupport;
using S = Connector::Status;

namespace {

QStringList logLines(const FakeAgent &agent, const QString &level)
{
    return agent.logged(level, "action");
}

// Comparing objects makes spacing and the order of keys irrelevant. Text that can't be parsed
// gives an empty object.
QJsonObject json(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Runs one complete probe and returns once it is over. The list is shared by the process, so
// whatever an earlier test left is replaced first. The parameter is not read; it obliges the
// caller to have a FakeAgent in place before anything is started.
void probeOnce(FakeAgent &)
{
    Connectors &connectors = Connectors::shared();
    // An earlier test may have probed within the last hour, in which case refresh() would do
    // nothing.
    connectors.forgetLastCheck();
    // An old entry that the probe has to remove. Without it, an empty list afterwards would prove
    // nothing.
    connectors.assign({Connector{"stale", "Stale", "x", std::nullopt, S::connected, false, {}}});
    // Set up before refresh(), so the signal can't be missed.
    QSignalSpy refreshed(&connectors, &Connectors::refreshed);
    connectors.refresh();
    QVERIFY(connectors.checking());
    connectors.refresh();  // one probe at a time
    QVERIFY(refreshed.wait(20000));
    QVERIFY(!connectors.checking());
    // A second probe would have run beside the first: once nothing runs any
    // more and its answer had its turn, the first must still be the only one.
    QTRY_COMPARE_WITH_TIMEOUT(AgentProcess::pool().activeThreadCount(), 0, 20000);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(refreshed.size(), 1);
}

} // namespace

class ConnectorsTest : public QObject
{
    Q_OBJECT
private slots:
    void probeFindsAccountAndLocalServers()
    {
        FakeAgent agent;
        agent.reply(TestSupport::readAll(TestSupport::fixture("actions/connectors-init.jsonl")));
        qputenv("FAKE_AGENT_HOLD", "30");  // the probe never waits for an answer
        // The copy has to be there before the probe, which takes the local servers from this file.
        QFile::copy(TestSupport::fixture("actions/claude.json"), agent.path() + "/.claude.json");
        QElapsedTimer timer;
        timer.start();
        probeOnce(agent);
        // The fake was told to stay for longer than this, so the probe must have ended it after
        // the start-up event.
        QVERIFY(timer.elapsed() < 15000);

        const QList<Connector> all = Connectors::shared().all();
        QStringList summary;
        // Puts each connector on one line, so the comparison below covers these fields and the
        // order of the list in one go.
        for (const Connector &c : all)
            summary << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                           .arg(c.id, c.app, c.icon, Connector::statusName(c.status), c.featured ? "featured" : "",
                                c.config ? "local" : "account", c.tools.join(','));
        // The account's connectors come first and the local servers after them. Acme CRM is not
        // featured, yet it stays in the list under its own name because it belongs to the account,
        // whereas the unknown local server is dropped.
        QCOMPARE(summary, (QStringList{
            "claude.ai Linear|Linear|checklist|connected|featured|account|"
            "mcp__claude_ai_Linear__create_issue,mcp__claude_ai_Linear__delete_issue",
            "claude.ai Acme CRM|Acme CRM|app.connected.to.app.below.fill|needsLogin||account|mcp__claude_ai_Acme_CRM__find",
            "claude.ai Slack|Slack|number|connected|featured|account|",
            "claude.ai Google Drive|Google Drive|folder|failed|featured|account|",
            // team-slack loses to the account's Slack; my-github has no
            // configuration; weather is no known work app.
            "team-notion|Notion|doc.richtext|connected|featured|local|mcp__team-notion__create_page",
            "todoist-local|Todoist|checklist|unknown|featured|local|",
        }));
        // Index 4 is team-notion. Its configuration holds this one server only, in the form that
        // "--mcp-config" takes, and not the rest of the file.
        QCOMPARE(json(*all[4].config), json(R"({"mcpServers":{"team-notion":{"type":"stdio","command":"npx",)"
                                            R"("args":["-y","notion-mcp"],"env":{"NOTION_TOKEN":"secret"}}}})"));

        auto apps = [](const QList<Connector> &list) {
            QStringList names;
            for (const Connector &c : list)
                names << c.app;
            return names;
        };
        // Of the six connectors only the failed Google Drive is left out. One that needs a login
        // or whose status is unknown still counts as usable.
        QCOMPARE(apps(Connectors::shared().usable()), (QStringList{"Linear", "Acme CRM", "Slack", "Notion", "Todoist"}));
        // The featured ones and the others split the usable list in two, 4 and 1 of 5, and the
        // order is kept.
        QCOMPARE(apps(Connectors::shared().featured()), (QStringList{"Linear", "Slack", "Notion", "Todoist"}));
        QCOMPARE(apps(Connectors::shared().others()), QStringList{"Acme CRM"});

        // The probe runs without tools and for one turn. The strict flag is missing, as it would
        // shut out the very connectors the probe is looking for.
        QCOMPARE(agent.argv(), (QStringList{"-p", "ok", "--model", "haiku", "--tools", "", "--setting-sources", "",
                                            "--output-format", "stream-json", "--verbose", "--max-turns", "1"}));
        QCOMPARE(agent.input(), QByteArray());
        // The log names all six, the failed one too, but with app and status only, so the token in
        // a server's configuration stays out of it.
        QCOMPARE(logLines(agent, "INFO"),
                 QStringList{"connectors: Linear (account)=connected, Acme CRM (account)=needsLogin, Slack (account)=connected, "
                             "Google Drive (account)=failed, Notion=connected, Todoist=unknown"});
        QVERIFY(gone(agent.pid()));

        // Within the hour a refresh does nothing.
        Connectors::shared().refresh();
        QVERIFY(!Connectors::shared().checking());
    }

    // A probe without a start-up event still ends with the refreshed signal, and it empties the
    // list instead of keeping the old entries.
    void noStartUpEventEmptiesTheList()
    {
        FakeAgent agent;
        const QByteArray out = TestSupport::readAll(TestSupport::fixture("agents/claude-not-logged-in.json"));
        agent.reply(out, 1, "Error: something broke\n");
        probeOnce(agent);
        QVERIFY(Connectors::shared().all().isEmpty());
        // The number of lines is the number of line breaks in the output. The text from stderr
        // ends in a line break, which trimmed() takes off.
        QCOMPARE(logLines(agent, "ERROR"), QStringList{QStringLiteral("connector check: no init event (lines=%1, exit=1) "
                                                                      "Error: something broke\n")
                                                           .arg(out.count('\n'))
                                                           .trimmed()});
        QCOMPARE(logLines(agent, "INFO"), QStringList{"connectors: "});
    }

    // The damage comes in three forms: JSON that breaks off, a list where the servers should be an
    // object, and a file whose top level is an array. Each must give no servers, just like a
    // missing file.
    void unreadableClaudeJsonGivesNoLocalServers_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("not JSON") << QByteArray("{\"mcpServers\": {");
        QTest::newRow("servers not an object") << QByteArray(R"({"mcpServers": ["team-notion"]})");
        QTest::newRow("an array") << QByteArray("[]");
    }
    void unreadableClaudeJsonGivesNoLocalServers()
    {
        QFETCH(QByteArray, file);
        TestSupport::TempHome home;
        QVERIFY(Connectors::localConfigs().isEmpty());  // no file at all
        TestSupport::writeFile(home.path() + "/.claude.json", file);
        QVERIFY(Connectors::localConfigs().isEmpty());
    }

    void catalogue_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("app");  // empty: not in the catalogue
        // Both github and slack occur in the name, and github comes first there. The order of the
        // table decides, so the answer is Slack.
        QTest::newRow("first row in the table wins, not in the name") << "github-slack-bridge" << "Slack";
        QTest::newRow("atlassian") << "Atlassian Cloud" << "Jira";
        QTest::newRow("jira") << "jira" << "Jira";
        QTest::newRow("any case") << "TRELLO" << "Trello";
        QTest::newRow("calendar") << "work calendar" << "Google Calendar";
        QTest::newRow("unknown") << "weather" << "";
    }
    void catalogue()
    {
        QFETCH(QString, name);
        QFETCH(QString, app);
        const auto row = Connectors::catalogue(name);
        // An empty text stands for no row, so the row is read only if there is one.
        QCOMPARE(row ? row->first : QString(), app);
    }

    void toolPatternAndDestructiveTools()
    {
        Connector c;
        c.id = "claude.ai Café: CRM";
        // Each character that is not a letter, a digit, a hyphen or an underscore becomes one
        // underscore. The colon and the blank after it therefore give two, while é is a letter and
        // stays.
        QCOMPARE(c.allow(), "mcp__claude_ai_Café__CRM");
        c.id = "team-slack_2";
        QCOMPARE(c.allow(), "mcp__team-slack_2");
        c.tools = {"mcp__x__delete_item", "mcp__deleted_items__list", "mcp__x__Archive", "mcp__x__list", "purge_all"};
        // Only the part after the last double underscore counts, so "mcp__deleted_items__list" is
        // not destructive although its server name contains "deleted". Case is ignored, as
        // "Archive" shows, and a name without a double underscore, such as "purge_all", is checked
        // as a whole.
        QCOMPARE(c.destructiveTools(), (QStringList{"mcp__x__delete_item", "mcp__x__Archive", "purge_all"}));
    }
};

QTEST_GUILESS_MAIN(ConnectorsTest)
#include "test_connectors.moc"
