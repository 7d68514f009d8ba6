/*
 * Answers what the three hand-off sheets draw and carries out their buttons. Texts and enabled
 * states are worked out on each read, and one changed signal tells the view to read again. In the
 * two adding sheets, add() marks the sheet as working and hands the export to later(); success
 * goes to the completion, an ActionError becomes text on a sheet that still exists. The work-app
 * sheet queues a run in the shared ActionRunner and derives its warning and start button from the
 * newest matching run.
 */
#include "ui/actions/action_sheets.h"

#include "agents/action_error.h"
#include "agents/action_links.h"
#include "agents/action_runner.h"
#include "agents/event_export.h"
#include "agents/reminders_export.h"
#include "library/text_utils.h"
#include "ui/kit/app_icons.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// Runs `work` on the main thread once the current call has returned. Not
// bound to the sheet: a sheet closed meanwhile still gets its add done.
void later(std::function<void()> work)
{
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(work));
}

} // namespace

// ----- Reminders --------------------------------------------------------------------

RemindersSheetModel::RemindersSheetModel(const QList<ActionItem> &items, const QString &note, Done done,
                                         QObject *parent)
    : QObject(parent), items_(items), note_(note), done_(std::move(done))
{
}

QList<ActionItem> RemindersSheetModel::picked() const
{
    QList<ActionItem> out;
    for (const ActionItem &item : items_)
        if (item.include)
            out << item;
    return out;
}

QVariantList RemindersSheetModel::itemRows() const
{
    QVariantList rows;
    for (const ActionItem &item : items_) {
        QString due;
        // Converted to local time before the date is taken, since the day can differ: 23:00 UTC on
        // March 4 is March 5 at UTC+2.
        if (item.due)
            due = QStringLiteral("Due ") + TextUtils::localMonthDay(item.due->toLocalTime().date(), QLocale::ShortFormat,
                                                                    QLocale::ShortFormat, QLocale());
        rows << QVariantMap{{QStringLiteral("task"), item.task},
                            {QStringLiteral("owner"), item.owner},
                            {QStringLiteral("due"), due},
                            {QStringLiteral("include"), item.include}};
    }
    return rows;
}

QString RemindersSheetModel::addTitle() const
{
    if (working_)
        return QStringLiteral("Adding…");
    return QStringLiteral("Add ") + QString::number(picked().size()) + QStringLiteral(" to Reminders");
}

bool RemindersSheetModel::canAdd() const
{
    return !working_ && !picked().isEmpty();
}

void RemindersSheetModel::setIncluded(int row, bool include)
{
    // A row outside the list is ignored, and an unchanged tick sends no signal.
    if (row < 0 || row >= items_.size() || items_[row].include == include)
        return;
    items_[row].include = include;
    emit changed();
}

void RemindersSheetModel::add()
{
    if (!canAdd())
        return;
    // Set before the work is queued, so a second call stops at canAdd(). Success leaves it true;
    // only a failure clears it and allows another try.
    working_ = true;
    emit changed();
    const QList<ActionItem> chosen = picked();
    // The lambda owns copies of the picks, note and completion, because the sheet may be gone when
    // it runs. The guarded pointer serves only to report a failure.
    later([chosen, note = note_, done = done_, self = QPointer(this)] {
        try {
            const int count = RemindersExport::add(chosen, note);
            if (done)
                done(count);
        } catch (const ActionError &error) {
            if (self) {
                self->error_ = error.description();
                self->working_ = false;
                emit self->changed();
            }
        }
    });
}

void RemindersSheetModel::cancel()
{
    // Does not stop an add already queued: the completion is then called now with no value and
    // again with the count if the export succeeds.
    if (done_)
        done_(std::nullopt);
}

// ----- Calendar ---------------------------------------------------------------------

CalendarSheetModel::CalendarSheetModel(const EventDraft &draft, const QString &note, Done done, QObject *parent)
    : QObject(parent), draft_(draft), note_(note), done_(std::move(done))
{
    // day(), hour() and minute() read this value directly and the setters rebuild it as local
    // time, so it has to be local from the start: 13:30 UTC is edited as 15:30 at UTC+2.
    draft_.start = draft_.start.toLocalTime();
}

void CalendarSheetModel::edited()
{
    emit changed();
}

void CalendarSheetModel::setTitle(const QString &title)
{
    if (draft_.title == title)
        return;
    draft_.title = title;
    edited();
}

