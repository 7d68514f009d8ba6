/*
 * Builds the text an agent run receives. build() gathers sections in a list and joins them last,
 * so a skipped section leaves no stray blank lines. Its content comes from the record, the passed
 * notes and segments, and files in the capture folder, while extras() and systemPrompt() depend on
 * the engine.
 */
#include "library/engine_input.h"

#include "library/calendar_export.h"
#include "library/context_library.h"
#include "library/frontmatter.h"
#include "library/text_utils.h"

#include <QDateTime>

namespace EngineInput {

namespace {

// The chat log of a session capture is capped to its most recent part.
constexpr qsizetype kSessionTail = 40000;

QString header(const CaptureMeta &meta)
{
    QString text = QStringLiteral("# CAPTURE: ") + meta.title + QStringLiteral(" (")
                   + TextUtils::localDateTime(meta.startedAt, true, QLocale());
    if (meta.endedAt) {
        // Whole minutes, rounded down but at least 1: 150 seconds give 2, and 20 seconds, or an
        // end before the start, give 1.
        const qint64 minutes = std::max<qint64>(1, meta.startedAt.secsTo(*meta.endedAt) / 60);
        text += QStringLiteral(" \u00b7 ") + QString::number(minutes) + QStringLiteral(" min");
    }
    return text + QLatin1Char(')');
}

// The last `count` characters, never splitting a surrogate pair.
QString tail(const QString &text, qsizetype count)
{
    if (text.size() <= count)
        return text;
    qsizetype from = text.size() - count;
    // A low surrogate here means the cut fell inside a pair, so its second half is dropped too and
    // the result is one unit shorter than `count`.
    if (text.at(from).isLowSurrogate())
        ++from;
    return text.mid(from);
}

} // namespace

QString build(const CaptureRecord &record, const QList<TranscriptSegment> &segments, const QString &notes)
{
    QStringList sections{header(record.meta)};
    const QString trimmedNotes = Frontmatter::trimWhitespace(notes);
    sections << QStringLiteral("## MY NOTES\n") + (trimmedNotes.isEmpty() ? QStringLiteral("(none)") : trimmedNotes);

    // A missing or empty file drops this section, whereas empty notes still show "(none)".
    const auto screen = TextUtils::readUtf8(record.folder + QStringLiteral("/screen.md"));
    if (screen && !screen->isEmpty())
        sections << QStringLiteral("## SCREEN TEXT (from a screenshot)\n") + *screen;

    if (record.meta.kind == CaptureKind::session) {
        // An unreadable log leaves the heading with nothing under it; `segments` is not used for a
        // session.
        const QString log = TextUtils::readUtf8(record.folder + QStringLiteral("/session.md")).value_or(QString());
        sections << QStringLiteral("## CLAUDE CODE SESSIONS (my chats with an AI coding agent)\n")
                        + tail(log, kSessionTail);
    } else {
        QStringList lines;
        for (const TranscriptSegment &s : ContextLibrary::merged(segments))
            lines << QLatin1Char('[') + ContextLibrary::timestamp(s.start) + QStringLiteral("] ")
                         + Speakers::raw(s.speaker) + QStringLiteral(": ") + s.text;
        // Without lines, a screenshot gets no transcript section, while other kinds state that it
        // is empty.
        if (!lines.isEmpty())
            sections << QStringLiteral("## TRANSCRIPT\n") + lines.join(QLatin1Char('\n'));
        else if (record.meta.kind != CaptureKind::screenshot)
            sections << QStringLiteral("## TRANSCRIPT\n(empty)");
    }
    return sections.join(QStringLiteral("\n\n"));
}

QString extras(const Engine &engine)
{
    // The match is case-sensitive, so rewording this phrase in a prompt turns the calendar section
    // off.
    if (!engine.prompt.contains(QStringLiteral("MY FREE TIMES")))
        return {};
    return QStringLiteral("\n\n") + CalendarExport::context(QDateTime::currentDateTime());
}

QString systemPrompt(const Engine &engine, const std::optional<Voice> &voice)
{
    QString text = engine.prompt;
    // A voice passed to an engine that doesn't use one is ignored.
    if (engine.usesVoice && voice)
        text += QStringLiteral("\n\n# VOICE: ") + voice->name + QLatin1Char('\n') + voice->body;
    return text + QStringLiteral("\n\nOutput clean markdown only. No preamble, no closing remarks.");
}

} // namespace EngineInput
