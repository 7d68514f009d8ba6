/*
 * Turns an Ask answer's proposed action into rows to check, a button that carries it out and a
 * report of the outcome. The target, items and drafts are parsed again from the answer on each
 * read, while the phase and the calendar clashes are stored. perform() branches on the target:
 * reminders and events are exported on a later turn of the event loop and end in done or failed, a
 * mail draft is handed to the desktop, and a connector request is queued with the action runner.
 * Messages and closing go through the pill, which is checked for null before each use.
 */
#include "ui/pill/review_body.h"

#include "agents/action_error.h"
#include "agents/action_runner.h"
#include "agents/email_draft.h"
#include "agents/event_export.h"
#include "agents/reminders_export.h"
#include "agents/url_opener.h"
#include "library/app_log.h"
#include "memory/memory_store.h"
#include "ui/actions/app_launcher.h"
#include "ui/actions/ask_review_card.h"
#include "ui/pill/answer_page.h"
#include "ui/pill/app_icons.h"
#include "ui/pill/pill_view_model.h"

#include <QCoreApplication>
#include <QTimer>

const QString PillReviewModel::noMailApp = QStringLiteral("No mail app could open the draft. Set a default mail app.");

namespace {
// Limits what is displayed, not what is done. With six items, rows 0 to 3 are listed, yet
// perform() passes all six to the export.
constexpr int kReminderRows = 4;
constexpr int kMailLines = 14;
constexpr int kConnectorLines = 12;
} // namespace

PillReviewModel::PillReviewModel(QObject *parent) : PillAnswerFollower(parent) {}

std::optional<AskTarget> PillReviewModel::target() const
{
    return AskTarget::from(answer_.action.value_or(QString()));
}

QList<ActionItem> PillReviewModel::items() const
{
    return ReviewContent::items(answer_.text, QDateTime::currentDateTime());
}

QStringList PillReviewModel::recipients() const
{
    QStringList out;
    for (const AskSource &source : answer_.sources) {
        if (source.item.kind != SidebarItem::Kind::person)
            continue;
        // A cited person without a known address is left out, so the list can be shorter than the
        // people cited and can be empty.
        if (const auto address = MemoryStore::shared().email(source.item.id, source.title))
            out << *address;
    }
    return out;
}

QVariantList PillReviewModel::fields() const
{
    using namespace ReviewContent;
    QVariantList rows;
    // An action word that names no target gives a single note in place of the rows; showsButton()
    // is false then too, so nothing can be performed.
    const auto t = target();
    if (!t)
        return {note(notConnected(AnswerPage::capitalized(answer_.action.value_or(QString()))))};
    switch (t->kind) {
    case AskTarget::Kind::reminders: {
        const QList<ActionItem> list = items();
        if (list.isEmpty())
            return {note(QStringLiteral("Corvalint Bar couldn't find a task in that. Ask again with what to do."))};
        // The explicit qsizetype is needed because the limit is an int and std::min deduces one
        // type for both arguments. Each row also gets the full item count, not the number of rows
        // shown.
        for (int i = 0; i < std::min<qsizetype>(kReminderRows, list.size()); ++i)
            rows << reminderRow(list[i], i, list.size());
        rows << field(QStringLiteral("List"), QStringLiteral("Corvalint Bar"));
        break;
    }
    case AskTarget::Kind::mail: {
        const EmailDraft draft = EmailDraft::parse(answer_.text, recipients());
        rows << mailRows(draft) << textBlock(draft.body, kMailLines);
        break;
    }
    case AskTarget::Kind::calendar: {
        const auto draft = EventDraft::parse(answer_.text);
        if (!draft)
            return {note(QStringLiteral("Corvalint Bar couldn't read a time. Ask again with a day."))};
        // The clashes are those stored by the last appear(); until it has run the list is empty
        // and no clash can be shown.
        rows << calendarRows(*draft, conflicts_);
        break;
    }
    case AskTarget::Kind::connector:
        rows << appRow(*t->connector) << textBlock(answer_.displayText(), kConnectorLines);
        break;
    }
    return rows;
}