QDate CalendarSheetModel::day() const
{
    return draft_.start.date();
}

int CalendarSheetModel::hour() const
{
    return draft_.start.time().hour();
}

int CalendarSheetModel::minute() const
{
    return draft_.start.time().minute();
}

void CalendarSheetModel::setStart(const QDateTime &start)
{
    // Changes of day, hour and minute end here too. An invalid time is dropped and the old start
    // kept; an equal one sends no signal.
    const QDateTime local = start.toLocalTime();
    if (!local.isValid() || local == draft_.start)
        return;
    draft_.start = local;
    edited();
}

void CalendarSheetModel::setDay(const QDate &day)
{
    // Keeps the time of day: March 4 at 15:30 moved to March 6 stays at 15:30. chooseDay() can
    // build a date that does not exist, such as February 30, which is invalid and changes nothing.
    if (day.isValid())
        setStart(QDateTime(day, draft_.start.time()));
}

void CalendarSheetModel::setHour(int hour)
{
    if (hour >= 0 && hour < 24)
        setStart(QDateTime(day(), QTime(hour, minute())));
}

void CalendarSheetModel::setMinute(int minute)
{
    if (minute >= 0 && minute < 60)
        setStart(QDateTime(day(), QTime(hour(), minute)));
}

QString CalendarSheetModel::dayText() const
{
    return TextUtils::localDay(draft_.start, true, QLocale());
}

void CalendarSheetModel::setMinutes(int minutes)
{
    if (minutes <= 0 || minutes == draft_.minutes)
        return;
    draft_.minutes = minutes;
    edited();
}

QList<int> CalendarSheetModel::lengthChoices() const
{
    QList<int> choices{15, 30, 45, 60, 90};
    // A draft of 50 minutes gives 15, 30, 45, 50, 60, 90: its own length is appended, then sorted
    // into place. Without it the current value would be absent from the choices.
    if (!choices.contains(draft_.minutes))
        choices << draft_.minutes;
    std::sort(choices.begin(), choices.end());
    return choices;
}

QVariantList CalendarSheetModel::lengthChoiceList() const
{
    QVariantList out;
    for (int minutes : lengthChoices())
        out << minutes;
    return out;
}

QStringList CalendarSheetModel::clashes() const
{
    return CalendarExport::conflicts(draft_);
}

QString CalendarSheetModel::clashText() const
{
    const QStringList titles = clashes();
    if (titles.isEmpty())
        return {};
    return QStringLiteral("Clashes with ") + titles.join(QStringLiteral(", ")) + QStringLiteral(".");
}

void CalendarSheetModel::setEmailThem(bool on)
{
    if (emailThem_ == on)
        return;
    emailThem_ = on;
    emit changed();
}

bool CalendarSheetModel::canAdd() const
{
    return !working_ && !TextUtils::trimSpacesAndTabs(draft_.title).isEmpty();
}

QString CalendarSheetModel::addTitle() const
{
    return working_ ? QStringLiteral("Adding…") : QStringLiteral("Add to Calendar");
}

void CalendarSheetModel::add()
{
    if (!canAdd())
        return;
    working_ = true;
    emit changed();
    // The title, start and length are fixed at this moment; later edits do not reach the export.
    later([draft = draft_, note = note_, done = done_, self = QPointer(this), emailThem = emailThem_] {
        try {
            const auto added = CalendarExport::add(draft, note);
            // The mail choice is the exception: a sheet still alive gives its present setting, a
            // destroyed one the setting at the click. The mail opens only after the export has
            // returned, so a failed add opens no invitation.
            const bool mail = self ? self->emailThem_ : emailThem;
            if (mail && !draft.emails().isEmpty())
                draft.invite().open();
            if (done)
                done(added == CalendarExport::Added::added ? QStringLiteral("Added to Calendar")
                                                           : QStringLiteral("Already in Calendar"));
        } catch (const ActionError &error) {
            if (self) {
                self->error_ = error.description();
                self->working_ = false;
                emit self->changed();
            }
        }
    });
}

void CalendarSheetModel::cancel()
{
    if (done_)
        done_(std::nullopt);
}

// ----- Work apps --------------------------------------------------------------------

ConnectorSheetModel::ConnectorSheetModel(const Connector &connector, const Request &request,
                                         std::function<void()> close, QObject *parent)
    : QObject(parent), connector_(connector), request_(request), close_(std::move(close))
{
    // Runs change state outside this sheet, so the runner's signal is passed on as changed; the
    // warning and buttons then follow a run from queued to done. Qt drops the connection when the
    // sheet is destroyed.
    connect(&ActionRunner::shared(), &ActionRunner::runsChanged, this, &ConnectorSheetModel::changed);
}

