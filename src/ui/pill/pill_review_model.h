#pragma once
#include "agents/action_items.h"
#include "agents/ask_target.h"
#include "ui/actions/review_action.h"
#include "ui/core/ask_types.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <optional>

#include "ui/pill/pill_answer_follower.h"

// The review of an answer's proposed action inside the pill: rows that say
// exactly what will be done and where (reminders, an event with its clashes,
// a mail draft, a work-app request, or a note that the word names nothing),
// one button that does it, and the outcome in place. The target is read from
// the action word every time; the phase and the clashes live as long as the
// review, in its ReviewAction. A mail draft and a work-app request leave the
// review for a message in the pill. Main thread only.
class PillReviewModel : public PillAnswerFollower
{
    Q_OBJECT
    // {kind: "field" | "note" | "text", label, value, detail, hasDetail, warning, lines}
    Q_PROPERTY(QVariantList fields READ fields NOTIFY changed)
    Q_PROPERTY(QString phase READ phaseName NOTIFY changed)
    Q_PROPERTY(QString phaseText READ phaseText NOTIFY changed)
    Q_PROPERTY(bool showsButton READ showsButton NOTIFY changed)
    Q_PROPERTY(QString verb READ verb NOTIFY changed)
    Q_PROPERTY(bool canDo READ canDo NOTIFY changed)
    // {id: "email" | "open", title, help}
    Q_PROPERTY(QVariantList doneActions READ doneActions NOTIFY changed)
public:
    using Phase = ReviewAction::Phase;

    static const QString noMailApp;  // the error when no mail app took a draft

    explicit PillReviewModel(QObject *parent = nullptr);

    std::optional<AskTarget> target() const;
    // The user's own action items of the answer, else all of them.
    QList<ActionItem> items() const;
    // The addresses memory knows for the people the answer cites, in order.
    QStringList recipients() const;
    QStringList conflicts() const { return review_.conflicts(); }

    QVariantList fields() const;
    Phase phase() const { return review_.phase(); }
    QString phaseName() const { return review_.phaseName(); }
    QString phaseText() const { return review_.phaseText(); }
    bool showsButton() const;
    QString verb() const;
    bool canDo() const;
    QVariantList doneActions() const;

    // Reads the clashes of the answer's event, whatever the target.
    Q_INVOKABLE void appear();
    // The primary button.
    Q_INVOKABLE void perform();
    Q_INVOKABLE void doneAction(const QString &id);

private:
    // What pressing the button hands over; the recipients only for a mail.
    ReviewRequest request() const;
    // Logs how an export ended; a success shows the answer again.
    void logExport();
    // Tells in the pill whether the desktop took the mail draft.
    void tellMailDraft(bool opened);

    ReviewAction review_{ReviewAction::Handoff::away};
    AskAnswer performed_;  // the answer the last export was started for
};
