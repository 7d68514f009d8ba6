#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One thing an action run made or changed in the work app, as the agent
// reported it.
struct ActionRunItem
{
    QString title;
    std::optional<QString> url;  // the web link the app's tools gave, when any
    bool verified = false;       // the agent read it back and saw it

    bool operator==(const ActionRunItem &) const = default;

    QJsonObject toJson() const;
    // Lenient: a missing or mistyped title is empty, verified false; a url
    // that is not text or only blanks gives no link.
    static ActionRunItem fromJson(const QJsonObject &object);
};

// One instruction carried out in one work app through Claude Code, stored as
// "actions/<id>.json" under the library root.
struct ActionRun
{
    enum class Status { queued, running, done, unconfirmed, failed, stopped, interrupted };
    using Item = ActionRunItem;

    QString id;
    QString key;          // the repeat key, keyOf(connectorID, content)
    QString app;          // the work app's display name when queued
    QString connectorID;
    QString icon;
    QString instruction;
    QString content;
    QString about;        // where the content comes from
    std::optional<QString> captureID;
    std::optional<QString> askThread;
    Status status = Status::queued;
    QDateTime started;
    std::optional<QDateTime> finished;
    QString summary;      // at most 140 characters
    QList<Item> items;
    std::optional<QString> error;

    bool operator==(const ActionRun &) const = default;

    // The repeat key: the first 8 bytes of the SHA-256 of connector id, a line
    // feed and the trimmed content, as 16 lower-case hex digits.
    static QString keyOf(const QString &connectorID, const QString &content);

    static QString statusText(Status status);
    static std::optional<Status> statusFrom(const QString &text);
    static bool isActive(Status status) { return status == Status::queued || status == Status::running; }
    static bool needsCheck(Status status)
    {
        return status == Status::unconfirmed || status == Status::stopped || status == Status::interrupted;
    }
    bool isActive() const { return isActive(status); }
    bool needsCheck() const { return needsCheck(status); }

    // The one-line status of the run.
    QString title() const;
    // The warning shown before repeating a run that may have left changes.
    std::optional<QString> checkFirst() const;

    // The file form: sixteen keys, absent optionals left out, dates in UTC
    // with whole seconds.
    QJsonObject toJson() const;
    // Strict on every required field; nullopt when the object is not a run.
    static std::optional<ActionRun> fromJson(const QJsonObject &object);
};
