#pragma once
#include "agents/action_items.h"
#include "agents/action_run.h"
#include "agents/ask_target.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <optional>

// What a review hands over when it acts: the answer's question, text and
// thread, and what the review made of them.
struct ReviewRequest
{
    std::optional<AskTarget> target;
    QString question;
    QString text;
    QString thread;
    QList<ActionItem> items;  // what becomes reminders
    QStringList recipients;   // the mail draft's addressees
};

// Where a review of an answer's action stands and how it carries the action
// out, for every view of such a review (the card under an Ask answer, the
// pill's review): reminders and an event are written on the next turn of the
// main loop (ready → working → done or failed, "Try again" from failed), a
// mail draft opens at once, a work-app request is queued once. The views
// differ only in what they show, and in where a mail draft and a queued run
// are told of (`Handoff`). Main thread only.
class ReviewAction : public QObject
{
    Q_OBJECT
public:
    enum class Phase { done, failed, ready, working };
    enum class Handoff {
        // The review shows both itself: the draft as done or failed, the run
        // followed through `runID` with the phase left as it was.
        inPlace,
        // The view leaves the review for them: `mailOpened` with the phase
        // left as it was; `runQueued` after the phase turned to working.
        away,
    };

    static const QString draftOpen;    // the card's confirmation of a mail draft
    static const QString noMailDraft;  // the card's failure when no mail app took it

    explicit ReviewAction(Handoff handoff, QObject *parent = nullptr);

    Phase phase() const { return phase_; }
    QString phaseName() const;
    QString phaseText() const { return phaseText_; }
    QStringList conflicts() const { return conflicts_; }
    // The run this review follows, while the runner still holds it.
    std::optional<ActionRun> run() const;
    QString runID() const { return runID_.value_or(QString()); }

    // Whether the button is there: ready or failed, a target, no run followed.
    bool offers(const std::optional<AskTarget> &target) const;
    // Whether it does anything: offered, and the target can be carried out.
    bool canPerform(const ReviewRequest &request) const;
    // After a success, {id: "email" | "open", title, help}: "Email them" for an
    // event with addresses, "Open" for an event or reminders (only when the
    // desktop has a calendar app, if `openNeedsApp`).
    QVariantList doneActions(const std::optional<AskTarget> &target, const QString &text, bool openNeedsApp) const;
    // Opens a mail to the attendees of the text's event; false when there is
    // no event or no mail app took the draft.
    static bool emailAttendees(const QString &text);

    // Reads the clashes of the answer's event, whatever the target; in place,
    // also the latest run of the same work-app request.
    void appear(const ReviewRequest &request);
    // Carries the action out, unless it cannot be done or is not offered
    // (working, done, or a run followed): a second press does nothing.
    void perform(const ReviewRequest &request);

signals:
    void changed();
    // A Reminders or Calendar export ended: the phase is done or failed.
    void settled();
    void mailOpened(bool opened);        // Handoff::away only
    void runQueued(const ActionRun &run);  // Handoff::away only

private:
    void setPhase(Phase phase, const QString &text = {});

    Handoff handoff_;
    Phase phase_ = Phase::ready;
    QString phaseText_;
    QStringList conflicts_;
    std::optional<QString> runID_;
};
