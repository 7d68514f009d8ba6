#pragma once
#include "agents/action_items.h"
#include "agents/action_run.h"
#include "agents/connectors.h"
#include "agents/event_draft.h"

#include <QDate>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

// The models of the three hand-off sheets (reminders, calendar, work app).
// Each reports back through one completion given by its presenter, which
// closes the sheet; the QML sheets only draw what these say. Adding runs
// after the call returns (queued on the main thread) and is not cancelled
// when the sheet goes away: its completion still arrives.

// Picks action items and adds them to the app's reminders list.
class RemindersSheetModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList items READ itemRows NOTIFY changed)
    Q_PROPERTY(QString addTitle READ addTitle NOTIFY changed)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    // The number added, or none on Cancel.
    using Done = std::function<void(std::optional<int>)>;
    RemindersSheetModel(const QList<ActionItem> &items, const QString &note, Done done, QObject *parent = nullptr);

    QList<ActionItem> items() const { return items_; }
    QList<ActionItem> picked() const;
    // {task, owner, due ("Due Tue, Mar 4" or empty), include}, one per item.
    QVariantList itemRows() const;
    QString addTitle() const;
    bool canAdd() const;
    bool working() const { return working_; }
    QString error() const { return error_; }

    Q_INVOKABLE void setIncluded(int row, bool include);
    Q_INVOKABLE void add();
    Q_INVOKABLE void cancel();

signals:
    void changed();

private:
    QList<ActionItem> items_;
    QString note_;
    Done done_;
    bool working_ = false;
    QString error_;
};

// Checks an event draft against the calendar, lets the user correct it and
// adds it to the user's own calendar, then offers the invitation mail.
class CalendarSheetModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(int year READ year NOTIFY changed)
    Q_PROPERTY(int month READ month NOTIFY changed)  // 0-based, as in QML dates
    Q_PROPERTY(int dayOfMonth READ dayOfMonth NOTIFY changed)
    Q_PROPERTY(int hour READ hour WRITE setHour NOTIFY changed)
    Q_PROPERTY(int minute READ minute WRITE setMinute NOTIFY changed)
    Q_PROPERTY(QString dayText READ dayText NOTIFY changed)
    Q_PROPERTY(int minutes READ minutes WRITE setMinutes NOTIFY changed)
    Q_PROPERTY(QVariantList lengthChoices READ lengthChoiceList NOTIFY changed)
    Q_PROPERTY(bool showsAttendees READ showsAttendees NOTIFY changed)
    Q_PROPERTY(QString attendees READ attendees NOTIFY changed)
    Q_PROPERTY(QString clashText READ clashText NOTIFY changed)
    Q_PROPERTY(bool showsEmailThem READ showsEmailThem NOTIFY changed)
    Q_PROPERTY(bool emailThem READ emailThem WRITE setEmailThem NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)
    Q_PROPERTY(QString addTitle READ addTitle NOTIFY changed)

public:
    // "Added to Calendar" / "Already in Calendar", or none on Cancel.
    using Done = std::function<void(std::optional<QString>)>;
    CalendarSheetModel(const EventDraft &draft, const QString &note, Done done, QObject *parent = nullptr);

    const EventDraft &draft() const { return draft_; }
    QString title() const { return draft_.title; }
    void setTitle(const QString &title);
    QDate day() const;
    void setDay(const QDate &day);
    int year() const { return day().year(); }
    int month() const { return day().month() - 1; }
    int dayOfMonth() const { return day().day(); }
    // The month grid's choice; month 0-based.
    Q_INVOKABLE void chooseDay(int year, int month, int day) { setDay(QDate(year, month + 1, day)); }
    int hour() const;
    void setHour(int hour);
    int minute() const;
    void setMinute(int minute);
    void setStart(const QDateTime &start);
    QString dayText() const;
    int minutes() const { return draft_.minutes; }
    void setMinutes(int minutes);
    // 15, 30, 45, 60, 90 and the draft's own length, sorted, without repeats.
    QList<int> lengthChoices() const;
    QVariantList lengthChoiceList() const;
    bool showsAttendees() const { return !draft_.with.isEmpty(); }
    QString attendees() const { return draft_.with.join(QStringLiteral(", ")); }
    // Asked of the calendar on every read, so it follows each edit.
    QStringList clashes() const;
    QString clashText() const;
    bool showsEmailThem() const { return !draft_.emails().isEmpty(); }
    bool emailThem() const { return emailThem_; }
    void setEmailThem(bool on);
    bool working() const { return working_; }
    QString error() const { return error_; }
    bool canAdd() const;
    QString addTitle() const;

    Q_INVOKABLE void add();
    Q_INVOKABLE void cancel();

signals:
    void changed();

private:
    void edited();

    EventDraft draft_;
    QString note_;
    Done done_;
    bool emailThem_ = true;
    bool working_ = false;
    QString error_;
};

// Confirms the instruction for a work app and queues the run.
class ConnectorSheetModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString app READ app CONSTANT)
    Q_PROPERTY(QString iconSource READ iconSource CONSTANT)
    Q_PROPERTY(QString symbol READ symbol CONSTANT)
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString instruction READ instruction WRITE setInstruction NOTIFY changed)
    Q_PROPERTY(QString contentCaption READ contentCaption CONSTANT)
    Q_PROPERTY(QString content READ content CONSTANT)
    Q_PROPERTY(bool hasWarning READ hasWarning NOTIFY changed)
    Q_PROPERTY(QString warningText READ warningText NOTIFY changed)
    Q_PROPERTY(bool warningFailed READ warningFailed NOTIFY changed)
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY changed)
    Q_PROPERTY(QString checkTitle READ checkTitle CONSTANT)
    Q_PROPERTY(bool showsLock READ showsLock NOTIFY changed)
    Q_PROPERTY(QString footnote READ footnote CONSTANT)
    Q_PROPERTY(QString startTitle READ startTitle NOTIFY changed)
    Q_PROPERTY(bool canStart READ canStart NOTIFY changed)

public:
    struct Request
    {
        QString title;    // what is sent, for the caption
        QString content;  // the text the agent works from
        QString about;    // where it comes from, stored in the run
        std::optional<QString> captureID;
        std::optional<QString> askThread;
        std::optional<QString> initialInstruction;
    };
    ConnectorSheetModel(const Connector &connector, const Request &request, std::function<void()> close,
                        QObject *parent = nullptr);

    const Connector &connector() const { return connector_; }
    QString app() const { return connector_.app; }
    QString iconSource() const;
    QString symbol() const { return connector_.icon; }
    QString heading() const;
    QString subtitle() const;
    QString instruction() const { return instruction_; }
    void setInstruction(const QString &text);
    QString contentCaption() const;
    QString content() const { return request_.content; }
    // The newest run of the same connector and content.
    std::optional<ActionRun> last() const;
    bool hasWarning() const { return last().has_value(); }
    QString warningText() const;
    bool warningFailed() const;
    bool canCheck() const;
    QString checkTitle() const { return QStringLiteral("Check ") + connector_.app; }
    bool showsLock() const;
    QString footnote() const;
    QString startTitle() const;
    bool canStart() const;

    // Fills an empty instruction with the initial one or the app's default.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void start();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void check();

signals:
    void changed();

private:
    Connector connector_;
    Request request_;
    std::function<void()> close_;
    QString instruction_;
};
