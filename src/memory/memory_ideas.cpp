/*
 * Turns new ideas into one-line bullets at the top of the ideas file and parses such bullets back
 * into items. addIdeas() does the writing on the calling thread, addIdeasInBackground() hands the
 * same addIdeasTo() to a worker; both refresh the ideas only if lines were written. In the
 * results, no value means the file could not be read or written, and an empty list means there was
 * nothing new to add. Writer and parser share one line layout, so a change to one needs the same
 * change in the other.
 */
#include "memory/memory_store.h"

#include "library/capture_record.h"
#include "library/shown_text.h"
#include "library/text_utils.h"
#include "library/memory_clock.h"
#include "library/workers.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

#include <QSet>

namespace {
// The blanks belong to the separators: a dot or dash without them stays ordinary text.
const QString kSeparator = QStringLiteral(" \u00B7 ");
const QString kDash = QStringLiteral(" \u2014 ");
} // namespace

std::optional<QStringList> MemoryStore::addIdeas(const QList<NewIdea> &ideas)
{
    const auto lines = addIdeasTo(ideasPath(), ideas);
    if (lines && !lines->isEmpty())
        reloadIdeas();
    return lines;
}

void MemoryStore::addIdeasInBackground(const QList<NewIdea> &ideas, QObject *context,
                                       std::function<void(const std::optional<QStringList> &lines)> done)
{
    const QString path = ideasPath();
    const QPointer<QObject> guard(context);
    // A QPointer is null both for a context never given and for one since destroyed. Only in the
    // second case must `done` stay silent, and this flag tells them apart.
    const bool hasContext = context != nullptr;
    auto *watcher = new QFutureWatcher<std::optional<QStringList>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path, guard, hasContext, done] {
        watcher->deleteLater();
        const std::optional<QStringList> lines = watcher->result();
        // Holds copies of everything it needs, so it does not depend on this slot's locals once
        // handed to readBack().
        const auto tell = [guard, hasContext, done, lines] {
            if (done && (guard || !hasContext))
                done(lines);
        };
        if (lines && !lines->isEmpty())
            readBack({path}, tell);
        else
            tell();
    });
    watcher->setFuture(QtConcurrent::run(Workers::pool(), [path, ideas] { return addIdeasTo(path, ideas); }));
}

