#pragma once
#include "library/capture_record.h"
#include "library/prep_event.h"
#include "memory/memory_items.h"
#include "memory/memory_store.h"
#include "ui/handoffs/handoff_runs.h"
#include "ui/pagekit/home_kit.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>
#include <optional>

// The rows of captures, promises and ideas on the Today page.
namespace HomeRows {

// A capture's one-line summary (who and how long, "Voice note", "Text kept",
// "3 requests", …); reads screen.md or session.json for those kinds.
QString captureSubtitle(const CaptureRecord &record);
struct Tag
{
    QString text;
    HomeKit::TagTone tone = HomeKit::TagTone::plain;
    bool operator==(const Tag &) const = default;
};
// "Live" alone while recording; else "Notes ready" (or "Enhancing…" while the
// notes run runs), "Content ready", "Follow-up ready" by the hand-offs there.
QList<Tag> captureTags(bool live, const QStringList &handoffIDs, const QString &notesEngine, bool notesRunning);
// The name of a capture's letter tile (a meeting without a call app whose
// first attendee has a name), else none.
std::optional<QString> letterName(const CaptureMeta &meta);
// The app-icon token of a capture's row when it has no letter tile and the
// capture came from an app (a call app, Calendar or Notes); empty otherwise.
QString appIconToken(const CaptureMeta &meta);
QString captureSymbol(CaptureKind kind);

// "to <name>" and "from <source>", joined by " · ".
QString needsYouDetail(const PromiseItem &promise);
// The tag of a promise that needs the user; `due` is the promise's.
std::optional<Tag> needsYouTag(const PromiseItem &promise, const MemoryStore::DueInfo &due, const QDateTime &now,
                               const QLocale &locale = QLocale());
// "Today", else the abbreviated month and day; empty when the day is not one.
QString ideaDay(const QString &day, const QDate &today, const QLocale &locale = QLocale());

// One capture row: {id, title, subtitle, letter, appIcon, symbol, live, time,
// tags: [{text, tone}], handOffHelp, canTrash}
QVariantMap captureRow(const CaptureRecord &record);
// The same with the capture's hand-off ids and subtitle read already.
QVariantMap captureRow(const CaptureRecord &record, const QStringList &handoffIDs, const QString &subtitle);
// The same with the app's state read already on the main thread (the capture
// being recorded, the notes engine and whether its run on this capture
// runs): made on a worker.
QVariantMap captureRow(const CaptureRecord &record, const QStringList &handoffIDs, const QString &subtitle, bool live,
                       const QString &notesEngine, bool notesRunning);

// What a capture row offers: [{id, name, icon}] of the library's hand-off
// engines, showing the capture's folder, moving it to the trash (never the
// one being recorded) and handing it off (then its hand-offs show).
QVariantList handoffEngines();
void showInFolder(const QString &captureID);
bool trash(const QString &captureID);
void handOff(const QString &engineID, const QString &captureID);

} // namespace HomeRows

// What the Today page needs of the app beyond the shared stores.
struct TodayHooks
{
    // The folder name of the capture being recorded; empty when none.
    std::function<QString()> liveCaptureID;
    // Whether the engine run of key "<capture>/<engine>" is running now.
    std::function<bool(const QString &key)> runRunning;
    // Tells when runRunning's answers change (none: the page does not follow runs).
    QPointer<HandoffRuns> runs;
    // Runs a hand-off engine on a capture.
    std::function<void(const QString &engineID, const QString &captureID)> handOff;
    // Opens the call and records the meeting.
    std::function<void(const MeetingOffer &offer)> joinMeeting;
    std::function<void(const QString &folder)> openFolder;
    std::function<QDateTime()> clock;

    static TodayHooks &shared();
    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }
};

// The capture rows' actions for a page that lists captures of its own.
class CaptureRowActions : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList handoffEngines READ handoffEngines NOTIFY changed)
public:
    explicit CaptureRowActions(QObject *parent = nullptr);
    QVariantList handoffEngines() const { return HomeRows::handoffEngines(); }
    Q_INVOKABLE void showInFolder(const QString &captureID) { HomeRows::showInFolder(captureID); }
    Q_INVOKABLE bool trash(const QString &captureID) { return HomeRows::trash(captureID); }
    Q_INVOKABLE void handOff(const QString &engineID, const QString &captureID) { HomeRows::handOff(engineID, captureID); }

signals:
    void changed();
};
