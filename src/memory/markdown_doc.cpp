#include "memory/markdown_doc.h"

#include "library/capture_record.h"
#include "library/line_breaks.h"
#include "library/text_utils.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringTokenizer>

#include <algorithm>

// --- WikiLink ----------------------------------------------------------------

namespace {

struct LinkMatch
{
    qsizetype start = -1;
    qsizetype end = -1;
    WikiLink link;
};

// The first "[[target]]" or "[[target|title]]" at or after `from`. The target
// holds neither "]" nor "|"; the title holds no "]"; neither may be empty.
// Linear in the text: every candidate "[[" between two stops shares the same
// first "]"/"|" and the same first "]" after it, so each is found once.
LinkMatch findLink(const QString &text, qsizetype from)
{
    const qsizetype n = text.size();
    const auto firstOf = [&](qsizetype p, bool pipeStops) {
        while (p < n && text.at(p) != QLatin1Char(']') && !(pipeStops && text.at(p) == QLatin1Char('|')))
            ++p;
        return p;
    };
    qsizetype stop = -1;   // first "]" or "|" at or after the last target start
    qsizetype close = -1;  // first "]" at or after the last title start
    for (qsizetype i = text.indexOf(QLatin1String("[["), from); i >= 0 && i + 1 < n;
         i = text.indexOf(QLatin1String("[["), i + 1)) {
        const qsizetype targetStart = i + 2;
        if (stop < targetStart)
            stop = firstOf(targetStart, true);
        if (stop >= n)
            return {};  // no "]" or "|" left: no later "[[" can close either
        if (stop == targetStart)
            continue;
        qsizetype p = stop;
        QString title;
        if (text.at(p) == QLatin1Char('|')) {
            const qsizetype titleStart = p + 1;
            if (close < titleStart)
                close = firstOf(titleStart, false);
            if (close >= n)
                return {};
            if (close == titleStart)
                continue;
            title = text.mid(titleStart, close - titleStart);
            p = close;
        }
        if (p + 1 < n && text.at(p + 1) == QLatin1Char(']')) {
            const QString target = text.mid(targetStart, stop - targetStart);
            return {i, p + 2, {target, title.isNull() ? target : title}};
        }
    }
    return {};
}

} // namespace

QList<WikiLink> WikiLink::all(const QString &text)
{
    QList<WikiLink> result;
    for (LinkMatch m = findLink(text, 0); m.start >= 0; m = findLink(text, m.end))
        result.append(m.link);
    return result;
}

std::optional<WikiLink> WikiLink::first(const QString &text)
{
    const LinkMatch m = findLink(text, 0);
    if (m.start < 0)
        return std::nullopt;
    return m.link;
}

QString WikiLink::plain(const QString &text)
{
    LinkMatch m = findLink(text, 0);
    if (m.start < 0)
        return text;
    QString out;
    qsizetype copied = 0;
    for (; m.start >= 0; m = findLink(text, m.end)) {
        out += QStringView(text).mid(copied, m.start - copied);
        out += m.link.title;
        copied = m.end;
    }
    out += QStringView(text).mid(copied);
    return out;
}

WikiLink WikiLink::capture(const CaptureRecord &record)
{
    const QString kind = record.meta.kind == CaptureKind::session ? QStringLiteral("session")
                                                                  : QStringLiteral("transcript");
    return {QStringLiteral("captures/") + QFileInfo(record.folder).fileName() + QLatin1Char('/') + kind,
            record.meta.title};
}

