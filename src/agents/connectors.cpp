/*
 * Keeps a list of the work apps that Claude Code reaches through MCP servers. refresh() runs
 * probe() and localConfigs() on the agent pool, then goes on in this object's own thread, where
 * build() merges the two results and assign() publishes the list. probe() starts Claude Code and
 * hands its output line by line to parseInit(), which recognises the start-up event. all_,
 * checking_ and lastCheck_ have no lock, so they must be touched on the object's thread only; the
 * static functions that run on the pool use none of them.
 */
#include "agents/connectors.h"

#include "agents/agent_process.h"
#include "agents/claude_runner.h"
#include "library/app_log.h"
#include "library/text_utils.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent>

namespace {

// The key is looked for inside a lower-cased name, so it must itself be written in lower case or
// it can never match.
struct CatalogueRow
{
    const char *key;
    const char *app;
    const char *icon;
};

// Order matters, because catalogue() takes the first row that matches. "jira" and "atlassian"
// share one display name, so build() treats servers with either name as the same app.
constexpr CatalogueRow kCatalogue[] = {
    {"linear", "Linear", "checklist"},
    {"slack", "Slack", "number"},
    {"notion", "Notion", "doc.richtext"},
    {"asana", "Asana", "checklist"},
    {"jira", "Jira", "checklist"},
    {"atlassian", "Jira", "checklist"},
    {"clickup", "ClickUp", "checklist"},
    {"todoist", "Todoist", "checklist"},
    {"github", "GitHub", "chevron.left.forwardslash.chevron.right"},
    {"hubspot", "HubSpot", "person.crop.rectangle.stack"},
    {"attio", "Attio", "person.crop.rectangle.stack"},
    {"gmail", "Gmail", "envelope"},
    {"monday", "Monday", "checklist"},
    {"trello", "Trello", "checklist"},
    {"calendar", "Google Calendar", "calendar"},
    {"drive", "Google Drive", "folder"},
};

// In seconds; the limit for the probe's child process.
constexpr int kProbeTimeout = 60;
// In seconds, compared with the whole seconds that secsTo() gives.
constexpr qint64 kRefreshInterval = 3600;

QString logAction(const QString &level, const QString &message)
{
    AppLog::write(level, QStringLiteral("action"), message);
    return message;
}

QStringList toolsOf(const QString &allow, const QStringList &tools)
{
    QStringList own;
    // The separator is part of the prefix, so one server cannot claim the tools of another whose
    // name only starts the same: "mcp__slack__" does not match "mcp__slack_dev__post".
    const QString prefix = allow + QStringLiteral("__");
    for (const QString &tool : tools)
        if (tool.startsWith(prefix))
            own << tool;
    return own;
}

} // namespace

QString Connector::allow() const
{
    // For example, the id "claude.ai Linear" gives "mcp__claude_ai_Linear": the dot and the space
    // each become "_". toolsOf() matches the reported tool names against this result, so both must
    // follow the same spelling.
    QString pattern = id;
    for (QChar &c : pattern)
        if (!c.isLetter() && !c.isNumber() && c != '_' && c != '-')
            c = '_';
    return QStringLiteral("mcp__") + pattern;
}

QStringList Connector::destructiveTools() const
{
    QStringList destructive;
    for (const QString &tool : tools) {
        // Only the tool's own name is judged, so a server with "archive" in its name does not have
        // all its tools marked. "mcp__claude_ai_Linear__delete_comment" is tested as
        // "delete_comment"; a name without "__" is tested whole.
        const qsizetype split = tool.lastIndexOf(QStringLiteral("__"));
        const QString last = (split < 0 ? tool : tool.mid(split + 2)).toLower();
        for (const char *word : {"delete", "remove", "archive", "trash", "destroy", "purge"}) {
            if (last.contains(QLatin1String(word))) {
                destructive << tool;
                // One matching word is enough; going on could list the same tool twice.
                break;
            }
        }
    }
    return destructive;
}

