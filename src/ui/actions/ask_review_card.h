#pragma once
#include "ui/actions/review_action.h"
#include "ui/actions/review_content.h"
#include "ui/core/ask_types.h"

#include <QDateTime>
#include <QObject>
#include <QVariantList>

#include <optional>

// The card under an Ask answer whose "ACTION:" line names an app: what would
// be sent and where, and the button that does it. Its state (phase, clashes,
// the run it follows) lives as long as the card, in its ReviewAction.
class AskReviewCardModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString question READ question WRITE setQuestion NOTIFY changed)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QString thread READ thread WRITE setThread NOTIFY changed)
    Q_PROPERTY(QString action READ action WRITE setAction NOTIFY changed)
    Q_PROPERTY(QDateTime madeOn READ madeOn WRITE setMadeOn NOTIFY changed)
    Q_PROPERTY(QVariantList sources READ sourceList WRITE setSourceList NOTIFY changed)

    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString headerIcon READ headerIcon NOTIFY changed)
    Q_PROPERTY(QString headerSymbol READ headerSymbol NOTIFY changed)
    Q_PROPERTY(QVariantList fields READ fields NOTIFY changed)
    Q_PROPERTY(QString phase READ phaseName NOTIFY changed)
    Q_PROPERTY(QString phaseText READ phaseText NOTIFY changed)
    Q_PROPERTY(bool showsButton READ showsButton NOTIFY changed)
    Q_PROPERTY(QString verb READ verb NOTIFY changed)
    Q_PROPERTY(bool canDo READ canDo NOTIFY changed)
    Q_PROPERTY(QVariantList doneActions READ doneActions NOTIFY changed)
    Q_PROPERTY(QString doneError READ doneError NOTIFY changed)
    Q_PROPERTY(bool showsRun READ showsRun NOTIFY changed)
    Q_PROPERTY(QString runID READ runID NOTIFY changed)
    Q_PROPERTY(bool runActive READ runActive NOTIFY changed)
    Q_PROPERTY(QString runWord READ runWord NOTIFY changed)
    Q_PROPERTY(QString runSymbol READ runSymbol NOTIFY changed)
    Q_PROPERTY(bool runFailed READ runFailed NOTIFY changed)

public:
    using Phase = ReviewAction::Phase;

    explicit AskReviewCardModel(QObject *parent = nullptr);

    // The card's inputs from an answer, the word of its action line and the
    // day it was made.
    void setAnswer(const AskAnswer &answer, const QString &action, const QDateTime &madeOn);

    QString question() const { return question_; }
    void setQuestion(const QString &value);
    QString text() const { return text_; }
    void setText(const QString &value);
    QString thread() const { return thread_; }
    void setThread(const QString &value);
    QString action() const { return action_; }
    void setAction(const QString &value);
    QDateTime madeOn() const { return madeOn_; }
    void setMadeOn(const QDateTime &value);
    QList<ReviewSource> sources() const { return sources_; }
    void setSources(const QList<ReviewSource> &sources);
    // {title, kind: "capture" | "person" | other, id}
    QVariantList sourceList() const;
    void setSourceList(const QVariantList &list);

    std::optional<AskTarget> target() const;
    QList<ActionItem> items() const { return ReviewContent::items(text_, madeOn_); }
    QStringList recipients() const { return ReviewContent::recipients(sources_); }
    QStringList conflicts() const { return review_.conflicts(); }

    QString title() const;
    QString headerIcon() const;    // an app-icon token, or empty
    QString headerSymbol() const;  // drawn when there is no icon
    // {kind: "field" | "note" | "text", label, value, detail, hasDetail, warning, lines}
    QVariantList fields() const;
    Phase phase() const { return review_.phase(); }
    QString phaseName() const { return review_.phaseName(); }
    QString phaseText() const { return review_.phaseText(); }
    bool showsButton() const;
    QString verb() const;
    bool canDo() const;
    // {id: "email" | "open", title, help}
    QVariantList doneActions() const;
    // Why the last of those buttons did nothing (no mail program took the
    // draft); empty when it worked or none was pressed.
    QString doneError() const { return doneError_; }
    QString runID() const { return review_.runID(); }
    bool showsRun() const;
    bool runActive() const;
    QString runWord() const;
    QString runSymbol() const;
    bool runFailed() const;

    // Reads the clashes and, for a work app, the latest run of this answer.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void perform();
    Q_INVOKABLE void doneAction(const QString &id);
    Q_INVOKABLE void details();

signals:
    void changed();

private:
    // What pressing the button hands over; the recipients only for a mail.
    ReviewRequest request() const;

    QString question_;
    QString text_;
    QString thread_;
    QString action_;
    QDateTime madeOn_;
    QList<ReviewSource> sources_;
    QString doneError_;

    ReviewAction review_{ReviewAction::Handoff::inPlace};
};
