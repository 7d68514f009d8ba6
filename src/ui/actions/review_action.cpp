/*
 * Holds the state of one review and carries its action out through the exports, a mail draft or
 * the shared ActionRunner. appear() loads clashes and a matching run; perform() checks
 * canPerform() and then branches on the target's kind. Reminder and calendar exports set the phase
 * to working, go back to the event loop, and report through a common settle callback that sets the
 * last phase and emits settled(). A mail draft is tried within the press itself, and a connector
 * request leaves a run id that run() looks up in the runner. offers() weighs phase and run
 * together, which keeps a second press from repeating the work.
 */
#include "ui/actions/review_action.h"

#include "agents/action_error.h"
#include "agents/action_runner.h"
#include "agents/email_draft.h"
#include "agents/event_export.h"
#include "agents/reminders_export.h"
#include "ui/actions/app_launcher.h"
#include "ui/actions/review_content.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <functional>

const QString ReviewAction::draftOpen = QStringLiteral("Draft open. Press Send there.");
const QString ReviewAction::noMailDraft = QStringLiteral(
    "Couldn't open a mail draft: no program is set to open mailto: links. Choose a default mail app in your "
    "desktop's settings.");

namespace {

// The exports run on the next turn of the main loop, like a task.
void later(std::function<void()> work)
{
    // The timer's context is the application, not the review, so an export already asked for still
    // runs when its review is destroyed first.
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(work));
}

} // namespace

ReviewAction::ReviewAction(Handoff handoff, QObject *parent) : QObject(parent), handoff_(handoff)
{
    // A followed run redraws the review as the runner moves it on.
    if (handoff_ == Handoff::inPlace)
        connect(&ActionRunner::shared(), &ActionRunner::runsChanged, this, &ReviewAction::changed);
}

QString ReviewAction::phaseName() const
{
    switch (phase_) {
    case Phase::done: return QStringLiteral("done");
    case Phase::failed: return QStringLiteral("failed");
    case Phase::ready: return QStringLiteral("ready");
    case Phase::working: return QStringLiteral("working");
    }
    return {};
}

// Only the id is stored, so the runner is asked each time. The result is empty both without an id
// and when the runner has dropped the run, and in that case offers() no longer counts it.
std::optional<ActionRun> ReviewAction::run() const
{
    return runID_ ? ActionRunner::shared().run(*runID_) : std::nullopt;
}

bool ReviewAction::offers(const std::optional<AskTarget> &target) const
{
    // A run queued in place leaves the phase at ready, so the phase alone would keep the button
    // there; the run test is what takes it away.
    return (phase_ == Phase::ready || phase_ == Phase::failed) && target.has_value() && !run();
}

bool ReviewAction::canPerform(const ReviewRequest &request) const
{
    return offers(request.target) && ReviewContent::canDo(request.target, request.text, request.items.size());
}

QVariantList ReviewAction::doneActions(const std::optional<AskTarget> &t, const QString &text, bool openNeedsApp) const
{
    QVariantList out;
    if (phase_ != Phase::done || !t)
        return out;
    if (t->kind == AskTarget::Kind::calendar) {
        const auto draft = EventDraft::parse(text);
        if (draft && !draft->emails().isEmpty())
            out << QVariantMap{{QStringLiteral("id"), QStringLiteral("email")},
                               {QStringLiteral("title"), QStringLiteral("Email them")},
                               {QStringLiteral("help"), QStringLiteral("Invites aren't sent. Email them the time.")}};
    }
    // With openNeedsApp false, "Open" is offered whatever is installed. Otherwise the remembered
    // command decides, as this list is read for drawing and should not search the installed apps.
    if ((t->kind == AskTarget::Kind::calendar || t->kind == AskTarget::Kind::reminders)
        && (!openNeedsApp || !AppLauncher::knownCalendarAppCommand().isEmpty()))
        out << QVariantMap{{QStringLiteral("id"), QStringLiteral("open")},
                           {QStringLiteral("title"), QStringLiteral("Open")},
                           {QStringLiteral("help"), QString()}};
    return out;
}

bool ReviewAction::emailAttendees(const QString &text)
{
    const auto draft = EventDraft::parse(text);
    return draft && draft->invite().open();
}

