#pragma once
#include "memory/memory_text.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

struct CaptureRecord;

// A link inside memory markdown: "[[target]]" or "[[target|title]]".
struct WikiLink
{
    QString target;
    QString title;

    bool operator==(const WikiLink &) const = default;

    // Every link in the text, left to right, never overlapping.
    static QList<WikiLink> all(const QString &text);
    // The first link of the text, if any (cheaper than all()).
    static std::optional<WikiLink> first(const QString &text);
    // The text with every link replaced by its title.
    static QString plain(const QString &text);
    // The link by which the memory refers to a capture.
    static WikiLink capture(const CaptureRecord &record);

    // The folder name of the capture the link points into, if it does.
    std::optional<QString> captureID() const;
    // "[[target|title]]", kept on one line.
    QString text() const;
};

// One bullet of a page's "Timeline" section.
struct TimelineEntry
{
    QString date;                   // "yyyy-MM-dd", or empty
    std::optional<WikiLink> source; // first link after the day
    QString text;                   // what the bullet says, links shown by title

    bool operator==(const TimelineEntry &) const = default;

    // Reads a bullet text (without its "- ").
    static TimelineEntry parse(const QString &bullet);

    // The first entry of each capture a timeline links, in the timeline's
    // order: it decides what a page says of that capture.
    struct CaptureLink
    {
        QString captureID;
        const TimelineEntry *entry;  // in the timeline given
    };
    static QList<CaptureLink> firstPerCapture(const QList<TimelineEntry> &timeline);
};

// The line model of one memory page: frontmatter fields, free lines before the
// first "## " heading, and the sections under those headings. Everything the
// user wrote by hand is kept, so a page read and rendered comes back as it was
// (up to the small normalisations render() documents).
struct MarkdownDoc
{
    struct Section
    {
        QString heading;
        QStringList lines;
        bool operator==(const Section &) const = default;
    };

    QList<QPair<QString, QString>> fields;
    QStringList preamble;
    QList<Section> sections;

    bool operator==(const MarkdownDoc &) const = default;

    static MarkdownDoc parse(const QString &text);

    // The value of the first field with exactly this key, or "".
    QString field(const QString &key) const;
    // The lines of the first section with this heading (case ignored).
    QStringList lines(const QString &heading) const;
    // The bullet texts ("- " lines, indented or not) of that section.
    QStringList bullets(const QString &heading) const;

    // Sets a field: the value is put on one line and trimmed; an empty value
    // never clears an existing field, and onlyIfEmpty keeps a value that is
    // already there. A new key is appended, even with an empty value.
    void setField(const QString &key, const QString &value, bool onlyIfEmpty);
    // Appends "- text" to the section (created at the end when missing), so
    // that the section ends with exactly one blank line.
    void appendBullet(const QString &text, const QString &heading);

    // The whole file. Drops blank lines at both ends, ends with one line feed,
    // and puts a blank line before a heading that follows a non-blank line.
    QString render() const;
};
