#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// A work app (task tracker, chat, CRM, mail or calendar service) connected to
// Claude Code as an MCP server.
struct Connector
{
    enum class Status { unknown, connected, needsLogin, failed };

    QString id;                     // the server name as Claude Code reports it
    QString app;                    // display name
    QString icon;                   // symbol name shown for the app
    std::optional<QString> config;  // MCP configuration of a local server; none for account servers
    Status status = Status::unknown;
    bool featured = false;          // the server matched the catalogue
    QStringList tools;              // its MCP tools, each starting with allow() + "__"

    bool operator==(const Connector &) const = default;

    // "mcp__" + id with every character other than a letter, a number, "_"
    // or "-" replaced by "_".
    QString allow() const;
    // The tools whose last part (after the last "__") speaks of deleting,
    // removing, archiving, trashing, destroying or purging.
    QStringList destructiveTools() const;
    // The instruction proposed when a result is sent to this app.
    QString defaultInstruction() const;

    // "unknown", "connected", "needsLogin", "failed".
    static QString statusName(Status status);
};

// The connectors Claude Code can reach, learnt from a short probe run of
// Claude Code (its start-up event) and completed with the local servers of
// ~/.claude.json. Probed at most once an hour. Main thread only.
class Connectors : public QObject
{
    Q_OBJECT
public:
    static Connectors &shared();

    struct Server
    {
        QString name;
        Connector::Status status = Connector::Status::unknown;
        bool operator==(const Server &) const = default;
    };
    struct Probe
    {
        QList<Server> servers;
        QStringList tools;
    };

    // Claude Code names the servers of the user's account with this prefix.
    static inline const QString accountPrefix = QStringLiteral("claude.ai ");
    // Icon of an app the catalogue does not know.
    static inline const QString genericIcon = QStringLiteral("app.connected.to.app.below.fill");

    const QList<Connector> &all() const { return all_; }
    QList<Connector> usable() const;    // status is not failed
    QList<Connector> featured() const;  // usable and featured
    QList<Connector> others() const;    // usable, not featured
    bool checking() const { return checking_; }

    // Starts a probe unless one runs or the last one ended an hour ago or
    // less; returns at once.
    void refresh();

    // Replaces the list (the probe's result; tests set one directly).
    void assign(const QList<Connector> &connectors);
    // Tests: forget the last probe so the next refresh() probes again.
    void forgetLastCheck() { lastCheck_.reset(); }

    // The display name and icon of the first catalogue row whose key the
    // lower-cased name contains.
    static std::optional<std::pair<QString, QString>> catalogue(const QString &name);
    // The connector list from a probe and the local configurations.
    static QList<Connector> build(const Probe &probe, const QHash<QString, QString> &configs);
    // The start-up event, when the line is one.
    static std::optional<Probe> parseInit(const QByteArray &line);
    // Runs Claude Code until its start-up event; blocks for up to 60 s.
    static Probe probe();
    // Server name → a one-server MCP configuration, from ~/.claude.json.
    static QHash<QString, QString> localConfigs();
    // "connectors: Linear (account)=connected, Slack=needsLogin".
    static QString logLine(const QList<Connector> &connectors);

signals:
    void allChanged();
    void checkingChanged();
    void refreshed();  // after each probe's list was applied

private:
    explicit Connectors(QObject *parent = nullptr);
    void setChecking(bool checking);

    QList<Connector> all_;
    bool checking_ = false;
    std::optional<QDateTime> lastCheck_;
};