void ReviewAction::appear(const ReviewRequest &request)
{
    const auto draft = EventDraft::parse(request.text);
    // Replaces the earlier clashes, with an empty list when the text holds no event.
    conflicts_ = draft ? CalendarExport::conflicts(*draft) : QStringList();
    const auto &t = request.target;
    if (handoff_ == Handoff::inPlace && t && t->kind == AskTarget::Kind::connector && t->connector) {
        // Looks for the connector id and text that perform() queues with, so a card built again
        // for the same answer picks up its run instead of offering to send it anew. No match
        // clears the id.
        const auto latest = ActionRunner::shared().latest(t->connector->id, request.text);
        runID_ = latest ? std::optional(latest->id) : std::nullopt;
    }
    emit changed();
}

// The default empty text wipes the previous message, so a retry doesn't show the old error while
// it is working.
void ReviewAction::setPhase(Phase phase, const QString &text)
{
    phase_ = phase;
    phaseText_ = text;
    emit changed();
}

void ReviewAction::perform(const ReviewRequest &request)
{
    if (!canPerform(request))
        return;
    const AskTarget &t = *request.target;
    // The export may end after the review is gone. The guarded pointer then reads null and settle
    // does nothing.
    QPointer<ReviewAction> self(this);
    const auto settle = [self](Phase phase, const QString &text) {
        if (!self)
            return;
        self->setPhase(phase, text);
        emit self->settled();
    };
    switch (t.kind) {
    case AskTarget::Kind::reminders: {
        const QString note = QStringLiteral("From Ask Corvalint Bar: ") + request.question;
        setPhase(Phase::working);
        // Captures copies, because the request is only a reference and may no longer exist when
        // the timer fires. An ActionError ends in the failed phase with its own description, and
        // from there the button is offered again.
        later([items = request.items, note, settle] {
            try {
                const int n = RemindersExport::add(items, note);
                settle(Phase::done, n == 1 ? QStringLiteral("Added to Reminders")
                                           : QStringLiteral("Added ") + QString::number(n) + QStringLiteral(" to Reminders"));
            } catch (const ActionError &error) {
                settle(Phase::failed, error.description());
            }
        });
        break;
    }
    case AskTarget::Kind::calendar: {
        const auto event = EventDraft::parse(request.text);
        // Tested before the phase changes: returning after the switch to working would leave the
        // review there with no callback to settle it.
        if (!event)
            return;
        const QString note = QStringLiteral("Booked by Corvalint Bar: ") + request.question;
        setPhase(Phase::working);
        later([event = *event, note, settle] {
            try {
                // An event the export reports as already there counts as done, not as a failure.
                const auto added = CalendarExport::add(event, note);
                settle(Phase::done, added == CalendarExport::Added::alreadyThere ? QStringLiteral("Already there")
                                                                                 : QStringLiteral("Added to Calendar"));
            } catch (const ActionError &error) {
                settle(Phase::failed, error.description());
            }
        });
        break;
    }
    case AskTarget::Kind::mail: {
        // The draft is open only when the desktop took it.
        const bool opened = EmailDraft::parse(request.text, request.recipients).open();
        if (handoff_ == Handoff::away)
            emit mailOpened(opened);
        else if (opened)
            setPhase(Phase::done, draftOpen);
        else
            setPhase(Phase::failed, noMailDraft);
        break;
    }
    case AskTarget::Kind::connector: {
        const Connector &c = *t.connector;
        // The phase leaves ready before the view hears runQueued(), so a press from then on is
        // refused. In place, the followed run does that job instead.
        if (handoff_ == Handoff::away)
            setPhase(Phase::working);
        // The runner hands back the run already waiting or working on the same request.
        const ActionRun queued = ActionRunner::shared().enqueue(
            c, ReviewContent::instruction(request.question, c.app), request.text,
            QStringLiteral("Ask Corvalint Bar: ") + request.question, std::nullopt, request.thread);
        runID_ = queued.id;
        if (handoff_ == Handoff::away)
            emit runQueued(queued);
        else
            emit changed();
        break;
    }
    }
}
