/*
 * Turns a run's status and times into the words, symbol names, tint names and prompts of the run
 * views, so that two views of the same run agree. These functions keep no state and work from the
 * value passed in. The one shared thing here is the set of callbacks that leads from a run back to
 * its source.
 */
#include "ui/actions/run_looks.h"

namespace RunLooks {

using S = ActionRun::Status;

QString word(ActionRun::Status status)
{
    switch (status) {
    case S::queued: return QStringLiteral("Waiting");
    case S::running: return QStringLiteral("Working");
    case S::done: return QStringLiteral("Done");
    case S::unconfirmed: return QStringLiteral("Not confirmed");
    case S::failed: return QStringLiteral("Failed");
    case S::stopped: return QStringLiteral("Stopped");
    case S::interrupted: return QStringLiteral("Interrupted");
    }
    return {};
}

QString symbol(ActionRun::Status status)
{
    switch (status) {
    case S::queued:
    case S::running: return {};
    case S::done: return QStringLiteral("checkmark.circle.fill");
    case S::failed: return QStringLiteral("xmark.octagon.fill");
    case S::unconfirmed:
    case S::stopped:
    case S::interrupted: return QStringLiteral("exclamationmark.triangle.fill");
    }
    return {};
}

QString tint(ActionRun::Status status)
{
    switch (status) {
    case S::queued:
    case S::running: return {};
    case S::done: return QStringLiteral("ready");
    case S::failed: return QStringLiteral("record");
    default: return QStringLiteral("orange");
    }
}

std::optional<QString> duration(const ActionRun &run)
{
    if (!run.finished)
        return std::nullopt;
    // Whole-number division drops the milliseconds: 59,999 ms reads "59s", and 125,000 ms is 125
    // s, so "2m 5s". Hours are not split off: 3,600 s reads "60m 0s".
    const qint64 s = run.started.msecsTo(*run.finished) / 1000;
    if (s > 59)
        return QString::number(s / 60) + QStringLiteral("m ") + QString::number(s % 60) + QStringLiteral("s");
    return QString::number(s) + QStringLiteral("s");
}

QString retryTitle(const ActionRun &run)
{
    if (run.status == S::failed)
        return QStringLiteral("Try this again in ") + run.app + QStringLiteral("?");
    if (run.status == S::done)
        return QStringLiteral("This already worked in ") + run.app + QStringLiteral(".");
    // An unconfirmed, stopped or interrupted run may have made something before it ended, so the
    // text promises neither outcome.
    return QStringLiteral("This may have worked already.");
}

} // namespace RunLooks

ActionViewHooks &ActionViewHooks::shared()
{
    // Built on the first call, with both callbacks empty: test a callback before calling it, as
    // calling an empty std::function throws.
    static ActionViewHooks hooks;
    return hooks;
}
