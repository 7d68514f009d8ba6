#pragma once
#include "library/calendar_source.h"
#include "library/prep_event.h"
#include "library/scheduler.h"
#include "ui/kit/keyed_rows_model.h"

#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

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
    // A row per day shown, kept by its day ("2026-03-04"): {number, month, monthShort, title,
    // events: [{key, title, color, detail, app, appIcon, next, phrase,
    //   brief: "none"|"write"|"open"|"writing"|"ready", join, joinText, joinArrow, joinHelp}]}.
    // Taken in row by row: a page or a reload changes only the days that differ.
    Q_PROPERTY(KeyedRowsModel *dayList READ dayList CONSTANT)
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
    // The rows as last worked out: when the days came in, and when a brief
    // or a recording changed what they show.
    KeyedRowsModel *dayList() { return &dayList_; }
    const KeyedRowsModel *dayList() const { return &dayList_; }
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
    QList<KeyedRowsModel::Row> makeRows() const;
    // Works the rows out again; `changed` only when they differ.
    void takeRows();
    QString calendarRoot() const;
    // One log line naming the page shown after Earlier or Later.
    void logPage() const;
    // Reloads every minute while the card lives.
    void arm();

    QList<QDateTime> starts_;
    QList<HomeCalendar::Day> days_;
    KeyedRowsModel dayList_;
    bool loaded_ = false;
    quint64 generation_ = 0;
    bool paging_ = false;  // Earlier or Later waits for its days
    QString error_;
    Scheduler *scheduler_ = nullptr;
    std::unique_ptr<QtScheduler> own_;
    std::optional<quint64> pending_;
};
