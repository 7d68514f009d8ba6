/*
 * Builds the rows that list captures and the wording for promises and ideas, and carries out the
 * row actions. Building a row goes through three overloads: the first reads the hand-offs and
 * subtitle, the second adds live state from the hooks and library, and the third assembles the map
 * from what it is given. The actions take a capture's id and look the record up again when they
 * need its folder, so a row that is out of date does no harm beyond a call that does nothing.
 */
#include "ui/capture/capture_rows.h"

#include "library/context_library.h"
#include "library/session_log.h"
#include "library/text_utils.h"
#include "ui/capture/capture_icons.h"
#include "ui/kit/file_reveal.h"
#include "ui/pagekit/page_actions.h"
#include "ui/pagekit/page_kit.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace HomeRows {

QString captureSubtitle(const CaptureRecord &record)
{
    const CaptureMeta &meta = record.meta;
    QString duration;
    if (meta.endedAt) {
        // Works in whole seconds: 89 seconds is 1.48 and gives 1, 90 seconds is 1.5 and gives 2.
        // Very short captures are raised to 1.
        const double minutes = std::round(meta.startedAt.secsTo(*meta.endedAt) / 60.0);
        duration = QString::number(std::max<qint64>(1, qint64(minutes))) + QStringLiteral(" min");
    }
    // Used by meetings and voice notes. While there is no end time the text stays as it is, with
    // no trailing separator.
    auto withDuration = [&](const QString &text) {
        return duration.isEmpty() ? text : text + QStringLiteral(" · ") + duration;
    };
    switch (meta.kind) {
    case CaptureKind::meeting: {
        QStringList names;
        // Blank names are dropped before counting, so they neither show nor raise the number. Four
        // names give the first one and " +3"; two are written out in full.
        for (const QString &name : meta.attendees.value_or(QStringList{}))
            if (!name.isEmpty())
                names.append(name);
        QString people = QStringLiteral("Meeting");
        if (names.size() == 1 || names.size() == 2)
            people = names.join(QStringLiteral(", "));
        else if (names.size() >= 3)
            people = names.first() + QStringLiteral(" +") + QString::number(names.size() - 1);
        return withDuration(people);
    }
    case CaptureKind::thought: return withDuration(QStringLiteral("Voice note"));
    case CaptureKind::screenshot:
        // Only the presence of the file is tested, so an empty one also counts as kept text.
        return QFile::exists(record.folder + QStringLiteral("/screen.md")) ? QStringLiteral("Text kept")
                                                                          : QStringLiteral("Screenshot");
    case CaptureKind::selection:
    case CaptureKind::clipboard: return QStringLiteral("Saved text");
    case CaptureKind::prep: return QStringLiteral("Brief");
    case CaptureKind::session: {
        // Reads the session log each time, which is why one captureRow overload accepts a subtitle
        // made earlier.
        const qsizetype count = SessionLog::entries(record.folder).size();
        return count == 1 ? QStringLiteral("1 request") : QString::number(count) + QStringLiteral(" requests");
    }
    }
    return {};
}

QList<Tag> captureTags(bool live, const QStringList &handoffIDs, const QString &notesEngine, bool notesRunning)
{
    if (live)
        return {Tag{QStringLiteral("Live"), HomeKit::TagTone::live}};
    QList<Tag> tags;
    // Finished notes win over a running engine, so a second run on the same capture keeps showing
    // "Notes ready" and not "Enhancing…".
    if (handoffIDs.contains(notesEngine))
        tags.append(Tag{QStringLiteral("Notes ready"), HomeKit::TagTone::ok});
    else if (notesRunning)
        tags.append(Tag{QStringLiteral("Enhancing…"), HomeKit::TagTone::plain});
    if (handoffIDs.contains(QStringLiteral("content")))
        tags.append(Tag{QStringLiteral("Content ready"), HomeKit::TagTone::plain});
    if (handoffIDs.contains(QStringLiteral("followup")))
        tags.append(Tag{QStringLiteral("Follow-up ready"), HomeKit::TagTone::plain});
    return tags;
}

