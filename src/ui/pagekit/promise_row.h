#pragma once
#include "agents/email_draft.h"
#include "memory/memory_items.h"
#include "ui/pagekit/home_kit.h"

#include <QDateTime>
#include <QObject>

#include <optional>

// The interactive row of one promise: tick, snooze (own promises), nudge by
// mail (promises owed to the user), the other party and the source capture.
namespace PromiseRow {

struct Tag
{
    QString text;
    HomeKit::TagTone tone = HomeKit::TagTone::plain;
    bool operator==(const Tag &) const = default;
};
// None for a done promise; "Snoozed"; the due text (warn when overdue, today
// or soon); "Made <age>" while waiting; else none.
std::optional<Tag> tag(const PromiseItem &promise, const QDateTime &now);

// The follow-up draft to the other party: "Quick follow-up", greeting by the
// first name, the promise as a clause.
EmailDraft nudge(const PromiseItem &promise, const std::optional<QString> &address);

} // namespace PromiseRow

// One promise row for QML, by promise id; it follows the memory store.
class PromiseRowModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString promiseID READ promiseID WRITE setPromiseID NOTIFY changed)
    Q_PROPERTY(bool showSource READ showSource WRITE setShowSource NOTIFY changed)
    Q_PROPERTY(bool found READ found NOTIFY changed)
    Q_PROPERTY(bool done READ done NOTIFY changed)
    Q_PROPERTY(bool mine READ mine NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString otherName READ otherName NOTIFY changed)
    Q_PROPERTY(QString personText READ personText NOTIFY changed)
    Q_PROPERTY(bool personEnabled READ personEnabled NOTIFY changed)
    Q_PROPERTY(QString personTooltip READ personTooltip NOTIFY changed)
    Q_PROPERTY(bool showsSource READ showsSource NOTIFY changed)
    Q_PROPERTY(QString sourceText READ sourceText NOTIFY changed)
    Q_PROPERTY(QString sourceTooltip READ sourceTooltip NOTIFY changed)
    Q_PROPERTY(bool sourceEnabled READ sourceEnabled NOTIFY changed)
    Q_PROPERTY(QString tagText READ tagText NOTIFY changed)
    Q_PROPERTY(int tagTone READ tagTone NOTIFY changed)
public:
    explicit PromiseRowModel(QObject *parent = nullptr);

    QString promiseID() const { return id_; }
    void setPromiseID(const QString &id);
    bool showSource() const { return showSource_; }
    void setShowSource(bool show);

    bool found() const { return promise_.has_value(); }
    bool done() const { return promise_ && promise_->done; }
    bool mine() const { return promise_ && promise_->isMine(); }
    QString text() const { return promise_ ? promise_->text : QString(); }
    QString otherName() const { return promise_ ? promise_->otherName() : QString(); }
    QString personText() const;
    bool personEnabled() const { return promise_ && promise_->otherSlug().has_value(); }
    QString personTooltip() const;
    bool showsSource() const { return showSource_ && promise_ && promise_->source; }
    QString sourceText() const;
    QString sourceTooltip() const;
    bool sourceEnabled() const;
    QString tagText() const;
    int tagTone() const;

    Q_INVOKABLE void toggle();
    Q_INVOKABLE void snooze(int days);
    Q_INVOKABLE void nudge();
    Q_INVOKABLE void openPerson();
    Q_INVOKABLE void openSource();

signals:
    void changed();

private:
    void refresh();

    QString id_;
    bool showSource_ = false;
    std::optional<PromiseItem> promise_;
    QDate tagDay_;  // the day the tag was worked out for
    std::optional<PromiseRow::Tag> tag_;
};