QString Connector::defaultInstruction() const
{
    // The choice goes by display name, not by server id, so these strings must stay equal to the
    // names in the catalogue. An app without a case of its own, including one the catalogue does
    // not know, gets the task wording at the end with its name filled in.
    if (app == QLatin1String("Slack"))
        return QStringLiteral("Post this to Slack as one message. If no channel is named below, send it to me as a direct message.");
    if (app == QLatin1String("Notion"))
        return QStringLiteral("Create one Notion page with this content. Title it with the capture's title and date.");
    if (app == QLatin1String("HubSpot") || app == QLatin1String("Attio"))
        return QStringLiteral("Log this as a note on the matching contact or company. If nothing matches, stop and say so.");
    if (app == QLatin1String("Gmail"))
        return QStringLiteral("Create a draft email with this content. Do not send it.");
    return QStringLiteral("Create one task in ") + app
           + QStringLiteral(" for each action item I own (Me). Use the item as the title. Put the capture's title and "
                            "date in the description. Don't create duplicates.");
}

QString Connector::statusName(Status status)
{
    // There is no default case, so a compiler can warn when a new status is left out here.
    switch (status) {
    case Status::unknown: return QStringLiteral("unknown");
    case Status::connected: return QStringLiteral("connected");
    case Status::needsLogin: return QStringLiteral("needsLogin");
    case Status::failed: return QStringLiteral("failed");
    }
    return {};
}

Connectors &Connectors::shared()
{
    // The instance is never deleted, so it does not depend on the order of destruction at exit. A
    // QObject belongs to the thread that creates it, so the first call must come from the main
    // thread for the continuation in refresh() to run there.
    static auto *instance = new Connectors();
    return *instance;
}

Connectors::Connectors(QObject *parent) : QObject(parent) {}

QList<Connector> Connectors::usable() const
{
    QList<Connector> list;
    // Servers that are unknown or need a login stay in the list; only failed ones are left out.
    for (const Connector &c : all_)
        if (c.status != Connector::Status::failed)
            list << c;
    return list;
}

QList<Connector> Connectors::featured() const
{
    QList<Connector> list;
    // Starting from usable() means that featured() and others() never show a failed server and
    // together hold each usable one exactly once.
    for (const Connector &c : usable())
        if (c.featured)
            list << c;
    return list;
}

QList<Connector> Connectors::others() const
{
    QList<Connector> list;
    for (const Connector &c : usable())
        if (!c.featured)
            list << c;
    return list;
}

void Connectors::setChecking(bool checking)
{
    if (checking_ == checking)
        return;
    checking_ = checking;
    emit checkingChanged();
}

void Connectors::assign(const QList<Connector> &connectors)
{
    // The comparison covers every field and the order of the list, so a probe that finds nothing
    // new does not emit allChanged(). refresh() still emits refreshed() in that case.
    if (connectors == all_)
        return;
    all_ = connectors;
    emit allChanged();
}

void Connectors::refresh()
{
    if (checking_)
        return;
    // With no earlier check the probe starts at once. At exactly 3600 seconds the old result still
    // counts; at 3601 a new probe starts.
    if (lastCheck_ && lastCheck_->secsTo(QDateTime::currentDateTimeUtc()) <= kRefreshInterval)
        return;
    // Set before the work is queued, so a second call made while the probe runs returns at the
    // first check.
    setChecking(true);
    // Both calls block, the probe for up to a minute, so they run on the pool. Passing this to
    // then() brings the result back to this object's thread, where the members may be changed and
    // signals emitted.
    QtConcurrent::run(&AgentProcess::pool(), [] { return std::make_pair(probe(), localConfigs()); })
        .then(this, [this](const std::pair<Probe, QHash<QString, QString>> &found) {
            // The interval counts from the end of the probe and also starts after an empty result,
            // so a failed probe is not repeated at each call.
            lastCheck_ = QDateTime::currentDateTimeUtc();
            // Cleared before the list is replaced, so a slot on allChanged() already sees
            // checking() as false.
            setChecking(false);
            assign(build(found.first, found.second));
            logAction(QStringLiteral("INFO"), logLine(all_));
            emit refreshed();
        });
}

