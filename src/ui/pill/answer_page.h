#pragma once
#include "agents/ask_target.h"
#include "ui/core/ask_types.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <optional>

#include "ui/pill/pill_answer_follower.h"

// The pill's page of a finished answer: a header naming what the answer
// proposes (or "Ask"), the question, then either the answer with its source
// rows and buttons, or the review of its action.
namespace AnswerPage {

// Each word's first letter upper-case, the rest lower-case.
QString capitalized(const QString &text);
// The header's title for the answer's target and action word.
QString title(const std::optional<AskTarget> &target, const std::optional<QString> &action);
QString symbol(const std::optional<AskTarget> &target, const std::optional<QString> &action);
// The answer's lines as shown: "- [ ] " becomes "☐" and two spaces, "- "
// and "* " become "•" and two spaces (leading blanks ignored); other lines
// stay exactly as they were.
QString rewritten(const QString &text);
// The rewritten text with its inline markdown, as escaped rich text in
// which only http, https and mailto links are live.
QString attributed(const QString &text);
// The symbol of a source row.
QString icon(SidebarItem::Kind kind);

} // namespace AnswerPage

class PillAnswerModel : public PillAnswerFollower
{
    Q_OBJECT
    Q_PROPERTY(QString question READ question NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)  // an app-icon token, or empty
    Q_PROPERTY(bool hasAction READ hasAction NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)  // rich text; empty: no text block
    // {title, symbol}
    Q_PROPERTY(QVariantList sources READ sources NOTIFY changed)
    Q_PROPERTY(bool showsMakeContent READ showsMakeContent NOTIFY changed)
    Q_PROPERTY(bool copied READ copied NOTIFY changed)
public:
    explicit PillAnswerModel(QObject *parent = nullptr);

    QString question() const { return answer_.question; }
    QString title() const;
    QString symbol() const;
    QString icon() const;
    bool hasAction() const { return answer_.action.has_value(); }
    QString text() const;
    QVariantList sources() const;
    bool showsMakeContent() const;
    bool copied() const { return copied_; }

    // Puts the answer as it came on the clipboard.
    Q_INVOKABLE void copy();
    Q_INVOKABLE void openSource(int index);
    Q_INVOKABLE void makeContent();
    Q_INVOKABLE void followUp();

private:
    std::optional<AskTarget> target() const;

    bool copied_ = false;
};