std::optional<QString> WikiLink::captureID() const
{
    // Asked for every link of every list that shows sources: the first two
    // pieces are looked at in place, none of the others is made.
    int at = 0;
    for (const QStringView piece : qTokenize(target, QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (at++ == 0) {
            if (piece != QLatin1String("captures"))
                return std::nullopt;
        } else {
            return piece.toString();
        }
    }
    return std::nullopt;
}

QString WikiLink::text() const
{
    // Brackets in a title would close the link early; a "|" or "]" in a
    // target cannot be read back at all.
    QString safeTitle = MemoryText::inlineValue(title);
    safeTitle.replace(QLatin1Char('['), QLatin1Char('(')).replace(QLatin1Char(']'), QLatin1Char(')'));
    safeTitle.replace(QChar(0x2192), QLatin1String("->"));  // reads as a promise's owner otherwise
    QString safeTarget = MemoryText::oneLine(target);
    safeTarget.replace(QLatin1Char('|'), QLatin1Char('-')).replace(QLatin1Char(']'), QLatin1Char(')'));
    return QStringLiteral("[[") + safeTarget + QLatin1Char('|') + safeTitle + QStringLiteral("]]");
}

// --- TimelineEntry -------------------------------------------------------------

QList<TimelineEntry::CaptureLink> TimelineEntry::firstPerCapture(const QList<TimelineEntry> &timeline)
{
    QList<CaptureLink> links;
    QSet<QString> seen;
    for (const TimelineEntry &entry : timeline) {
        auto id = entry.source ? entry.source->captureID() : std::nullopt;
        if (!id || seen.contains(*id))
            continue;
        seen.insert(*id);
        links.append({std::move(*id), &entry});
    }
    return links;
}

TimelineEntry TimelineEntry::parse(const QString &bullet)
{
    TimelineEntry entry;
    QString rest = bullet;
    // "yyyy-MM-dd", any whitespace, "·", any whitespace.
    if (bullet.size() >= 10 && MemoryText::isDayPattern(QStringView(bullet).left(10))) {
        qsizetype p = 10;
        while (p < bullet.size() && bullet.at(p).isSpace())
            ++p;
        if (p < bullet.size() && bullet.at(p) == QChar(0x00B7)) {
            ++p;
            while (p < bullet.size() && bullet.at(p).isSpace())
                ++p;
            entry.date = bullet.left(10);
            rest = bullet.mid(p);
        }
    }
    // A dash inside the source link (a capture title can hold one) is not
    // the one that starts the text.
    const LinkMatch source = findLink(rest, 0);
    if (source.start >= 0)
        entry.source = source.link;
    const QString dash = QStringLiteral(" \u2014 ");
    qsizetype cut = rest.indexOf(dash);
    if (cut >= 0 && source.start >= 0 && cut < source.end && cut + dash.size() > source.start)
        cut = rest.indexOf(dash, source.end);
    if (cut >= 0)
        rest = rest.mid(cut + dash.size());
    entry.text = WikiLink::plain(rest);
    return entry;
}

// --- MarkdownDoc ---------------------------------------------------------------

MarkdownDoc MarkdownDoc::parse(const QString &text)
{
    MarkdownDoc doc;
    const QStringList all = LineBreaks::toLf(text).split(QLatin1Char('\n'));
    qsizetype bodyStart = 0;
    if (!all.isEmpty() && TextUtils::trimBlanks(all.first()) == QLatin1String("---")) {
        for (qsizetype i = 1; i < all.size(); ++i) {
            if (TextUtils::trimBlanks(all.at(i)) != QLatin1String("---"))
                continue;
            for (qsizetype f = 1; f < i; ++f) {
                const QString &line = all.at(f);
                const qsizetype colon = line.indexOf(QLatin1Char(':'));
                if (colon < 0)
                    continue;
                doc.fields.append({TextUtils::trimBlanks(line.left(colon)), TextUtils::trimBlanks(line.mid(colon + 1))});
            }
            bodyStart = i + 1;
            break;
        }
    }
    for (qsizetype i = bodyStart; i < all.size(); ++i) {
        const QString &line = all.at(i);
        if (line.startsWith(QLatin1String("## "))) {
            doc.sections.append({TextUtils::trimBlanks(line.mid(3)), {}});
        } else if (doc.sections.isEmpty()) {
            doc.preamble.append(line);
        } else {
            doc.sections.last().lines.append(line);
        }
    }
    return doc;
}

QString MarkdownDoc::field(const QString &key) const
{
    for (const auto &pair : fields) {
        if (pair.first == key)
            return pair.second;
    }
    return {};
}

QStringList MarkdownDoc::lines(const QString &heading) const
{
    for (const auto &section : sections) {
        if (section.heading.compare(heading, Qt::CaseInsensitive) == 0)
            return section.lines;
    }
    return {};
}

QStringList MarkdownDoc::bullets(const QString &heading) const
{
    QStringList result;
    for (const QString &line : lines(heading)) {
        const QString t = TextUtils::trimBlanks(line);
        if (t.startsWith(QLatin1String("- ")))
            result.append(t.mid(2));
    }
    return result;
}

void MarkdownDoc::setField(const QString &key, const QString &value, bool onlyIfEmpty)
{
    const QString clean = TextUtils::trimBlanks(MemoryText::oneLine(value));
    for (auto &pair : fields) {
        if (pair.first != key)
            continue;
        if (onlyIfEmpty && !pair.second.isEmpty())
            return;
        if (!clean.isEmpty())
            pair.second = clean;
        return;
    }
    fields.append({key, clean});
}

void MarkdownDoc::appendBullet(const QString &text, const QString &heading)
{
    const QString line = QStringLiteral("- ") + MemoryText::oneLine(text);
    for (auto &section : sections) {
        if (section.heading.compare(heading, Qt::CaseInsensitive) != 0)
            continue;
        while (!section.lines.isEmpty() && TextUtils::trimBlanks(section.lines.last()).isEmpty())
            section.lines.removeLast();
        section.lines << line << QString();
        return;
    }
    sections.append({heading, {line, QString()}});
}

QString MarkdownDoc::render() const
{
    QStringList out;
    if (!fields.isEmpty()) {
        out << QStringLiteral("---");
        for (const auto &pair : fields)
            out << pair.first + QStringLiteral(": ") + pair.second;
        out << QStringLiteral("---");
    }
    out << preamble;
    for (const auto &section : sections) {
        if (!out.isEmpty() && !out.last().isEmpty())
            out << QString();
        out << QStringLiteral("## ") + section.heading;
        out << section.lines;
    }
    // Blank lines at either end go; the lines themselves stay as they are, or
    // an indented first line would turn into a heading when read back.
    const auto blank = [](const QString &line) { return line.trimmed().isEmpty(); };
    while (!out.isEmpty() && blank(out.first()))
        out.removeFirst();
    while (!out.isEmpty() && blank(out.last()))
        out.removeLast();
    QString text = out.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // Without fields, a page whose text starts with a "---" line and has
    // another one later gets an empty block in front, or it would read back
    // with its own lines taken as fields.
    if (fields.isEmpty()) {
        const QStringList lines = text.split(QLatin1Char('\n'));
        const auto isRule = [](const QString &line) { return TextUtils::trimBlanks(line) == QLatin1String("---"); };
        if (isRule(lines.first()) && std::any_of(lines.cbegin() + 1, lines.cend(), isRule))
            text.prepend(QStringLiteral("---\n---\n"));
    }
    return text;
}
