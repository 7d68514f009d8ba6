#pragma once
#include "memory/markdown_doc.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// A person or project page of the memory.
struct MemoryEntity
{
    enum class Kind { person, project };
    static QString raw(Kind kind);                       // "people" / "projects" (folder names)
    static std::optional<Kind> kindFromRaw(const QString &raw);

    Kind kind = Kind::person;
    QString id;        // slug = file name without ".md"
    QString name;      // "name" field, or the slug
    QString subtitle;  // projects: status; people: role · company
    QString lastSeen;  // "yyyy-MM-dd" or empty
    QStringList about;
    QList<TimelineEntry> timeline;
    QString url;       // the page file
    QString role;
    QString company;
    QStringList emails;

    bool operator==(const MemoryEntity &) const = default;
};

// One line of promises.md.
struct PromiseItem
{
    enum class Urgency { overdue = 0, today = 1, soon = 2, waiting = 3, open = 4 };
    static std::optional<Urgency> urgencyFromRaw(int raw);

    QString id;
    bool done = false;
    QString text;
    QString owner;
    QString recipient;
    std::optional<QString> recipientSlug;
    QString due;
    std::optional<WikiLink> source;
    QString date;          // made-on day
    QString snoozedUntil;  // day

    bool operator==(const PromiseItem &) const = default;

    // The due phrase resolved against the made-on day.
    std::optional<QDateTime> dueDate() const;
    // How many due phrases were resolved (dueDate()), on any thread: a list
    // over many promises resolves each once a pass (MemoryStore::DueMemo).
    static quint64 dueReads();
    Urgency urgency(const QDateTime &now) const;
    // The rule behind urgency(): from today, the due day (if any) and the
    // made-on day (invalid when unknown).
    static Urgency urgencyOn(const QDate &today, const std::optional<QDate> &dueDay, const QDate &madeDay);
    // Labels relative to the memory clock's today; `dueAt` as dueDate()
    // gives it.
    QString dueText() const;
    QString dueText(const std::optional<QDateTime> &dueAt) const;
    QString ageText() const;
    bool isSnoozed() const;
    bool isSnoozed(const QDate &today) const;

    bool isMine() const;
    QString otherName() const;
    std::optional<QString> otherSlug() const;
    QStringList involvesSlugs() const;
};

// One line of ideas.md.
struct IdeaItem
{
    QString id;
    QString hook;
    QString angle;
    std::optional<WikiLink> source;
    QString date;

    bool operator==(const IdeaItem &) const = default;
};

// A company derived from a registrable e-mail domain.
struct Company
{
    QString domain;
    QString name;
    QStringList personSlugs;
    QStringList captureIDs;

    bool operator==(const Company &) const = default;
};
