#pragma once
#include "agents/action_run.h"
#include "library/calendar_source.h"
#include "library/capture_list.h"
#include "library/capture_record.h"
#include "library/prep_event.h"
#include "library/scheduler.h"
#include "memory/memory_items.h"
#include "ui/capture/capture_rows.h"
#include "ui/kit/keyed_rows_model.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

// The lists of the Today page, recomputed on every redraw.
namespace TodayPage {

constexpr int shownCaptures = 40;

// Open promises of the user's own that are not snoozed past today, by
// urgency and then due date (undated last), store order kept among equals.
QList<PromiseItem> needsYou(const QList<PromiseItem> &promises, const QDateTime &now);
// The library's captures without meeting briefs and imported chat logs.
CaptureList pageCaptures(const CaptureList &captures);
// Queued and running runs, and the others that ended (or started) within a day.
QList<ActionRun> recentRuns(const QList<ActionRun> &runs, const QDateTime &now);

} // namespace TodayPage

// The coming meetings of the calendar card, at most four a day.
namespace HomeCalendar {

struct Item
{
    PrepEvent event;
    QColor color;
    bool operator==(const Item &) const = default;
};
struct Day
{
    QDate day;
    QList<Item> items;
    bool operator==(const Day &) const = default;
};

QColor calendarBlue();
// The first `limit` days with meetings within the seven calendar days from
// `from`'s day: timed, not cancelled, not declined events that end after
// `from`. Nothing without full access (the calendar is then not read).
QList<Day> days(const QDateTime &from, int limit, int access,
                const std::function<QList<CalendarOccurrence>(const QDateTime &, const QDateTime &)> &source);

// The meeting row's detail line: the time range, one or two names or
// "<n> people", and the call app ("Meet" for Google Meet).
QString detail(const PrepEvent &event, const QLocale &locale = QLocale());
// "Thu · today", "Fri · tomorrow", else the abbreviated weekday.
QString dayTitle(const QDate &day, const QDate &today, const QLocale &locale = QLocale());

} // namespace HomeCalendar

// The calendar card: pages of two days, a 60 s refresh, the connect line
// without calendar access.
class CalendarCardModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int access READ access NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool canGoEarlier READ canGoEarlier NOTIFY changed)
    Q_PROPERTY(bool canGoLater READ canGoLater NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString folder READ folder NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // [{key, number, month, monthShort, title, events: [{key, title, color, detail, app, appIcon,
    //   next, phrase, brief: "none"|"write"|"open"|"writing"|"ready", join, joinText, joinArrow, joinHelp}]}]
    Q_PROPERTY(QVariantList days READ dayRows NOTIFY changed)
public:
    static constexpr double refreshSeconds = 60;

    explicit CalendarCardModel(QObject *parent = nullptr);
    ~CalendarCardModel() override;

    // Tests: the clock of the periodic reload.
    void setScheduler(Scheduler *scheduler);

    int access() const;
    bool loaded() const { return loaded_; }
    bool canGoEarlier() const { return !starts_.isEmpty(); }
    bool canGoLater() const { return !days_.isEmpty(); }
    QString emptyText() const;
    QString folder() const;
    QString hint() const;
    // Why the last "Connect calendar" failed; empty when it did not.
    QString error() const { return error_; }
    QVariantList dayRows() const;
    const QList<HomeCalendar::Day> &days() const { return days_; }

    // Reads the days on a worker; `changed` fires once they are in.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void earlier();
    Q_INVOKABLE void later();
    Q_INVOKABLE void openFolder();
    // Makes a first calendar and the reminders list, then reads access again.
    Q_INVOKABLE void connectCalendar();
    Q_INVOKABLE void writeBrief(const QString &key);
    Q_INVOKABLE void openBrief(const QString &key);
    Q_INVOKABLE void join(const QString &key);

signals:
    void changed();

private:
    std::optional<PrepEvent> event(const QString &key) const;
    // `then` runs once this request's days are in; not when a newer one
    // replaced it.
    void reloadThen(const std::function<void()> &then);
    QString nextKey() const;
    QString calendarRoot() const;
    // One log line naming the page shown after Earlier or Later.
    void logPage() const;
    // Reloads every minute while the card lives.
    void arm();

    QList<QDateTime> starts_;
    QList<HomeCalendar::Day> days_;
    bool loaded_ = false;
    quint64 generation_ = 0;
    bool paging_ = false;  // Earlier or Later waits for its days
    QString error_;
    Scheduler *scheduler_ = nullptr;
    std::unique_ptr<QtScheduler> own_;
    std::optional<quint64> pending_;
};

// The Today column: what needs the user, recent action runs, captures by day,
// the newest idea, and the how-it-works card while the library is nearly empty.
class TodayModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showsHowItWorks READ showsHowItWorks NOTIFY changed)
    // The first promises that need the user, kept by id: {id, text,
    // detail, tagText, tagTone}, worked out with the rest of the column.
    Q_PROPERTY(KeyedRowsModel *needsYou READ needsYou CONSTANT)
    // [{id, title, app, status, symbol, tint, check, stop, open, time}]
    Q_PROPERTY(QVariantList activity READ activity NOTIFY changed)
    // [{title, captures: [capture row]}]
    Q_PROPERTY(QVariantList days READ dayGroups NOTIFY changed)
    // The same as rows kept by their capture (a day's title before its
    // captures): {kind: "day", title} or {kind: "capture", capture: row}.
    // A change of one capture redraws its row alone.
    Q_PROPERTY(KeyedRowsModel *dayRows READ dayRows CONSTANT)
    Q_PROPERTY(bool hasOlder READ hasOlder NOTIFY changed)
    // {hook, angle, day} of the newest idea, or empty
    Q_PROPERTY(QVariantMap idea READ idea NOTIFY changed)
    // [{id, name}] of the library's hand-off engines
    Q_PROPERTY(QVariantList handoffEngines READ handoffEngines NOTIFY changed)
public:
    explicit TodayModel(QObject *parent = nullptr);

    bool showsHowItWorks() const { return data_.pageCount <= 2; }
    QStringList needsYouIDs() const;
    KeyedRowsModel *needsYou() { return &needsYou_; }
    KeyedRowsModel *dayRows() { return &dayRows_; }
    QVariantList activity() const;
    QVariantList dayGroups() const;
    bool hasOlder() const;
    QVariantMap idea() const;
    QVariantList handoffEngines() const;

    // One capture row: {id, title, subtitle, letter, appIcon, symbol, live, time,
    // tags: [{text, tone}], handOffHelp, canTrash}
    static QVariantMap captureRow(const CaptureRecord &record);
    // The same with the capture's hand-off ids and subtitle read already.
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
    };
    static Data gather(const QList<PromiseItem> &promises, const CaptureList &captures, const QDateTime &now,
                       qsizetype shown);
    // Starts a worker on the stores as they are now; its result is taken in
    // unless a newer one was asked for meanwhile.
    void refresh();
    std::optional<PromiseItem> promise(const QString &id) const;

    // The captures shown: a page, and a page more for each "Show older notes".
    qsizetype shown_ = TodayPage::shownCaptures;
    Data data_;
    KeyedRowsModel needsYou_;
    KeyedRowsModel dayRows_;
    void updateDayRows();
    quint64 generation_ = 0;
    QMetaObject::Connection runsLink_;
};