QString ConnectorSheetModel::iconSource() const
{
    return AppIcon::Source::app(connector_.app).token();
}

QString ConnectorSheetModel::heading() const
{
    return QStringLiteral("Send to ") + connector_.app;
}

QString ConnectorSheetModel::subtitle() const
{
    return QStringLiteral("Claude does this with your ") + connector_.app
           + QStringLiteral(" connector, and nothing else. It runs in the background.");
}

void ConnectorSheetModel::setInstruction(const QString &text)
{
    if (instruction_ == text)
        return;
    instruction_ = text;
    emit changed();
}

QString ConnectorSheetModel::contentCaption() const
{
    return QStringLiteral("WHAT IT SENDS · ") + request_.title.toUpper();
}

std::optional<ActionRun> ConnectorSheetModel::last() const
{
    // The instruction is not part of the lookup: rewording it still finds the earlier run of this
    // content, so the repeat warning stays.
    return ActionRunner::shared().latest(connector_.id, request_.content);
}

QString ConnectorSheetModel::warningText() const
{
    const auto run = last();
    if (!run)
        return {};
    const QString &app = connector_.app;
    const QString time = QLocale().toString(run->started.toLocalTime().time(), QLocale::ShortFormat);
    using S = ActionRun::Status;
    switch (run->status) {
    case S::queued:
    case S::running: return QStringLiteral("This is already running in ") + app + QStringLiteral(".");
    case S::done:
        return QStringLiteral("You sent this to ") + app + QStringLiteral(" at ") + time
               + QStringLiteral(", and it worked. Doing it again may make duplicates.");
    // A run without an error text reads "This failed at 14:05: unknown error. You can try again."
    case S::failed:
        return QStringLiteral("This failed at ") + time + QStringLiteral(": ")
               + run->error.value_or(QStringLiteral("unknown error")) + QStringLiteral(". You can try again.");
    default:
        return QStringLiteral("You sent this at ") + time + QStringLiteral(". ") + run->checkFirst().value_or(QString());
    }
}

bool ConnectorSheetModel::warningFailed() const
{
    const auto run = last();
    return run && run->status == ActionRun::Status::failed;
}

bool ConnectorSheetModel::canCheck() const
{
    const auto run = last();
    return run && !run->isActive() && ActionLinks::canOpen(*run);
}

bool ConnectorSheetModel::showsLock() const
{
    // Depends on the instruction as typed so far: the lock goes once the wording allows
    // destructive actions, and does not show for a connector without destructive tools.
    return !ActionRunner::allowsDestructive(instruction_) && !connector_.destructiveTools().isEmpty();
}

QString ConnectorSheetModel::footnote() const
{
    return QStringLiteral("Corvalint Bar checks the result in ") + connector_.app + QStringLiteral(" and tells you.");
}

QString ConnectorSheetModel::startTitle() const
{
    const auto run = last();
    if (!run)
        return QStringLiteral("Do it");
    return run->isActive() ? QStringLiteral("Running…") : QStringLiteral("Do it again");
}

bool ConnectorSheetModel::canStart() const
{
    // An active run of the same connector and content blocks the button whatever the instruction
    // says; a finished or failed one does not.
    const auto run = last();
    if (run && run->isActive())
        return false;
    return !TextUtils::trimSpacesAndTabs(instruction_).isEmpty();
}

void ConnectorSheetModel::appear()
{
    // Text already there is kept, so showing the sheet again does not overwrite an edit.
    if (!instruction_.isEmpty())
        return;
    // An initial instruction that is present but empty still beats the default, and canStart()
    // then stays false.
    setInstruction(request_.initialInstruction.value_or(connector_.defaultInstruction()));
}

void ConnectorSheetModel::start()
{
    // A request still waiting or working gives that run back: nothing new.
    ActionRunner::shared().enqueue(connector_, instruction_, request_.content, request_.about, request_.captureID,
                                   request_.askThread);
    // Closing comes last, because the presenter may drop the sheet here and the request is read
    // from it above.
    if (close_)
        close_();
}

void ConnectorSheetModel::cancel()
{
    if (close_)
        close_();
}

void ConnectorSheetModel::check()
{
    if (const auto run = last())
        ActionLinks::open(*run);
}
