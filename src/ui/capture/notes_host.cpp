/*
 * Collects what a note view shows about one capture, and turns session text, dates and durations
 * into short display strings. NoteFacts::of starts from the library's enhance engine, adds the
 * live session and the engine run from the host, then looks up the finished hand-off in the
 * library. It builds a fresh value on each call; the only state kept here is the current host.
 */
#include "ui/capture/notes_host.h"

#include "library/context_library.h"

#include <QFileInfo>
#include <QLocale>
#include <QPointer>

#include <cmath>

namespace {
QPointer<NotesHost> &currentHost()
{
    // A QPointer turns null by itself when the host is destroyed, so current() gives null then,
    // not a dangling pointer.
    static QPointer<NotesHost> host;
    return host;
}
} // namespace

NotesHost *NotesHost::current()
{
    return currentHost();
}

void NotesHost::setCurrent(NotesHost *host)
{
    currentHost() = host;
}

NoteFacts NoteFacts::of(const QString &captureID, NotesHost *host)
{
    NoteFacts facts;
    facts.captureID = captureID;
    auto &library = ContextLibrary::shared();
    const auto engine = library.enhanceEngine();
    facts.enhanceEngineID = engine ? engine->id : QStringLiteral("notes");
    if (captureID.isEmpty())
        return facts;
    // Without a host, live and run stay unset, but the hand-off below is still looked up.
    if (host) {
        RecordingSession *session = host->session();
        if (session && QFileInfo(session->record().folder).fileName() == captureID)
            facts.live = session;
        const auto &runs = host->engineRuns().runs();
        // Runs are keyed by capture and engine together, such as "c1/notes".
        const auto it = runs.constFind(captureID + QLatin1Char('/') + facts.enhanceEngineID);
        if (it != runs.constEnd())
            facts.run = *it;
    }
    if (const auto record = library.record(captureID)) {
        const auto outputs = library.handoffs(*record);
        const auto it = outputs.constFind(facts.enhanceEngineID);
        if (it != outputs.constEnd())
            facts.enhanced = *it;
    }
    return facts;
}

namespace NoteTexts {

std::optional<QString> latestLine(const RecordingSession &session)
{
    QString line;
    for (const QString &text : session.partialTexts()) {
        if (!text.trimmed().isEmpty()) {
            line = text;
            break;
        }
    }
    // Still null only when no partial text had visible characters, as the loop assigns no other
    // kind.
    if (line.isNull()) {
        const auto segments = session.transcriptSoFar();
        if (segments.isEmpty())
            return std::nullopt;
        line = segments.last().text;
    }
    if (line.isEmpty())
        return std::nullopt;
    return line.right(80);
}

QString day(const QDateTime &date, const QDate &today)
{
    const QDate d = date.toLocalTime().date();
    if (d == today)
        return QStringLiteral("Today");
    if (d == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return QLocale().toString(d, QStringLiteral("MMM d"));
}

QString minutes(qint64 seconds)
{
    // 89 s is 1.48 and gives 1, 90 s is 1.5 and gives 2, and 0 s is raised to 1.
    const qint64 whole = std::max<qint64>(1, qint64(std::round(double(seconds) / 60.0)));
    return QString::number(whole) + QStringLiteral(" min");
}

} // namespace NoteTexts
