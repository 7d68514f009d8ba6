// The action runs: their record and file, and the queue carrying them out
// through the fake Claude Code.
#include "agents/action_runner.h"
#include "app/app_model.h"
#include "app/application.h"
#include "fake_agent.h"
#include "library/app_log.h"
#include "library/background_writer.h"
#include "library/pelko_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace FakeAgentSupport;
using Status = ActionRun::Status;

// Lets the status be used as a test data column and fetched back with QFETCH, which need a type
// known to Qt's meta-object system.
Q_DECLARE_METATYPE(ActionRun::Status)

namespace {

// A connected connector with one harmless tool and one that deletes. The pair lets the tests see
// which tools a run is denied, depending on its instruction.
Connector linear()
{
    Connector c;
    c.id = "claude.ai Linear";
    c.app = "Linear";
    c.icon = "checklist";
    c.status = Connector::Status::connected;
    c.featured = true;
    c.tools = {"mcp__claude_ai_Linear__create_issue", "mcp__claude_ai_Linear__delete_issue"};
    return c;
}

// Claude Code's stream-json output: the start-up event, then the result.
QByteArray streamReply(const QString &answer, bool toolsLoaded = true, bool isError = false)
{
    // With toolsLoaded false the start-up event lists only "Read". The runner takes that to mean
    // the connector has not loaded yet and tries again.
    const QJsonObject init{{"type", "system"}, {"subtype", "init"},
                           {"tools", QJsonArray::fromStringList(toolsLoaded ? linear().tools : QStringList{"Read"})}};
    const QJsonObject result{{"type", "result"}, {"subtype", "success"}, {"is_error", isError}, {"result", answer}};
    // The stream holds one JSON object per line. The compact form has no line breaks of its own,
    // so the added newline is the only separator.
    return QJsonDocument(init).toJson(QJsonDocument::Compact) + '\n'
           + QJsonDocument(result).toJson(QJsonDocument::Compact) + '\n';
}

QString resultLine(const QString &status, const QString &summary, const QString &items)
{
    // The values go in as they are: status and summary must hold no quotes or backslashes, and
    // items must already be a JSON array. One arg() call with all three keeps a "%1" inside a
    // summary from being replaced in turn.
    return QStringLiteral(R"(RESULT: {"status":"%1","summary":"%2","items":%3})").arg(status, summary, items);
}

QStringList actionLog(const FakeAgent &agent)
{
    return agent.logged("INFO", "action");
}

// Replies of the fake agent chosen by a marker in the content.
class Replies
{
public:
    // Needs a FakeAgent that already exists, since the replies live under its folder. The
    // environment variable is how the agent, a separate process, learns where to look.
    explicit Replies(const FakeAgent &agent) : dir_(agent.path() + "/replies")
    {
        QDir().mkpath(dir_);
        qputenv("FAKE_AGENT_REPLIES", dir_.toUtf8());
    }
    // Attempt 0 writes the general reply, for instance "late"; attempt 2 writes "late.2", which
    // serves that one start only. Starts without a reply of their own get the general one.
    void set(const QString &name, const QByteArray &out, int attempt = 0)
    {
        TestSupport::writeFile(dir_ + '/' + name + (attempt ? '.' + QString::number(attempt) : QString()), out);
    }
    // Makes the agent wait this many seconds before it answers. Tests use 30 to hold a run at work
    // for longer than they need.
    void delay(const QString &name, int seconds)
    {
        TestSupport::writeFile(dir_ + '/' + name + ".delay", QByteArray::number(seconds));
    }
    // The content is sent to the agent on stdin, so the marker in it picks the reply without any
    // change to the command line.
    static QString content(const QString &name) { return "Notes of the weekly sync\nfake-reply:" + name; }

private:
    QString dir_;
};

// An unknown id counts as not ended, so waiting for a run that was never listed times out instead
// of passing.
bool ended(const ActionRunner &runner, const QString &id)
{
    const auto run = runner.run(id);
    return run && !run->isActive();
}

} // namespace

class ActionsTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row. Both objects are shared by
    // the whole process, and some tests below empty the connector list, so without this they would
    // affect the ones that follow.
    void init()
    {
        AppModel::resetShared();
        Connectors::shared().assign({linear()});
    }

    // --- The record ------------------------------------------------------------

    void repeatKey()
    {
        const QString key = ActionRun::keyOf("claude.ai Linear", "Ship it");
        QVERIFY(QRegularExpression("^[0-9a-f]{16}$").match(key).hasMatch());
        // White space around the content is trimmed before hashing, so the same notes copied with
        // extra blank lines still count as the same request.
        QCOMPARE(ActionRun::keyOf("claude.ai Linear", "\n\n  Ship it \n"), key);
        QVERIFY(ActionRun::keyOf("claude.ai Slack", "Ship it") != key);
        // The first 8 bytes of SHA-256("claude.ai Linear\nShip it").
        QCOMPARE(key, "7f9e4eb314559816");
    }

    void texts_data()
    {
        QTest::addColumn<ActionRun::Status>("status");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("checkFirst");  // empty: none
        QTest::newRow("queued") << Status::queued << "" << "Waiting to start in Linear" << "";
        QTest::newRow("running") << Status::running << "" << "Working in Linear…" << "";
        // Only a done run claims success in its default title. An unconfirmed one says "Finished"
        // and adds a request to check.
        QTest::newRow("done, no summary") << Status::done << "" << "Done in Linear" << "";
        QTest::newRow("done, summary") << Status::done << "Added 2 tasks" << "Added 2 tasks" << "";
        QTest::newRow("unconfirmed, no summary")
            << Status::unconfirmed << "" << "Finished in Linear"
            << "Corvalint Bar couldn't confirm this in Linear. Check Linear before you try again.";
        QTest::newRow("unconfirmed, summary") << Status::unconfirmed << "Added 1 task" << "Added 1 task"
                                              << "Corvalint Bar couldn't confirm this in Linear. Check Linear before you try again.";
        // The summary "x" is ignored: a failed run keeps its fixed title, and no check is asked
        // for.
        QTest::newRow("failed") << Status::failed << "x" << "Failed in Linear" << "";
        // A stopped run may have made some of its changes before it ended, so the user is told to
        // look, as with unconfirmed and interrupted runs.
        QTest::newRow("stopped") << Status::stopped << "" << "Stopped in Linear"
                                 << "Stopped before it finished. Some changes may already be in Linear.";
        QTest::newRow("interrupted") << Status::interrupted << "" << "Interrupted in Linear"
                                     << "Corvalint Bar quit while this ran. Check Linear before you try again.";
    }
    void texts()
    {
        QFETCH(ActionRun::Status, status);
        QFETCH(QString, summary);
        QFETCH(QString, title);
        QFETCH(QString, checkFirst);
        ActionRun run;
        run.app = "Linear";
        run.status = status;
        run.summary = summary;
        QCOMPARE(run.title(), title);
        QCOMPARE(run.checkFirst().value_or(QString()), checkFirst);
        // needsCheck() has to agree with checkFirst() for every status, or a warning would be
        // flagged without a text or the other way round.
        QCOMPARE(run.needsCheck(), !checkFirst.isEmpty());
    }

    void fileFormRoundTrips()
    {
        ActionRun run;
        run.id = "2025-03-04-0915-linear-4e22b1";
        run.key = "4e22b1c1a1ec5b2b";
        run.app = "Linear";
        run.connectorID = "claude.ai Linear";
        run.icon = "checklist";
        run.instruction = "Make tasks";
        run.content = "- [ ] Me — send the deck";
        run.about = "Weekly sync";
        run.captureID = "2025-03-04-0900-meeting";
        run.status = Status::running;
        // The 750 milliseconds are there to be lost: the file keeps whole seconds, so 09:15:02.750
        // is written as 09:15:02Z.
        run.started = QDateTime::fromString("2025-03-04T09:15:02.750Z", Qt::ISODateWithMs);
        run.items = {{"Send the deck", QString("https://linear.app/t/1"), true}, {"No link", std::nullopt, false}};
        const QJsonObject json = run.toJson();
        // Optional values that are not set are left out of the file, not written as null or as
        // empty text.
        for (const char *absent : {"finished", "askThread", "error"})
            QVERIFY2(!json.contains(absent), absent);
        QCOMPARE(json.value("started").toString(), "2025-03-04T09:15:02Z");
        QVERIFY(!json.value("items").toArray().at(1).toObject().contains("url"));

        // Goes through the encoded text and not just the JSON object, so a fault in writing or
        // parsing would show as well.
        const auto back = ActionRun::fromJson(PelkoJson::parse(PelkoJson::encode(json))->toObject());
        QVERIFY(back);
        // The start time is the only field allowed to differ after the round trip.
        ActionRun expected = run;
        expected.started = QDateTime::fromString("2025-03-04T09:15:02Z", Qt::ISODate);
        QCOMPARE(*back, expected);
    }

    void lenientItems()
    {
        // A link of nothing but white space counts as no link.
        const auto blankLink = ActionRunItem::fromJson(QJsonDocument::fromJson(R"({"title":"A","url":" \t "})").object());
        QCOMPARE(blankLink, (ActionRunItem{"A", std::nullopt, false}));
        // Values of the wrong type fall back to their defaults instead of rejecting the item. The
        // text "yes" is not a JSON true, so it does not count as verified.
        const auto odd = ActionRunItem::fromJson(QJsonDocument::fromJson(R"({"title":7,"url":5,"verified":"yes"})").object());
        QCOMPARE(odd, (ActionRunItem{"", std::nullopt, false}));
        const auto padded = ActionRunItem::fromJson(QJsonObject{{"url", " https://x.io/1\t"}, {"verified", true}});
        QCOMPARE(padded, (ActionRunItem{"", QString("https://x.io/1"), true}));
    }

    // Unfinished runs come back interrupted; files that are not runs are
    // skipped and left alone.
    void loadMarksUnfinishedRunsInterrupted()
    {
        TestSupport::TempHome home;
        const QString folder = home.root() + "/actions";
        QDir().mkpath(folder);
        const QDir fixtures(TestSupport::fixture("actions/runs"));
        for (const QString &name : fixtures.entryList(QDir::Files))
            QFile::copy(fixtures.filePath(name), folder + '/' + name);
        const QByteArray badStatusBefore = TestSupport::readAll(folder + "/bad-status.json");

        ActionRunner runner;
        // Wires the runner to the model. Without it the interrupted runs would be loaded but would
        // not reach the inbox checked below.
        Application::connectActions(runner, AppModel::shared());
        // A second of slack, so a finish time cut down to whole seconds still passes the
        // comparison.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        runner.load();
        QVERIFY(runner.runs().isEmpty());  // read on a worker
        QTRY_COMPARE(runner.runs().size(), 3);
        QStringList ids;
        for (const ActionRun &run : runner.runs())
            ids << run.id;
        // Newest first; the upper-case, ".bak", bad-status and item-less files are not runs.
        QCOMPARE(ids, (QStringList{"2025-03-05-1000-slack-bbbbbb", "2025-03-04-1000-linear-aaaaaa",
                                   "2025-03-03-1000-linear-cccccc"}));
        // Both runs were unfinished in their files. They get a finish time on loading, and the new
        // status is written back, so the change is not only in memory.
        for (const QString &id : {ids[0], ids[1]}) {
            const ActionRun run = *runner.run(id);
            QCOMPARE(run.status, Status::interrupted);
            QVERIFY(run.finished && *run.finished >= before);
            BackgroundWriter::shared().waitFor(folder + '/' + id + ".json");  // written on the library's writer
            const auto onDisk = ActionRun::fromJson(QJsonDocument::fromJson(TestSupport::readAll(folder + '/' + id + ".json")).object());
            QCOMPARE(onDisk->status, Status::interrupted);
        }
        QCOMPARE(runner.run(ids[2])->status, Status::done);
        QStringList inbox;
        // The inbox gets the two interrupted runs only. The third had finished before and is no
        // news.
        for (const InboxItem &item : AppModel::shared().inbox())
            inbox << item.id();
        QCOMPARE(inbox.size(), 2);
        QVERIFY(inbox.contains("action-" + ids[0]) && inbox.contains("action-" + ids[1]));
        QCOMPARE(TestSupport::readAll(folder + "/bad-status.json"), badStatusBefore);

        // Read once per launch.
        QFile::copy(folder + "/" + ids[2] + ".json", folder + "/2025-03-06-1000-linear-dddddd.json");
        runner.load();
        QCOMPARE(runner.runs().size(), 3);
    }

    // A run queued before the files are read stays, newest, beside them.
    void runQueuedWhileTheFilesAreReadStays()
    {
        FakeAgent agent;
        Replies replies(agent);
        replies.set("slow", streamReply(resultLine("done", "ok", R"([{"title":"A","verified":true}])")));
        // Keeps the run at work while the files are being read, so that both things really
        // overlap.
        replies.delay("slow", 30);
        const QString folder = ActionRunner::folder();
        QDir().mkpath(folder);
        const QDir fixtures(TestSupport::fixture("actions/runs"));
        for (const QString &name : fixtures.entryList(QDir::Files))
            QFile::copy(fixtures.filePath(name), folder + '/' + name);
        ActionRunner runner;
        // load() is not called in this test: queueing a run is enough to bring in the stored ones.
        // The list therefore grows from one run to four, the queued one and the three valid
        // fixtures.
        const ActionRun queued = runner.enqueue(linear(), "Make", Replies::content("slow"), "x");
        QCOMPARE(runner.runs().size(), 1);
        QTRY_COMPARE(runner.runs().size(), 4);
        // The stored runs are merged in behind the new one. Replacing the list with what was read
        // would lose a run that is already at work.
        QCOMPARE(runner.runs().first().id, queued.id);
        QCOMPARE(runner.run(queued.id)->status, Status::running);
        runner.stop(queued.id);
        QTRY_VERIFY_WITH_TIMEOUT(ended(runner, queued.id), 10000);
    }

    void reportLine_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("status");  // empty: no report
        // Tells a missing list from an empty one: -1 stands for no usable items, while an empty
        // list would give 0.
        QTest::addColumn<int>("items");       // -1: absent
        const QString ok = R"({"status":"done","summary":"S","items":[{"title":"T","verified":true}]})";
        QTest::newRow("plain") << "Done.\nRESULT: " + ok << "done" << 1;
        // Marks around the whole line are stripped before it is read. Bold around the label alone,
        // two rows down, is not recognised and gives no report.
        QTest::newRow("bold whole line") << "**RESULT: " + ok + "**" << "done" << 1;
        QTest::newRow("backticks, lower case") << "`result: " + ok + "`" << "done" << 1;
        QTest::newRow("only the label bold") << "**RESULT:** " + ok << "" << -1;
        QTest::newRow("last of two counts") << "RESULT: {\"status\":\"failed\"}\nRESULT: " + ok << "done" << 1;
        // The last report line decides even if it cannot be parsed. The reader does not go back to
        // the earlier good one, so an outdated result is not taken for the final one.
        QTest::newRow("a later report line that is broken wins") << "RESULT: " + ok + "\nRESULT: {oops" << "" << -1;
        QTest::newRow("text after it") << "RESULT: " + ok + "\nThanks!" << "done" << 1;
        QTest::newRow("no status") << R"(RESULT: {"summary":"S"})" << "" << -1;
        QTest::newRow("invalid JSON") << "RESULT: {status: done}" << "" << -1;
        // One entry of the wrong kind drops the whole list but keeps the status. Returning just
        // the good entry would make the list look complete.
        QTest::newRow("an item not an object") << R"(RESULT: {"status":"done","items":[{"title":"T"},3]})" << "done" << -1;
        QTest::newRow("no line") << "All done, 3 tasks." << "" << -1;
    }
    void reportLine()
    {
        QFETCH(QString, output);
        QFETCH(QString, status);
        QFETCH(int, items);
        const auto report = ActionRunner::report(output);
        QCOMPARE(report.has_value(), !status.isEmpty());
        // The rows without a report end here; the values below exist only when there is one.
        if (!report)
            return;
        QCOMPARE(report->status, status);
        QCOMPARE(report->items ? int(report->items->size()) : -1, items);
    }

    void destructiveWords()
    {
        // The check finds such words in any case and also in inflected forms like "REMOVED". Its
        // answer decides whether the connector's deleting tools are withheld from a run.
        QVERIFY(ActionRunner::allowsDestructive("Archive the old card"));
        QVERIFY(ActionRunner::allowsDestructive("Mark the tasks as REMOVED"));
        QVERIFY(!ActionRunner::allowsDestructive("Create a task for each item"));
    }

    // --- The queue -------------------------------------------------------------

    // The "RESULT:" line decides how a run ends; what Claude Code was given
    // is the connector's tools only.
    void runEndsByItsReport_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<ActionRun::Status>("status");
        QTest::addColumn<QString>("error");  // empty: none
        QTest::addColumn<QString>("title");
        // (A web link inside a raw string would read as a comment to moc.)
        const QString verified = "[{\"title\":\"A\",\"url\":\"https:\/\/linear.app/t/1\",\"verified\":true},"
                                 "{\"title\":\"B\",\"verified\":true}]";
        // The status is compared without regard to case. A run counts as done only if it reports
        // done and every listed item is verified.
        QTest::newRow("done, every item read back")
            << "Made them.\n" + resultLine("Done", "Added 2 tasks to Linear", verified) << Status::done << "" << "Added 2 tasks to Linear";
        // Item B has no "verified" value, which reads as false. One such item is enough to turn
        // the whole run to unconfirmed.
        QTest::newRow("done, one unverified")
            << resultLine("done", "Added 2", R"([{"title":"A","verified":true},{"title":"B"}])") << Status::unconfirmed << "" << "Added 2";
        // An empty list proves nothing, so the claim of being done is not accepted.
        QTest::newRow("done without items") << resultLine("done", "", "[]") << Status::unconfirmed << "" << "Finished in Linear";
        // A partial result stays unconfirmed even though both items it lists are verified.
        QTest::newRow("partial") << resultLine("partial", "Added 1 of 2", verified) << Status::unconfirmed << "" << "Added 1 of 2";
        // For a failed run the summary is used as the error text, and the title falls back to the
        // fixed wording.
        QTest::newRow("failed in capitals")
            << resultLine("FAILED", "No project named Apollo", "[]") << Status::failed << "No project named Apollo" << "Failed in Linear";
        // Without a report the run may still have changed something, so it is unconfirmed and not
        // failed. What was answered is quoted in the error.
        QTest::newRow("no report")
            << "I made the tasks." << Status::unconfirmed << "No result report. Claude said: I made the tasks." << "Finished in Linear";
    }
    void runEndsByItsReport()
    {
        QFETCH(QString, answer);
        QFETCH(ActionRun::Status, status);
        QFETCH(QString, error);
        QFETCH(QString, title);
        FakeAgent agent;
        Replies replies(agent);
        replies.set("one", streamReply(answer));
        AppModel::resetShared();
        ActionRunner runner;
        Application::connectActions(runner, AppModel::shared());
        const ActionRun queued = runner.enqueue(linear(), "Create one task per item", Replies::content("one"), "Weekly sync", "cap-1");
        // No other run is at work, so this one starts within enqueue() and the returned copy
        // already says running.
        QCOMPARE(queued.status, Status::running);
        QTRY_VERIFY_WITH_TIMEOUT(ended(runner, queued.id), 15000);

        // Looked up again because the value returned by enqueue() is a copy from the start and
        // does not follow the run.
        const ActionRun run = *runner.run(queued.id);
        QCOMPARE(run.status, status);
        QCOMPARE(run.error.value_or(QString()), error);
        QCOMPARE(run.title(), title);
        QVERIFY(run.finished);
        // The file holds the final state, once written.
        BackgroundWriter::shared().waitFor(ActionRunner::folder());
        const auto onDisk = ActionRun::fromJson(
            QJsonDocument::fromJson(TestSupport::readAll(ActionRunner::folder() + '/' + run.id + ".json")).object());
        QCOMPARE(onDisk->status, status);
        // When a run ends, the pill switches to showing it.
        QCOMPARE(AppModel::shared().mode(), PillMode::action(run.id));

        // The id is the local start minute, the app in lower case and six hex digits, as in
        // "2025-03-04-0915-linear-4e22b1". It also serves as the file name.
        QVERIFY(QRegularExpression(R"(^\d{4}-\d\d-\d\d-\d{4}-linear-[0-9a-f]{6}$)").match(run.id).hasMatch());
        // The recorded arguments are separated by NUL bytes. If the agent left no record the list
        // is empty, and the comparisons below fail without reading a missing file.
        const QStringList argv = QFile::exists(agent.record() + "/one/argv") ? [&] {
            QList<QByteArray> parts = TestSupport::readAll(agent.record() + "/one/argv").split('\0');
            // The last argument is followed by a NUL too, so splitting leaves an empty piece at
            // the end.
            parts.removeLast();
            QStringList a;
            for (const QByteArray &p : parts)
                a << QString::fromUtf8(p);
            return a;
        }() : QStringList();
        QCOMPARE(argv.value(1), "Do the instruction in stdin with Linear.");
        // If the option is missing, indexOf() gives -1 and the look-up lands on argument 0, which
        // does not match, so the check fails cleanly. The options below are read in the same way.
        QCOMPARE(argv.value(argv.indexOf("--model") + 1), "sonnet");
        QCOMPARE(argv.value(argv.indexOf("--system-prompt") + 1), ActionRunner::systemPrompt());
        // Naming the server alone allows all of its tools. The deleting one is then taken away by
        // the next option, because this instruction contains no word that asks for it.
        QCOMPARE(argv.value(argv.indexOf("--allowedTools") + 1), "mcp__claude_ai_Linear");
        QCOMPARE(argv.value(argv.indexOf("--disallowedTools") + 1), "mcp__claude_ai_Linear__delete_issue");
        QVERIFY(!argv.contains("--mcp-config"));  // an account connector brings its own server
        QCOMPARE(TestSupport::readAll(agent.record() + "/one/stdin"),
                 ("# INSTRUCTION\nCreate one task per item\n\n# FROM\nWeekly sync\n\n# CONTENT\n" + Replies::content("one")).toUtf8());

        const QStringList log = actionLog(agent);
        QCOMPARE(log.value(0), "queued " + run.id + ": Create one task per item");
        // The closing log line carries the summary if there is one, otherwise the error.
        QCOMPARE(log.value(1), ActionRun::statusText(status) + ' ' + run.id + ": " + (run.summary.isEmpty() ? error : run.summary));
    }

    void summaryKeepsItsFirst140Characters()
    {
        FakeAgent agent;
        Replies replies(agent);
        // 40 times 5 characters make 200. Cutting at 140 leaves 28 words with the last space still
        // there, so the summary is not trimmed after the cut.
        const QString longSummary = QString("word ").repeated(40);
        replies.set("long", streamReply(resultLine("done", longSummary, R"([{"title":"A","verified":true}])")));
        ActionRunner runner;
        const QString id = runner.enqueue(linear(), "Archive the old card", Replies::content("long"), "x").id;
        QTRY_VERIFY_WITH_TIMEOUT(ended(runner, id), 15000);
        QCOMPARE(runner.run(id)->summary, longSummary.left(140));
        QVERIFY(actionLog(agent).last().endsWith(": " + longSummary.left(140)));
        // The instruction speaks of archiving: nothing is forbidden.
        QVERIFY(!QString::fromUtf8(TestSupport::readAll(agent.record() + "/long/argv")).contains("--disallowedTools"));
    }

    // Two work at a time, oldest first; a stopped run frees its place; a
    // queued one that is stopped never starts.
    void twoAtATime()
    {
        FakeAgent agent;
        Replies replies(agent);
        const QByteArray done = streamReply(resultLine("done", "Made it", R"([{"title":"A","verified":true}])"));
        for (const QString &name : {"a", "b", "c", "d"})
            replies.set(name, done);
        // a and b hold both places for longer than the test needs, so c and d have to wait until
        // one of them is stopped.
        replies.delay("a", 30);
        replies.delay("b", 30);

        ActionRunner runner;
        const QString a = runner.enqueue(linear(), "Make", Replies::content("a"), "x").id;
        const QString b = runner.enqueue(linear(), "Make", Replies::content("b"), "x").id;
        const QString c = runner.enqueue(linear(), "Make", Replies::content("c"), "x").id;
        const QString d = runner.enqueue(linear(), "Make", Replies::content("d"), "x").id;
        QCOMPARE(runner.run(a)->status, Status::running);
        QCOMPARE(runner.run(b)->status, Status::running);
        QCOMPARE(runner.run(c)->status, Status::queued);
        QCOMPARE(runner.run(d)->status, Status::queued);
        QVERIFY(runner.hasActive());
        QCOMPARE(runner.runs().first().id, d);  // newest first

        // A waiting run has no process to end, so its stop takes effect at once and can be checked
        // without waiting.
        runner.stop(d);
        QCOMPARE(runner.run(d)->status, Status::stopped);
        QVERIFY(runner.run(d)->finished);

        // The pid file shows that the process has really started. Stopping earlier would not test
        // that a live process is ended.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(agent.record() + "/a/pid"), 10000);
        const qint64 pidA = TestSupport::readAll(agent.record() + "/a/pid").trimmed().toLongLong();
        runner.stop(a);
        // Stopping a running run is not immediate: the status changes once its process is done
        // with, hence the wait here but not for d.
        QTRY_COMPARE_WITH_TIMEOUT(runner.run(a)->status, Status::stopped, 10000);
        // A stop the user asked for is not reported as an error.
        QVERIFY(!runner.run(a)->error);
        QVERIFY(gone(pidA));
        // c, the older waiting run, takes the free place and finishes.
        QTRY_COMPARE_WITH_TIMEOUT(runner.run(c)->status, Status::done, 15000);
        // The agent makes a folder for each marker it is started with, so a missing "d" shows that
        // the stopped run was not picked up when a place came free.
        QVERIFY(!QFile::exists(agent.record() + "/d"));
        QCOMPARE(runner.run(b)->status, Status::running);

        // Stopping a finished run changes nothing.
        const ActionRun finished = *runner.run(c);
        runner.stop(c);
        QCOMPARE(*runner.run(c), finished);
        runner.stop(b);
        QTRY_COMPARE_WITH_TIMEOUT(runner.run(b)->status, Status::stopped, 10000);
        QVERIFY(!runner.hasActive());
    }

    void sameRequestWhileActiveIsNotQueuedTwice()
    {
        FakeAgent agent;
        Replies replies(agent);
        replies.set("slow", streamReply(resultLine("done", "ok", R"([{"title":"A","verified":true}])")));
        replies.delay("slow", 30);
        ActionRunner runner;
        const ActionRun first = runner.enqueue(linear(), "Make", Replies::content("slow"), "x");
        // The key is made of the connector and the trimmed content only. Other instruction words,
        // another source name and extra white space therefore still lead to the active run, which
        // is returned in place of a new one.
        const ActionRun again = runner.enqueue(linear(), "Other words", "  " + Replies::content("slow") + "\n", "y");
        QCOMPARE(again.id, first.id);
        QCOMPARE(runner.runs().size(), 1);
        QCOMPARE(runner.latest(linear().id, Replies::content("slow"))->id, first.id);
        // Given only the content, latest() looks across all connectors; with a connector id it
        // finds runs of that one alone.
        QCOMPARE(runner.latest("\n" + Replies::content("slow"))->id, first.id);
        QVERIFY(!runner.latest("claude.ai Slack", Replies::content("slow")));
        runner.stop(first.id);
        QTRY_VERIFY_WITH_TIMEOUT(ended(runner, first.id), 10000);
    }

    // The look-ups follow the list as it is replaced: the newest run of
    // each request and of each content, and each run by its id.
    void lookUpsFollowTheList()
    {
        // The key has to be filled in as enqueue() would do it, because assign() takes the runs as
        // they are and the look-ups go by request.
        const auto made = [](const QString &id, const QString &connector, const QString &content) {
            ActionRun run;
            run.id = id;
            run.key = ActionRun::keyOf(connector, content);
            run.content = content;
            return run;
        };
        ActionRunner runner;
        // The list is ordered newest first, so of the two runs with the same request the look-up
        // has to give the one that comes first.
        runner.assign({made("new", "linear", "a"), made("old", "linear", "a"), made("other", "slack", "b")});
        QCOMPARE(runner.latest("linear", "a")->id, "new");
        QCOMPARE(runner.latest(" a\n")->id, "new");
        QCOMPARE(runner.run("old")->id, "old");
        // With "new" gone, the same request must lead to "old". An index that was only added to
        // would still point to the removed run.
        runner.assign({made("other", "slack", "b"), made("old", "linear", "a")});
        QCOMPARE(runner.latest("linear", "a")->id, "old");
        QCOMPARE(runner.latest("b")->id, "other");
        QVERIFY(!runner.run("new"));
        QVERIFY(!runner.latest("c"));
    }

    // A repeat in the same minute gets its own id and file; the first run's
    // file stays as it was.
    void retryKeepsTheFirstRun()
    {
        FakeAgent agent;
        Replies replies(agent);
        // Only the first start gets the answer without a report. Both runs have the same content,
        // so the agent's count goes on and the retry, its second start, gets the good answer.
        replies.set("r", streamReply("no report"), 1);
        replies.set("r", streamReply(resultLine("done", "Made it", R"([{"title":"A","verified":true}])")));
        ActionRunner runner;
        const ActionRun first = runner.enqueue(linear(), "Make", Replies::content("r"), "x", std::nullopt, "thread-1");
        QTRY_VERIFY_WITH_TIMEOUT(ended(runner, first.id), 15000);
        const ActionRun firstEnded = *runner.run(first.id);
        QCOMPARE(firstEnded.status, Status::unconfirmed);
        // The file is written in the background. Reading it before the writer is done could catch
        // an earlier state and make the comparison below meaningless.
        BackgroundWriter::shared().waitFor(ActionRunner::folder());
        const QByteArray firstFile = TestSupport::readAll(ActionRunner::folder() + '/' + first.id + ".json");

        const auto second = runner.retry(firstEnded);
        QVERIFY(second);
        // Characters 11 to 14 of the id are its hour and minute, "0915" in
        // "2025-03-04-0915-linear-4e22b1". The "-2" is expected only while that minute lasts;
        // after it the new id differs by its time.
        if (QDateTime::currentDateTime().toString("HHmm") == first.id.mid(11, 4))
            QCOMPARE(second->id, first.id + "-2");
        QVERIFY(second->id != first.id);
        // The retry keeps the link to the conversation that the first run came from.
        QCOMPARE(second->askThread, std::optional<QString>("thread-1"));
        QTRY_VERIFY_WITH_TIMEOUT(ended(runner, second->id), 15000);
        QCOMPARE(runner.run(second->id)->status, Status::done);
        QCOMPARE(*runner.run(first.id), firstEnded);
        BackgroundWriter::shared().waitFor(ActionRunner::folder());
        QCOMPARE(TestSupport::readAll(ActionRunner::folder() + '/' + first.id + ".json"), firstFile);
        QCOMPARE(QDir(ActionRunner::folder()).entryList({"*.json"}).size(), 2);

        // Once the connector is gone there is nothing to repeat it with.
        Connectors::shared().assign({});
        // retry() looks the connector up in the shared list and gives nothing when it is not
        // there, without adding a run to the list.
        QVERIFY(!runner.retry(firstEnded));
        QCOMPARE(runner.runs().size(), 2);
    }

    // Without the numbering the second run would take the first one's id and
    // replace its file.
    void sameRequestInTheSameMinuteGetsItsOwnFile()
    {
        FakeAgent agent;
        Connectors::shared().assign({});  // every run ends at once, as failed
        // The ids contain the minute, so if it turns between two calls they no longer share a
        // start. A second try is then practically certain to fit into one minute.
        for (int tries = 0; tries < 2; ++tries) {
            ActionRunner runner;
            const QString first = runner.enqueue(linear(), "Make", "same content", "x").id;
            // The first run has already failed, so it is no longer active and does not stand in
            // for this request. A run of its own is made, with the same minute and the same key.
            const QString second = runner.enqueue(linear(), "Make", "same content", "x").id;
            const QString third = runner.enqueue(linear(), "Make", " same content\n", "x").id;
            if (!second.startsWith(first) || !third.startsWith(first))
                continue;  // the minute turned in between: try again
            QCOMPARE(second, first + "-2");
            QCOMPARE(third, first + "-3");
            BackgroundWriter::shared().waitFor(ActionRunner::folder());  // as at a restart: all written
            for (const QString &id : {first, second, third})
                QVERIFY(QFile::exists(ActionRunner::folder() + '/' + id + ".json"));
            // A restart still knows the taken names, and a file that is no
            // run it knows (damaged, or from elsewhere) still takes its name.
            const QString foreign = ActionRunner::folder() + '/' + first + "-4.json";
            QVERIFY(TestSupport::writeFile(foreign, "not a run"));
            // A new runner has no runs in memory, so it can learn which names are taken only from
            // the folder.
            ActionRunner later;
            const QString fourth = later.enqueue(linear(), "Make", "same content", "x").id;
            if (!fourth.startsWith(first))
                continue;
            // The names up to "-3" belong to runs and "-4" to the foreign file, so the next free
            // number is 5.
            QCOMPARE(fourth, first + "-5");
            QCOMPARE(TestSupport::readAll(foreign), QByteArray("not a run"));
            BackgroundWriter::shared().waitFor(ActionRunner::folder());
            // Three runs of the first runner, the foreign file and the fourth run make five: no
            // file was replaced.
            QCOMPARE(QDir(ActionRunner::folder()).entryList({"*.json"}).size(), 5);
            return;
        }
        QFAIL("the minute kept turning");
    }

    void connectorGoneBeforeStart()
    {
        FakeAgent agent;
        Connectors::shared().assign({});
        ActionRunner runner;
        // The connector passed in is not enough. Whether it is still connected is decided by the
        // shared list, which is empty here, so the run comes back already failed.
        const ActionRun run = runner.enqueue(linear(), "Make", "content", "x");
        QCOMPARE(run.status, Status::failed);
        QCOMPARE(*run.error, "Linear isn't connected any more. Check Claude: Settings → Connectors.");
        QVERIFY(!agent.ran());
    }

    // Tools that load on the fourth attempt: three log lines, then the run
    // goes on; never loading fails it.
    void toolsNotLoadedYet_data()
    {
        QTest::addColumn<bool>("loadsOnFourth");
        QTest::newRow("loads on the fourth attempt") << true;
        QTest::newRow("never loads") << false;
    }
    void toolsNotLoadedYet()
    {
        QFETCH(bool, loadsOnFourth);
        FakeAgent agent;
        Replies replies(agent);
        // When the tools are never to load, the general reply lacks them as well, so the fourth
        // attempt fails like the three before it.
        const QByteArray answer = streamReply(resultLine("done", "ok", R"([{"title":"A","verified":true}])"), loadsOnFourth);
        for (int n = 1; n <= 3; ++n)
            replies.set("late", streamReply("", false), n);
        replies.set("late", answer);
        ActionRunner runner;
        // Shortens the wait between attempts, so that three pauses fit easily into the time the
        // test allows.
        runner.timing.retryPauseMs = 50;
        const QString id = runner.enqueue(linear(), "Make", Replies::content("late"), "x").id;
        QTRY_VERIFY_WITH_TIMEOUT(ended(runner, id), 20000);
        const ActionRun run = *runner.run(id);
        const QStringList retries = actionLog(agent).filter("tools not loaded yet");
        // Three lines in both cases: the message announces another start, and after the fourth
        // attempt there is none.
        QCOMPARE(retries.size(), 3);
        QCOMPARE(retries[2], id + ": Linear tools not loaded yet (attempt 3), starting again");
        if (loadsOnFourth) {
            QCOMPARE(run.status, Status::done);
        } else {
            QCOMPARE(run.status, Status::failed);
            // Without its tools the agent could not touch the connector, so this run can be called
            // failed and the user need not check anything.
            QCOMPARE(*run.error, "Linear didn't load in time, so nothing was changed. Try again in a minute.");
        }
        // The agent counts its own starts, which shows that there was no fifth attempt the log did
        // not mention.
        QCOMPARE(TestSupport::readAll(agent.path() + "/replies/late.count").trimmed(), "4");
    }

    void stopDuringThePauseEndsWithoutAnotherAttempt()
    {
        FakeAgent agent;
        Replies replies(agent);
        replies.set("never", streamReply("", false));
        ActionRunner runner;
        runner.timing.retryPauseMs = 10 * 60 * 1000;  // the stop cannot race the next attempt
        const QString id = runner.enqueue(linear(), "Make", Replies::content("never"), "x").id;
        // The log line marks the end of the first attempt, so the stop falls into the pause and
        // not into a running process.
        QTRY_VERIFY_WITH_TIMEOUT(!actionLog(agent).filter("attempt 1").isEmpty(), 10000);
        runner.stop(id);
        QTRY_COMPARE_WITH_TIMEOUT(runner.run(id)->status, Status::stopped, 10000);
        // Still one start: the stop ends the pause and cancels the attempt that would have
        // followed.
        QCOMPARE(TestSupport::readAll(agent.path() + "/replies/never.count").trimmed(), "1");
    }

    // Runs the agent did not finish normally.
    void agentFailures_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("delay");
        QTest::addColumn<ActionRun::Status>("status");
        QTest::addColumn<QString>("error");
        // The limit is half a second, which in whole minutes is 0. The run is unconfirmed because
        // it may have made changes before it was cut off.
        QTest::newRow("over the time limit") << streamReply("never printed") << 30 << Status::unconfirmed
                                             << "It ran for over 0 minutes and was stopped.";
        // The tools are listed here, so the failure comes from the error result alone and not from
        // the repeated attempts for missing tools.
        QTest::newRow("not signed in") << streamReply("Not logged in · Please run /login", true, true) << 0
                                       << Status::failed << AgentFailure::notLoggedIn().description();
    }
    void agentFailures()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, delay);
        QFETCH(ActionRun::Status, status);
        QFETCH(QString, error);
        FakeAgent agent;
        Replies replies(agent);
        replies.set("r", reply);
        if (delay)
            replies.delay("r", delay);
        ActionRunner runner;
        // Only the slow reply meets the time limit: a busy machine may take
        // longer than that just to start the agent.
        runner.timing.attemptTimeout = delay ? 0.5 : 120;
        const QString id = runner.enqueue(linear(), "Make", Replies::content("r"), "x").id;
        QTRY_VERIFY_WITH_TIMEOUT(ended(runner, id), 15000);
        QCOMPARE(runner.run(id)->status, status);
        QCOMPARE(runner.run(id)->error.value_or(QString()), error);
    }

    // The app quits while a run works: the next launch finds it interrupted.
    void interruptedAfterARestart()
    {
        FakeAgent agent;
        Replies replies(agent);
        replies.set("busy", streamReply("x"));
        replies.delay("busy", 30);
        QString id;
        {
            // The inner block stands for the first launch: leaving it destroys the runner while
            // its agent is still at work, as when the app quits.
            ActionRunner before;
            id = before.enqueue(linear(), "Make", Replies::content("busy"), "x").id;
            // Waits for the process to be up, so that there is something to interrupt and a pid to
            // look for afterwards.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(agent.record() + "/busy/pid"), 10000);
        }
        // A new launch starts with an empty model, so the inbox entry below can come only from
        // loading the file.
        AppModel::resetShared();
        ActionRunner after;
        Application::connectActions(after, AppModel::shared());
        after.load();
        // The files are read on a worker, so the run appears a little after load() has returned.
        QTRY_VERIFY(after.run(id));
        QCOMPARE(after.run(id)->status, Status::interrupted);
        QCOMPARE(AppModel::shared().inbox().value(0).id(), "action-" + id);
        // Destroying the runner must also end the agent's process, or it would go on making
        // changes that the app no longer follows.
        QVERIFY(gone(TestSupport::readAll(agent.record() + "/busy/pid").trimmed().toLongLong()));
    }
};

QTEST_GUILESS_MAIN(ActionsTest)
#include "test_actions.moc"