QString PillReviewModel::phaseName() const
{
    switch (phase_) {
    case Phase::ready: return QStringLiteral("ready");
    case Phase::working: return QStringLiteral("working");
    case Phase::done: return QStringLiteral("done");
    case Phase::failed: return QStringLiteral("failed");
    }
    return {};
}

bool PillReviewModel::showsButton() const
{
    // A failed review keeps its button so the user can try again. Hiding it while working or done
    // also blocks a second run, since perform() checks this same condition.
    return (phase_ == Phase::ready || phase_ == Phase::failed) && target().has_value();
}

QString PillReviewModel::verb() const
{
    return ReviewContent::verb(target(), items().size(), phase_ == Phase::failed);
}

bool PillReviewModel::canDo() const
{
    return ReviewContent::canDo(target(), answer_.text, items().size());
}

QVariantList PillReviewModel::doneActions() const
{
    QVariantList out;
    const auto t = target();
    // Follow-up buttons exist only after success, so a mail or connector review, which this class
    // does not move to done, gets none.
    if (phase_ != Phase::done || !t)
        return out;
    if (t->kind == AskTarget::Kind::calendar) {
        const auto draft = EventDraft::parse(answer_.text);
        if (draft && !draft->emails().isEmpty())
            out << QVariantMap{{QStringLiteral("id"), QStringLiteral("email")},
                               {QStringLiteral("title"), QStringLiteral("Email them")},
                               {QStringLiteral("help"), QStringLiteral("Invites aren't sent. Email them the time.")}};
    }
    // "Open" only where the desktop has a calendar app to start.
    if ((t->kind == AskTarget::Kind::calendar || t->kind == AskTarget::Kind::reminders)
        && !AppLauncher::calendarAppCommand().isEmpty())
        out << QVariantMap{{QStringLiteral("id"), QStringLiteral("open")},
                           {QStringLiteral("title"), QStringLiteral("Open")},
                           {QStringLiteral("help"), QString()}};
    return out;
}

void PillReviewModel::appear()
{
    const auto draft = EventDraft::parse(answer_.text);
    // Looked up once here and kept, because fields() is read again at each change signal. An
    // answer without a readable event clears the clashes of an earlier one.
    conflicts_ = draft ? CalendarExport::conflicts(*draft) : QStringList();
    emit changed();
}

void PillReviewModel::setPhase(Phase phase, const QString &text)
{
    // Only outcomes are logged, with the kind of target and the outcome text; ready and working
    // pass silently.
    if (phase == Phase::done || phase == Phase::failed) {
        const auto t = target();
        const QString where = !t                                         ? QString()
                              : t->kind == AskTarget::Kind::reminders ? QStringLiteral("reminders")
                              : t->kind == AskTarget::Kind::calendar  ? QStringLiteral("calendar")
                                                                      : QStringLiteral("other");
        AppLog::write(phase == Phase::done ? QStringLiteral("INFO") : QStringLiteral("ERROR"), QStringLiteral("action"),
                      QStringLiteral("pill review ") + where + QStringLiteral(": ") + text);
    }
    phase_ = phase;
    // Callers that pass no text clear the old one, so a retry's working phase does not still show
    // the previous error.
    phaseText_ = text;
    emit changed();
}