std::optional<std::pair<QString, QString>> Connectors::catalogue(const QString &name)
{
    const QString lower = name.toLower();
    // A key may stand anywhere in the name: "Atlassian Rovo" contains "atlassian" and gives Jira.
    for (const CatalogueRow &row : kCatalogue)
        if (lower.contains(QLatin1String(row.key)))
            return std::make_pair(QString::fromLatin1(row.app), QString::fromLatin1(row.icon));
    return std::nullopt;
}

QList<Connector> Connectors::build(const Probe &probe, const QHash<QString, QString> &configs)
{
    QList<Connector> list;
    // Account servers go first, so that the second loop can see which apps they already cover and
    // leave out local servers for the same app.
    for (const Server &server : probe.servers) {
        if (!server.name.startsWith(accountPrefix))
            continue;
        Connector c;
        // The id keeps the full reported name, because allow() must build the tool prefix from it;
        // only the display name loses the account prefix.
        c.id = server.name;
        const QString display = server.name.mid(accountPrefix.size());
        if (const auto row = catalogue(display)) {
            c.app = row->first;
            c.icon = row->second;
            c.featured = true;
        } else {
            // An account server outside the catalogue is kept under its own name. Its featured
            // flag stays false, so it shows up in others().
            c.app = display;
            c.icon = genericIcon;
        }
        c.status = server.status;
        c.tools = toolsOf(c.allow(), probe.tools);
        list << c;
    }
    for (const Server &server : probe.servers) {
        if (server.name.startsWith(accountPrefix))
            continue;
        // Unlike an account server, a local one is dropped when the catalogue does not know it.
        const auto row = catalogue(server.name);
        if (!row)
            continue;
        // The list grows as this loop runs, so of two local servers for one app, such as "jira"
        // and "atlassian", only the first reported is kept.
        const bool taken = std::any_of(list.cbegin(), list.cend(), [&](const Connector &c) { return c.app == row->first; });
        // A local server needs its configuration, so one that the probe reports but localConfigs()
        // did not find is left out.
        if (taken || !configs.contains(server.name))
            continue;
        Connector c;
        c.id = server.name;
        c.app = row->first;
        c.icon = row->second;
        c.config = configs.value(server.name);
        c.status = server.status;
        c.featured = true;
        c.tools = toolsOf(c.allow(), probe.tools);
        list << c;
    }
    return list;
}

std::optional<Connectors::Probe> Connectors::parseInit(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    // Blank lines and other output that is not a JSON object give none, which lets probe() go on
    // to the next line.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject event = doc.object();
    if (event.value(QStringLiteral("subtype")) != QStringLiteral("init"))
        return std::nullopt;

    Probe probe;
    const QJsonValue tools = event.value(QStringLiteral("tools"));
    if (tools.isArray()) {
        QStringList names;
        // A single entry that is not text discards the whole tool list, while the servers below
        // are still read.
        bool allText = true;
        for (const QJsonValue &tool : tools.toArray()) {
            allText = allText && tool.isString();
            names << tool.toString();
        }
        if (allText)
            for (const QString &name : names)
                if (name.startsWith(QStringLiteral("mcp__")))
                    probe.tools << name;
    }
    const QJsonValue servers = event.value(QStringLiteral("mcp_servers"));
    if (servers.isArray()) {
        const QJsonArray array = servers.toArray();
        const bool allObjects = std::all_of(array.begin(), array.end(), [](const QJsonValue &v) { return v.isObject(); });
        if (allObjects) {
            for (const QJsonValue &value : array) {
                const QJsonObject server = value.toObject();
                // A server without a text name is skipped alone; an entry that is not an object
                // discards the whole server list.
                if (!server.value(QStringLiteral("name")).isString())
                    continue;
                const QString status = server.value(QStringLiteral("status")).toString();
                // A missing status or any other word stays unknown, which usable() keeps.
                Connector::Status parsed = Connector::Status::unknown;
                if (status == QLatin1String("connected"))
                    parsed = Connector::Status::connected;
                else if (status == QLatin1String("needs-auth"))
                    parsed = Connector::Status::needsLogin;
                else if (status == QLatin1String("failed"))
                    parsed = Connector::Status::failed;
                probe.servers << Server{server.value(QStringLiteral("name")).toString(), parsed};
            }
        }
    }
    return probe;
}

