#pragma once
#include "agents/action_run.h"
#include "library/capture_list.h"
#include "library/capture_record.h"
#include "memory/memory_items.h"
#include "memory/memory_store.h"
#include "ui/capture/capture_rows.h"
#include "ui/kit/keyed_rows_model.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <memory>
#include <optional>

// The lists of the Today page, recomputed on every redraw.
namespace TodayPage {

constexpr int shownCaptures = 40;
constexpr int shownNeedsYou = 4;

// The first `limit` of the open promises of the user's own that are not
// snoozed past today, by urgency and then due date (undated last), store
// order kept among equals; their due phrases are read into `memo`.
QList<PromiseItem> needsYou(const PromiseList &promises, const QDateTime &now, qsizetype limit,
                            MemoryStore::DueMemo &memo);
inline QList<PromiseItem> needsYou(const PromiseList &promises, const QDateTime &now, qsizetype limit)
{
    MemoryStore::DueMemo memo;
    return needsYou(promises, now, limit, memo);
}
// The library's captures without meeting briefs and imported chat logs.
bool onPage(const CaptureRecord &record);
constexpr int shownRuns = 5;
// Queued and running runs, and the others that ended (or started) within a
// day, in the order of `runs`; the first `limit` of them when one is given.
QList<ActionRun> recentRuns(const QList<ActionRun> &runs, const QDateTime &now, qsizetype limit = -1);
// The Activity rows of the first runs of recentRuns(), as the page shows them:
// [{id, title, app, active, symbol, tint, check, stop, open, time}].
QVariantList activityRows(const QList<ActionRun> &runs, const QDateTime &now);

} // namespace TodayPage

// The Today column: what needs the user, recent action runs, captures by day,
// the newest idea, and the how-it-works card while the library is nearly empty.
class TodayModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showsHowItWorks READ showsHowItWorks NOTIFY changed)
    // The first promises that need the user, kept by id: {id, text,
    // detail, tagText, tagTone}, worked out with the rest of the column.
    Q_PROPERTY(KeyedRowsModel *needsYou READ needsYou CONSTANT)
    // The rows of TodayPage::activityRows(), worked out on a worker as the
    // runs change (the runs grow with every action the user ever sent).
    Q_PROPERTY(QVariantList activity READ activity NOTIFY activityChanged)
    // [{title, captures: [capture row]}]
    Q_PROPERTY(QVariantList days READ dayGroups NOTIFY changed)
    // The same as rows kept by their capture (a day's title before its
    // captures): {kind: "day", title} or {kind: "capture", capture: row}.
    // A change of one capture redraws its row alone.
    Q_PROPERTY(KeyedRowsModel *dayRows READ dayRows CONSTANT)
    Q_PROPERTY(bool hasOlder READ hasOlder NOTIFY changed)
    // {hook, angle, day} of the newest idea, or empty: ideas found redraw
    // this card alone
    Q_PROPERTY(QVariantMap idea READ idea NOTIFY ideaChanged)
    // [{id, name}] of the library's hand-off engines
    Q_PROPERTY(QVariantList handoffEngines READ handoffEngines NOTIFY changed)
public:
    explicit TodayModel(QObject *parent = nullptr);

    bool showsHowItWorks() const { return data_.pageCount <= 2; }
    QStringList needsYouIDs() const;
    KeyedRowsModel *needsYou() { return &needsYou_; }
    KeyedRowsModel *dayRows() { return &dayRows_; }
    QVariantList activity() const { return activity_; }
    QVariantList dayGroups() const;
    bool hasOlder() const;
    QVariantMap idea() const;
    QVariantList handoffEngines() const;

    // One capture row: {id, title, subtitle, letter, appIcon, symbol, live, time,
    // tags: [{text, tone}], handOffHelp, canTrash}, of the capture's hand-off
    // ids and subtitle read already.
    static QVariantMap captureRow(const CaptureRecord &record, const QStringList &handoffIDs, const QString &subtitle);

    // "Show older notes": the next page of older captures.
    Q_INVOKABLE void showMore();
    Q_INVOKABLE void tickPromise(const QString &id);
    Q_INVOKABLE void openPromise(const QString &id);
    Q_INVOKABLE void openRun(const QString &id);
    Q_INVOKABLE void stopRun(const QString &id);
    Q_INVOKABLE void openRunResult(const QString &id);
    Q_INVOKABLE void showInFolder(const QString &captureID);
    // Moves the capture to the trash; never the one being recorded.
    Q_INVOKABLE bool trash(const QString &captureID);
    Q_INVOKABLE void handOff(const QString &engineID, const QString &captureID);

signals:
    void changed();
    void ideaChanged();
    void activityChanged();

private:
    // What grows with the library, worked out on a worker thread from the
    // stores as they stood: the promises that need the user, the page's
    // captures and the files of the rows shown.
    struct Data
    {
        QList<KeyedRowsModel::Row> needsYou;  // the first 4
        qsizetype pageCount = 0;
        QList<CaptureRecord> shown;
        QList<QStringList> handoffs;  // of each shown capture
        QStringList subtitles;
        bool operator==(const Data &) const = default;
    };
    static Data gather(const PromiseList &promises, const CaptureList &captures, const QDateTime &now,
                       qsizetype shown);
    // Starts a worker on the stores as they are now; its result is taken in
    // unless a newer one was asked for meanwhile.
    void refresh();
    // The same for the Activity rows, from the runs as they are now.
    void refreshActivity();
    std::optional<PromiseItem> promise(const QString &id) const;

    // The captures shown: a page, and a page more for each "Show older notes".
    qsizetype shown_ = TodayPage::shownCaptures;
    Data data_;
    bool taken_ = false;  // a worker's answer was taken in
    KeyedRowsModel needsYou_;
    KeyedRowsModel dayRows_;
    void updateDayRows();
    quint64 generation_ = 0;
    QVariantList activity_;
    quint64 activityGeneration_ = 0;
    QMetaObject::Connection runsLink_;
};
