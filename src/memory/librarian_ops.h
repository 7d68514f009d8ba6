#pragma once
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The memory update the agent returns for one capture: pages to create or
// update, promises made, promises kept and content ideas. Every list is
// absent when its key was missing or null.
struct LibrarianOps
{
    // One person or one project.
    struct Entity
    {
        std::optional<QString> slug;
        QString name;
        std::optional<QString> company;
        std::optional<QString> role;
        std::optional<QString> status;
        std::optional<QStringList> about;
        std::optional<QString> timeline;
        bool operator==(const Entity &) const = default;
    };

    struct Promise
    {
        QString owner;
        std::optional<QString> to;
        QString text;
        std::optional<QString> due;
        bool operator==(const Promise &) const = default;
    };

    struct Idea
    {
        QString hook;
        std::optional<QString> angle;
        bool operator==(const Idea &) const = default;
    };

    std::optional<QList<Entity>> people;
    std::optional<QList<Entity>> projects;
    std::optional<QList<Promise>> promises;
    std::optional<QStringList> closedPromises;  // "closed_promises"
    std::optional<QList<Idea>> ideas;

    bool operator==(const LibrarianOps &) const = default;

    // The object between the first "{" and the last "}" of an answer, decoded
    // strictly: a missing required key or a value of the wrong JSON type
    // anywhere rejects the whole answer. Unknown keys are ignored, null counts
    // as absent.
    static std::optional<LibrarianOps> decode(const QString &answer);
    static std::optional<LibrarianOps> fromJson(const QJsonObject &object);
    // The same keys back, absent values left out.
    QJsonObject toJson() const;

    // What the agent is told.
    static QString systemPrompt();
    static QString instruction();
};