std::optional<QStringList> MemoryStore::addIdeasTo(const QString &path, const QList<NewIdea> &ideas)
{
    struct Pending
    {
        QString hook;
        QString line;
        QString source;  // the capture link's target, empty without a source
    };
    QList<Pending> pending;
    for (const auto &idea : ideas) {
        // The first " — " of a line ends the hook and every " · " starts a
        // new piece, so neither may come from the values themselves.
        QString hook = TextUtils::trimBlanks(MemoryText::inlineValue(idea.hook));
        // parseIdea() strips these marks from the hook, so one kept here would be lost on reading.
        hook.remove(QStringLiteral("**"));
        hook.replace(kDash, QStringLiteral(" - "));
        // Trimmed again because removing the marks can bare blanks: "** **" leaves a single blank,
        // and such an idea is dropped as empty.
        hook = TextUtils::trimBlanks(hook);
        if (hook.isEmpty())
            continue;
        // The finished line reads "- **hook** — angle · [[target|title]] · day ^i-suffix", with
        // the link left out when there is no source.
        QString line = QStringLiteral("- **") + hook + QStringLiteral("**") + kDash
                       + TextUtils::trimBlanks(MemoryText::inlineValue(idea.angle));
        QDateTime madeAt = MemoryClock::now();
        QString source;
        if (idea.source) {
            const WikiLink link = WikiLink::capture(*idea.source);
            line += kSeparator + link.text();
            source = link.target;
            // An idea drawn from a capture carries the day that capture started, not the day it
            // was written down.
            madeAt = idea.source->meta.startedAt;
        }
        // The identifier goes last and follows a blank, not a separator; once it is taken off, the
        // day stands alone as its own piece.
        line += kSeparator + day(madeAt) + QStringLiteral(" ^i-") + newIdentifierSuffix();
        pending.append({hook, line, source});
    }
    if (pending.isEmpty())
        return QStringList{};

    // Held from reading to writing, so that two calls cannot both start from the same text and
    // lose each other's lines. The bullets are made beforehand to keep the lock short.
    const QMutexLocker lock(&lockOf(FileKind::ideas));
    const auto text = textForRewrite(path, QStringLiteral("# Ideas\n\n"));
    if (!text)
        return std::nullopt;
    QStringList fileLines = text->split(QLatin1Char('\n'));

    // Hook and capture of every idea already drawn from a capture.
    // The hook as parseIdea holds it (cut), so a long one matches itself.
    const auto key = [](const QString &hook, const QString &source) {
        // The line feed keeps hook and target apart, as neither part of a parsed line can contain
        // one.
        return ShownText::cut(TextUtils::trimBlanks(hook), ShownText::kName).toLower() + QLatin1Char('\n') + source;
    };
    QSet<QString> known;
    for (const QString &line : std::as_const(fileLines)) {
        if (const auto item = parseIdea(line); item && item->source)
            known.insert(key(item->hook, item->source->target));
    }
    QStringList lines;
    for (const Pending &idea : std::as_const(pending)) {
        // Ideas without a source are never compared, so the same hook can be added again.
        if (!idea.source.isEmpty()) {
            const QString k = key(idea.hook, idea.source);
            if (known.contains(k))
                continue;
            // Also catches a repeat within the same batch.
            known.insert(k);
        }
        lines.append(idea.line);
    }
    if (lines.isEmpty())
        return lines;

    qsizetype at = fileLines.size();
    for (qsizetype i = 0; i < fileLines.size(); ++i) {
        if (fileLines.at(i).startsWith(QLatin1String("- "))) {
            at = i;
            break;
        }
    }
    // Adding i keeps the batch in its given order: A and B put before C give A, B, C.
    for (qsizetype i = 0; i < lines.size(); ++i)
        fileLines.insert(at + i, lines.at(i));
    if (!writeFile(path, fileLines.join(QLatin1Char('\n'))))
        return std::nullopt;
    return lines;
}

// Reads one bullet, indented or not; anything else, such as the heading, gives nothing. Pieces
// that are neither a capture link nor a day are ignored.
std::optional<IdeaItem> MemoryStore::parseIdea(const QString &line)
{
    const QString trimmed = TextUtils::trimBlanks(line);
    if (!trimmed.startsWith(QLatin1String("- ")))
        return std::nullopt;
    IdeaItem item;
    QString body = trimmed.mid(2);
    if (auto id = MemoryText::takeIdentifierSuffix(body))
        item.id = *id;
    else
        item.id = MemoryText::fallbackIdentifier(QStringLiteral("i-line-"), trimmed);

    const QStringList parts = body.split(kSeparator);
    QString hookPart = parts.first();
    // Only the first dash splits: "A — b — c" gives the hook "A" and the angle "b — c".
    const qsizetype dash = hookPart.indexOf(kDash);
    if (dash >= 0) {
        item.angle = hookPart.mid(dash + kDash.size());
        hookPart.truncate(dash);
    }
    item.hook = hookPart.remove(QStringLiteral("**"));
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        if (part.contains(QLatin1String("[[captures/")))
            item.source = WikiLink::first(part);
        else if (MemoryText::isDayPattern(part))
            item.date = part;
    }
    // Held cut to what a view lays out; the file keeps the whole line.
    item.hook = ShownText::cut(item.hook, ShownText::kName);
    item.angle = ShownText::cut(item.angle, ShownText::kDescription);
    // Only the title is cut. The target stays whole because addIdeasTo() compares it to recognise
    // known ideas.
    if (item.source)
        item.source->title = ShownText::cut(item.source->title, ShownText::kName);
    return item;
}

// Keeps the order of the file. A file that cannot be read gives an empty list, just like one
// without ideas.
QList<IdeaItem> MemoryStore::loadIdeas(const QString &path)
{
    QList<IdeaItem> list;
    const auto text = TextUtils::readUtf8(path);
    if (!text)
        return list;
    for (const QString &line : text->split(QLatin1Char('\n'))) {
        if (auto item = parseIdea(line))
            list.append(std::move(*item));
    }
    return list;
}
