#pragma once
#include "app/app_types.h"
#include "app/shell_hooks.h"
#include "library/scheduler.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

// What the pill shows and keeps: its mode with the pending return to rest,
// the inbox of recent results (newest first, at most 10, one per id), short
// notices, and what is announced in it (finished actions, meetings, ideas,
// due promises). The resting mode is "recording" while a recording runs,
// else "idle". Main thread only.
class PillState : public QObject
{
    Q_OBJECT
public:
    // `recording` tells whether a recording runs now.
    PillState(Scheduler &scheduler, const ShellHooks &hooks, std::function<bool()> recording,
              QObject *parent = nullptr);

    const PillMode &mode() const { return mode_; }
    const QList<InboxItem> &inbox() const { return inbox_; }
    PillMode restingMode() const;
    // No recording and nothing on show: an announcement may take the pill.
    bool isQuiet() const;

    // Shows `mode`; with collapseAfter, returns to rest that many seconds
    // later (never under the pointer), first keeping expiresTo in the inbox.
    void setMode(const PillMode &mode, std::optional<double> collapseAfter = std::nullopt,
                 std::optional<InboxItem> expiresTo = std::nullopt);
    void rest() { setMode(restingMode()); }
    void addToInbox(const InboxItem &item);
    void removeFromInbox(const QString &id);
    void removeFromInboxIf(const std::function<bool(const InboxItem &)> &pick);
    // Shows the mode for `seconds` when the pill is quiet, else keeps the item.
    void announce(const PillMode &mode, double seconds, const InboxItem &item);

    void actionFinished(const QString &runID);
    void presentMeeting(const MeetingOffer &offer);
    void presentIdeas(const QList<DailyIdea> &ideas);
    void presentPromises(const QStringList &ids);
    void completePromise(const QString &id, const QStringList &shown);
    void completeLater(const QString &id, const QStringList &shown);
    void commandStarted(const QString &app);
    void commandDone(const AskAnswer &answer);
    void showNotice(const QString &text);  // 4 s information
    void showError(const QString &text);   // 10 s error
    void dismiss();

signals:
    void modeChanged();
    void inboxChanged();

private:
    void assignMode(const PillMode &mode);
    void collapseCheck(quint64 generation, const std::optional<InboxItem> &expiresTo);
    void afterPromiseList(const QString &id, const QStringList &shown, bool completed);

    Scheduler &scheduler_;
    const ShellHooks &hooks_;
    std::function<bool()> recording_;
    PillMode mode_;
    QList<InboxItem> inbox_;
    // The pending return to rest: its scheduled call and the generation it
    // belongs to (every setMode raises the generation).
    quint64 collapseCall_ = 0;
    quint64 collapseGeneration_ = 0;
};