Connectors::Probe Connectors::probe()
{
    const std::optional<QString> executable = ClaudeRunner::locate();
    // Each failure in this function gives an empty probe, which build() turns into an empty list.
    if (!executable)
        return {};

    AgentProcess::Child child;
    child.executable = *executable;
    // The prompt only serves to start a run. The stream-json format prints one event a line, which
    // the line splitting below relies on.
    child.arguments = {QStringLiteral("-p"), QStringLiteral("ok"), QStringLiteral("--model"), QStringLiteral("haiku"),
                       QStringLiteral("--tools"), QString(), QStringLiteral("--setting-sources"), QString(),
                       QStringLiteral("--output-format"), QStringLiteral("stream-json"), QStringLiteral("--verbose"),
                       QStringLiteral("--max-turns"), QStringLiteral("1")};
    child.workingDirectory = QDir::tempPath();
    child.environment = AgentProcess::environment(*executable);
    child.inputFromNull = true;
    child.timeout = kProbeTimeout;

    // Lines are taken as they arrive; the child is stopped at the start-up
    // event, so the probe never waits for an answer.
    std::optional<Probe> found;
    int lines = 0;
    QByteArray buffer;
    // A chunk may end in the middle of a line, so the rest waits in the buffer until its newline
    // arrives. The lambda holds references to local variables and must not be called after probe()
    // returns.
    child.watchOutput = [&](const QByteArray &chunk) {
        buffer.append(chunk);
        qsizetype end;
        while ((end = buffer.indexOf('\n')) >= 0) {
            const QByteArray line = buffer.left(end);
            buffer.remove(0, end + 1);
            ++lines;
            if ((found = parseInit(line)))
                return false;
        }
        return true;
    };

    const AgentProcess::Outcome outcome = AgentProcess::run(child);
    if (!outcome.started) {
        logAction(QStringLiteral("ERROR"), QStringLiteral("connector check couldn't start Claude Code: ") + outcome.startError);
        return {};
    }
    // The event counts whatever the exit status is, because the child is stopped on purpose once
    // it is found.
    if (found)
        return *found;
    const QString diagnostic = AgentProcess::utf8OrEmpty(outcome.standardError);
    // The diagnostic is added after both arg() calls, so a "%1" inside it is not taken for a
    // placeholder. Only its last 400 characters are logged.
    logAction(QStringLiteral("ERROR"), QStringLiteral("connector check: no init event (lines=%1, exit=%2) ")
                                     .arg(lines)
                                     .arg(outcome.status)
                                     + diagnostic.right(400));
    return {};
}

QHash<QString, QString> Connectors::localConfigs()
{
    const auto bytes = TextUtils::readFile(AgentProcess::home() + QStringLiteral("/.claude.json"));
    if (!bytes)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
    // For a document that did not parse, object() is empty, so this lookup can come before the
    // check.
    const QJsonValue servers = doc.object().value(QStringLiteral("mcpServers"));
    if (!doc.isObject() || !servers.isObject())
        return {};
    QHash<QString, QString> configs;
    const QJsonObject all = servers.toObject();
    for (auto it = all.begin(); it != all.end(); ++it) {
        // Each server is wrapped again under "mcpServers", giving {"mcpServers":{"linear":{…}}},
        // so every value is a complete configuration for that one server.
        const QJsonObject one{{QStringLiteral("mcpServers"), QJsonObject{{it.key(), it.value()}}}};
        configs.insert(it.key(), QString::fromUtf8(QJsonDocument(one).toJson(QJsonDocument::Compact)));
    }
    return configs;
}

QString Connectors::logLine(const QList<Connector> &connectors)
{
    QStringList entries;
    for (const Connector &c : connectors)
        entries << c.app + (c.config ? QString() : QStringLiteral(" (account)")) + QStringLiteral("=")
                       + Connector::statusName(c.status);
    return QStringLiteral("connectors: ") + entries.join(QStringLiteral(", "));
}