void PillReviewModel::perform()
{
    const auto t = target();
    // Checked again here because QML can invoke this at any time, whatever the button shows.
    if (!t || !canDo() || !showsButton())
        return;
    // The review may be destroyed before the deferred work runs, so the callbacks reach it through
    // this guarded pointer and skip it once it is gone.
    QPointer<PillReviewModel> self(this);
    // A copy, so the deferred callback reports the answer that was acted on even if the review has
    // been given another since.
    const AskAnswer answer = answer_;
    // The exports run on the next turn of the main loop, like a task.
    const auto later = [](std::function<void()> work) {
        // The context object is the application, not the review: closing the page does not cancel
        // an export already started, only its report here.
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(work));
    };
    const auto finished = [self, answer](const QString &outcome) {
        if (!self)
            return;
        self->setPhase(Phase::done, outcome);
        if (self->pill_)
            self->pill_->commandDone(answer);
    };
    switch (t->kind) {
    case AskTarget::Kind::reminders: {
        // Taken before deferring, so the export gets the items as parsed at the click.
        const QList<ActionItem> list = items();
        const QString note = QStringLiteral("From Ask Corvalint Bar: ") + answer.question;
        setPhase(Phase::working);
        later([self, list, note, finished] {
            // An ActionError becomes the failed phase with its description as the text, which
            // brings the button back.
            try {
                const int n = RemindersExport::add(list, note);
                finished(n == 1 ? QStringLiteral("Added to Reminders")
                                : QStringLiteral("Added ") + QString::number(n) + QStringLiteral(" to Reminders"));
            } catch (const ActionError &error) {
                if (self)
                    self->setPhase(Phase::failed, error.description());
            }
        });
        break;
    }
    case AskTarget::Kind::calendar: {
        const auto event = EventDraft::parse(answer.text);
        if (!event)
            return;
        const QString note = QStringLiteral("Booked by Corvalint Bar: ") + answer.question;
        setPhase(Phase::working);
        later([self, event = *event, note, finished] {
            try {
                const auto added = CalendarExport::add(event, note);
                // An event that already exists counts as success, so repeating a booking ends in
                // done rather than in an error.
                finished(added == CalendarExport::Added::alreadyThere ? QStringLiteral("Already there")
                                                                      : QStringLiteral("Added to Calendar"));
            } catch (const ActionError &error) {
                if (self)
                    self->setPhase(Phase::failed, error.description());
            }
        });
        break;
    }
    case AskTarget::Kind::mail: {
        const QString mailApp = AppIcons::name(*AppIcons::forTarget(*t), QStringLiteral("Mail"));
        const EmailDraft draft = EmailDraft::parse(answer.text, recipients());
        if (!pill_)
            return;
        // The message says the draft is open only when the desktop took it.
        if (draft.open()) {
            pill_->resignKey();
            pill_->showMessage(QStringLiteral("Draft open in ") + mailApp + QStringLiteral(". Press Send there."),
                               false, 4);
        } else {
            pill_->showMessage(noMailApp, true, 10);
        }
        break;
    }
    case AskTarget::Kind::connector: {
        const Connector &c = *t->connector;
        // Queuing is not completion: the phase stays at working here, and the pill is told through
        // commandStarted() instead of commandDone().
        setPhase(Phase::working);
        ActionRunner::shared().enqueue(c, ReviewContent::instruction(answer.question, c.app), answer.text,
                                       QStringLiteral("Ask Corvalint Bar: ") + answer.question, std::nullopt,
                                       answer.thread);
        if (pill_)
            pill_->commandStarted(c.app);
        break;
    }
    }
}

void PillReviewModel::doneAction(const QString &id)
{
    if (!pill_)
        return;
    if (id == QLatin1String("email")) {
        const auto draft = EventDraft::parse(answer_.text);
        // The pill closes only once the desktop took the invitation mail; otherwise it stays open
        // to show the error.
        if (draft && draft->invite().open())
            pill_->dismiss();
        else
            pill_->showMessage(noMailApp, true, 10);
    } else if (id == QLatin1String("open")) {
        const QStringList argv = AppLauncher::calendarAppCommand();
        // The command is looked up again, as it may have changed since the button was offered. Its
        // first element is the program and the rest are arguments; first() must not be called on
        // an empty list. The pill closes either way.
        if (!argv.isEmpty())
            UrlOpener::current().launch(argv.first(), argv.mid(1));
        pill_->dismiss();
    }
}
