/*
 * Turns one action run into the glyph, tint and texts the pill draws. The model keeps only the
 * run's id: each property read looks the run up in ActionRunner and builds a new row, so there is
 * no copy to go stale.
 */
#include "ui/pill/action_run_row.h"

#include "agents/action_links.h"
#include "agents/action_runner.h"
#include "ui/actions/run_looks.h"
#include "ui/kit/theme.h"

ActionRunRow ActionRunRow::of(const ActionRun &run)
{
    ActionRunRow row;
    // A run still waiting or working shows the circling arrows in white.
    const QString symbol = RunLooks::symbol(run.status);
    row.glyph = symbol.isEmpty() ? QStringLiteral("arrow.triangle.2.circlepath") : symbol;
    const QString tint = RunLooks::tint(run.status);
    // The tint comes as a name; one not listed here, an empty one included, ends as white.
    row.tint = tint == QLatin1String("ready")    ? Theme::ready()
               : tint == QLatin1String("record") ? Theme::record()
               : tint == QLatin1String("orange") ? Theme::pillWarn()
                                                 : QColor(Qt::white);
    row.title = run.title();
    // Unconfirmed, stopped and interrupted runs always carry a warning.
    if (const auto warning = run.checkFirst())
        row.detail = *warning;
    else if (run.error)
        row.detail = *run.error;
    else
        row.detail = run.app + QStringLiteral(" · ") + RunLooks::word(run.status);
    row.canOpen = run.status != ActionRun::Status::failed && ActionLinks::canOpen(run);
    // The help promises a link only when Open will open one.
    row.openHelp = (ActionLinks::itemLink(run) ? QStringLiteral("Open it in ") : QStringLiteral("Open ")) + run.app;
    return row;
}

ActionRunRowModel::ActionRunRowModel(QObject *parent)
    : QObject(parent)
{
    // Not filtered by id, so a change to another run makes QML read this row again too.
    connect(&ActionRunner::shared(), &ActionRunner::runsChanged, this, &ActionRunRowModel::changed);
}

void ActionRunRowModel::setRunID(const QString &id)
{
    if (runID_ == id)
        return;
    runID_ = id;
    emit changed();
}

std::optional<ActionRunRow> ActionRunRowModel::row() const
{
    const auto run = ActionRunner::shared().run(runID_);
    // The getters then fall back on a default row: empty texts, an invalid colour and canOpen
    // false.
    if (!run)
        return std::nullopt;
    return ActionRunRow::of(*run);
}