std::optional<QString> letterName(const CaptureMeta &meta)
{
    // The order matters: the list must be known to exist and hold something before its first name
    // is read. A blank first name gives no letter, even if a later attendee has a name.
    if (meta.kind != CaptureKind::meeting || meta.callApp || !meta.attendees || meta.attendees->isEmpty() ||
        meta.attendees->first().isEmpty())
        return std::nullopt;
    return meta.attendees->first();
}

QString appIconToken(const CaptureMeta &meta)
{
    // Letter and icon exclude each other, so a row never gets both.
    if (letterName(meta))
        return {};
    const auto source = CaptureIcons::appIcon(meta);
    return source ? source->token() : QString();
}

QString captureSymbol(CaptureKind kind)
{
    switch (kind) {
    case CaptureKind::meeting: return QStringLiteral("waveform");
    case CaptureKind::thought: return QStringLiteral("mic");
    case CaptureKind::screenshot: return QStringLiteral("text.viewfinder");
    case CaptureKind::selection:
    case CaptureKind::clipboard: return QStringLiteral("doc.on.clipboard");
    case CaptureKind::prep: return QStringLiteral("calendar");
    // Sessions leave the switch and take the symbol below it, which also serves a value outside
    // the enum.
    case CaptureKind::session: break;
    }
    return QStringLiteral("chevron.left.forwardslash.chevron.right");
}

QString needsYouDetail(const PromiseItem &promise)
{
    QStringList parts;
    if (!promise.otherName().isEmpty())
        parts.append(QStringLiteral("to ") + promise.otherName());
    if (promise.source)
        parts.append(QStringLiteral("from ") + promise.source->title);
    return parts.join(QStringLiteral(" · "));
}

std::optional<Tag> needsYouTag(const PromiseItem &promise, const MemoryStore::DueInfo &due, const QDateTime &now,
                               const QLocale &locale)
{
    using Urgency = PromiseItem::Urgency;
    // Urgency is judged by the user's local date, the same date the day count below starts from.
    const Urgency urgency = due.urgencyOn(now.toLocalTime().date());
    if (urgency == Urgency::overdue || urgency == Urgency::today)
        return Tag{promise.dueText(due.at), HomeKit::TagTone::warn};
    if (due.at) {
        const QDate day = due.day;
        const qint64 count = now.toLocalTime().date().daysTo(day);
        if (count == 1)
            return Tag{QStringLiteral("Tomorrow")};
        // Up to six days ahead a weekday name is unambiguous. On a Monday, 3 days ahead reads as
        // Thursday, while 7 days ahead would read as Monday again and so gets a date.
        if (count <= 6)
            return Tag{locale.dayName(day.dayOfWeek(), QLocale::LongFormat)};
        return Tag{PagePieces::shortDate(day.toString(Qt::ISODate), locale)};
    }
    // Reached only without a due time, so a waiting promise that has one shows its day and not its
    // age.
    if (urgency == Urgency::waiting)
        return Tag{QStringLiteral("Made ") + promise.ageText()};
    return std::nullopt;
}

QString ideaDay(const QString &day, const QDate &today, const QLocale &locale)
{
    const QDate date = TextUtils::parseDay(day);
    // Text that is not a day must stop here, before it is passed on to be formatted.
    if (!date.isValid())
        return {};
    return date == today ? QStringLiteral("Today") : PagePieces::shortDate(day, locale);
}

QVariantMap captureRow(const CaptureRecord &record)
{
    return captureRow(record, ContextLibrary::shared().handoffs(record).keys(), HomeRows::captureSubtitle(record));
}

