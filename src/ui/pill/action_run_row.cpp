#include "ui/pill/action_run_row.h"

#include "agents/action_links.h"
#include "agents/action_runner.h"
#include "ui/theme.h"

ActionRunRow ActionRunRow::of(const ActionRun &run)
{
    using S = ActionRun::Status;
    ActionRunRow row;
    QString word;
    switch (run.status) {
    case S::queued:
        row.glyph = QStringLiteral("arrow.triangle.2.circlepath");
        row.tint = Qt::white;
        word = QStringLiteral("Waiting");
        break;
    case S::running:
        row.glyph = QStringLiteral("arrow.triangle.2.circlepath");
        row.tint = Qt::white;
        word = QStringLiteral("Working");
        break;
    case S::done:
        row.glyph = QStringLiteral("checkmark.circle.fill");
        row.tint = Theme::ready();
        word = QStringLiteral("Done");
        break;
    case S::failed:
        row.glyph = QStringLiteral("xmark.octagon.fill");
        row.tint = Theme::record();
        word = QStringLiteral("Failed");
        break;
    case S::unconfirmed:
    case S::stopped:
    case S::interrupted:
        row.glyph = QStringLiteral("exclamationmark.triangle.fill");
        row.tint = Theme::pillWarn();
        break;
    }
    row.title = run.title();
    if (const auto warning = run.checkFirst())
        row.detail = *warning;
    else if (run.error)
        row.detail = *run.error;
    else
        row.detail = run.app + QStringLiteral(" · ") + word;
    row.canOpen = run.status != S::failed && ActionLinks::canOpen(run);
    // The help promises a link only when Open will open one.
    row.openHelp = (ActionLinks::itemLink(run) ? QStringLiteral("Open it in ") : QStringLiteral("Open ")) + run.app;
    return row;
}

ActionRunRowModel::ActionRunRowModel(QObject *parent)
    : QObject(parent)
{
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
    if (!run)
        return std::nullopt;
    return ActionRunRow::of(*run);
}
