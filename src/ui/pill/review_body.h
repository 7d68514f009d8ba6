#pragma once
#include "agents/action_items.h"
#include "agents/ask_target.h"
#include "ui/ask/ask_types.h"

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
// review. Main thread only.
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
    enum class Phase { ready, working, done, failed };

    static const QString noMailApp;  // the error when no mail app took a draft

    explicit PillReviewModel(QObject *parent = nullptr);

    std::optional<AskTarget> target() const;
    // The user's own action items of the answer, else all of them.
    QList<ActionItem> items() const;
    // The addresses memory knows for the people the answer cites, in order.
    QStringList recipients() const;
    QStringList conflicts() const { return conflicts_; }

    QVariantList fields() const;
    Phase phase() const { return phase_; }
    QString phaseName() const;
    QString phaseText() const { return phaseText_; }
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
    void setPhase(Phase phase, const QString &text = {});

    Phase phase_ = Phase::ready;
    QString phaseText_;
    QStringList conflicts_;
};