QVariantMap captureRow(const CaptureRecord &record, const QStringList &handoffs, const QString &subtitle)
{
    const TodayHooks &hooks = TodayHooks::shared();
    // The hook gives an empty name when nothing is recorded, which matches no capture that has an
    // id.
    const bool live = hooks.liveCaptureID && hooks.liveCaptureID() == record.id();
    const auto enhance = ContextLibrary::shared().enhanceEngine();
    // Without an enhance engine the plain "notes" id stands in, so notes made under that id still
    // earn their tag.
    const QString notesEngine = enhance ? enhance->id : QStringLiteral("notes");
    // The key must have the form the hook expects, the capture's id, a slash and the engine's id.
    const bool notesRunning = hooks.runRunning && hooks.runRunning(record.id() + QLatin1Char('/') + notesEngine);
    return captureRow(record, handoffs, subtitle, live, notesEngine, notesRunning);
}

// Takes the live state and engine as arguments and reads neither the hooks nor the library itself.
// Keep it so, because it is meant to run away from the main thread.
QVariantMap captureRow(const CaptureRecord &record, const QStringList &handoffs, const QString &subtitle, bool live,
                       const QString &notesEngine, bool notesRunning)
{
    QVariantList tags;
    // The tone is stored as a plain number, so the receiver compares it with the enum's values.
    for (const HomeRows::Tag &tag : HomeRows::captureTags(live, handoffs, notesEngine, notesRunning))
        tags.append(QVariantMap{{"text", tag.text}, {"tone", int(tag.tone)}});
    return QVariantMap{
        {"id", record.id()},
        {"title", record.meta.title},
        {"subtitle", subtitle},
        {"letter", HomeRows::letterName(record.meta).value_or(QString())},
        {"appIcon", HomeRows::appIconToken(record.meta)},
        {"symbol", HomeRows::captureSymbol(record.meta.kind)},
        {"live", live},
        {"time", live ? QStringLiteral("Now")
                      : TextUtils::shortTime(record.meta.startedAt.toLocalTime().time(), QLocale())},
        {"tags", tags},
        {"handOffHelp", QStringLiteral("Hand this ") + CaptureKinds::noun(record.meta.kind) + QStringLiteral(" off")},
        {"canTrash", !live}};
}

QVariantList handoffEngines()
{
    QVariantList list;
    for (const Engine &engine : ContextLibrary::shared().handoffEngines())
        list.append(QVariantMap{{"id", engine.id}, {"name", engine.name}, {"icon", engine.icon}});
    return list;
}

void showInFolder(const QString &captureID)
{
    // An id the library does not know opens nothing.
    if (const auto record = ContextLibrary::shared().record(captureID))
        FileReveal::showItems({record->folder});
}

bool trash(const QString &captureID)
{
    // The folder of the capture being recorded is where its tracks are written.
    const TodayHooks &hooks = TodayHooks::shared();
    // Tested before the record is looked up, so the capture being recorded is refused in any case.
    if (hooks.liveCaptureID && hooks.liveCaptureID() == captureID)
        return false;
    const auto record = ContextLibrary::shared().record(captureID);
    if (!record)
        return false;
    // The row goes once the folder is in the Trash; a move that fails is
    // told in the pill and the row stays.
    ContextLibrary::shared().deleteCaptureInBackground(*record, nullptr, {});
    // True means the move was asked for, not that it has finished.
    return true;
}

void handOff(const QString &engineID, const QString &captureID)
{
    // The engine is started before the page changes. The page opens even when no hook is set.
    if (TodayHooks::shared().handOff)
        TodayHooks::shared().handOff(engineID, captureID);
    PageActions::shared().go(SidebarItem::capture(captureID), LibraryTab::handoffs);
}

} // namespace HomeRows

TodayHooks &TodayHooks::shared()
{
    static TodayHooks hooks;
    return hooks;
}

CaptureRowActions::CaptureRowActions(QObject *parent)
    : QObject(parent)
{
    // When the library's engines change, changed tells QML to read the engine list again.
    connect(&ContextLibrary::shared(), &ContextLibrary::enginesChanged, this, &CaptureRowActions::changed);
}
