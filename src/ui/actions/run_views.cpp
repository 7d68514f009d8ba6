/*
 * Backs the one-line run status and the detail sheet with models that store a run id and look the
 * run up in ActionRunner at each read. The runner's runsChanged is passed on as changed, which
 * makes bound properties read again. Without an id, or when the runner finds no run for it, the
 * getters give empty text, false or an empty list. Which run is open is kept in LibraryState:
 * "Details" sets it through RunDetailHost, whose own changed signal tells the window.
 */
#include "ui/actions/run_views.h"

#include "agents/action_links.h"
#include "agents/action_runner.h"
#include "agents/url_opener.h"
#include "ui/actions/run_looks.h"
#include "ui/core/library_state.h"
#include "ui/kit/app_icons.h"

#include <QLocale>

// ----- Status line ------------------------------------------------------------------

ActionRunStatusModel::ActionRunStatusModel(QObject *parent) : QObject(parent)
{
    // One signal serves all the properties, so any change in the runner refreshes the whole line,
    // even when another run changed.
    connect(&ActionRunner::shared(), &ActionRunner::runsChanged, this, &ActionRunStatusModel::changed);
}

void ActionRunStatusModel::setRunID(const QString &id)
{
    if (runID_ == id)
        return;
    runID_ = id;
    emit changed();
}

std::optional<ActionRun> ActionRunStatusModel::run() const
{
    // The run comes back by value, so a method that calls this once works on one snapshot from
    // start to end. Calling it twice in a method could mix two states.
    return runID_.isEmpty() ? std::nullopt : ActionRunner::shared().run(runID_);
}

bool ActionRunStatusModel::active() const
{
    const auto r = run();
    return r && r->isActive();
}

QString ActionRunStatusModel::title() const
{
    const auto r = run();
    return r ? r->title() : QString();
}

QString ActionRunStatusModel::word() const
{
    const auto r = run();
    return r ? RunLooks::word(r->status) : QString();
}

QString ActionRunStatusModel::symbol() const
{
    const auto r = run();
    return r ? RunLooks::symbol(r->status) : QString();
}

QString ActionRunStatusModel::tint() const
{
    const auto r = run();
    return r ? RunLooks::tint(r->status) : QString();
}

QString ActionRunStatusModel::buttonTitle() const
{
    const auto r = run();
    if (!r)
        return {};
    if (r->isActive())
        return QStringLiteral("Stop");
    // A failed run gets no button even if it has something to open. The active test comes first,
    // so "Stop" wins while the run goes on.
    if (r->status != ActionRun::Status::failed && ActionLinks::canOpen(*r))
        return QStringLiteral("Open in ") + r->app;
    return {};
}

void ActionRunStatusModel::pressButton()
{
    // Decides from the status at the moment of the press, not from the label drawn before. A run
    // that ended in between is opened instead of stopped.
    const auto r = run();
    if (!r)
        return;
    if (r->isActive())
        ActionRunner::shared().stop(r->id);
    else if (r->status != ActionRun::Status::failed)
        ActionLinks::open(*r);
}

void ActionRunStatusModel::details()
{
    if (!runID_.isEmpty())
        RunDetailHost::shared().show(runID_);
}

// ----- Detail sheet -----------------------------------------------------------------

ActionRunDetailModel::ActionRunDetailModel(QObject *parent) : QObject(parent)
{
    connect(&ActionRunner::shared(), &ActionRunner::runsChanged, this, &ActionRunDetailModel::changed);
}

void ActionRunDetailModel::setRunID(const QString &id)
{
    if (runID_ == id)
        return;
    runID_ = id;
    emit changed();
}

std::optional<ActionRun> ActionRunDetailModel::run() const
{
    return runID_.isEmpty() ? std::nullopt : ActionRunner::shared().run(runID_);
}

bool ActionRunDetailModel::active() const
{
    const auto r = run();
    return r && r->isActive();
}

QString ActionRunDetailModel::iconSource() const
{
    const auto r = run();
    return r ? AppIcon::Source::app(r->app).token() : QString();
}

QString ActionRunDetailModel::symbol() const
{
    const auto r = run();
    return r ? r->icon : QString();
}

QString ActionRunDetailModel::title() const
{
    const auto r = run();
    return r ? r->title() : QString();
}

QString ActionRunDetailModel::subtitle() const
{
    const auto r = run();
    if (!r)
        return {};
    // Builds for example "Notes · Done · 3/7/25 2:05 PM · 1m 5s". The start is converted to local
    // time and written in the user's short formats; an active run has no duration, so that piece
    // is left out.
    QStringList pieces;
    if (!r->app.isEmpty())
        pieces << r->app;
    pieces << RunLooks::word(r->status);
    if (r->started.isValid()) {
        const QLocale locale;
        const QDateTime local = r->started.toLocalTime();
        pieces << locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                      + locale.toString(local.time(), QLocale::ShortFormat);
    }
    if (const auto length = RunLooks::duration(*r))
        pieces << *length;
    return pieces.join(QStringLiteral(" · "));
}

QString ActionRunDetailModel::warningText() const
{
    const auto r = run();
    if (!r)
        return {};
    // Advice to check the app first goes before the plain error, so a failed run that carries both
    // shows the advice.
    if (const auto advice = r->checkFirst())
        return *advice;
    if (r->status == ActionRun::Status::failed)
        return r->error.value_or(QString());
    return {};
}

bool ActionRunDetailModel::warningFailed() const
{
    const auto r = run();
    return r && r->status == ActionRun::Status::failed;
}

QString ActionRunDetailModel::itemsCaption() const
{
    const auto r = run();
    return r ? QStringLiteral("IN ") + r->app.toUpper() : QString();
}

QVariantList ActionRunDetailModel::items() const
{
    QVariantList rows;
    const auto r = run();
    if (!r)
        return rows;
    // Rows keep the order of the run's items, because openItem() takes a row's index back as an
    // index into that list. Filtering or sorting here would open the wrong link.
    for (const ActionRun::Item &item : r->items) {
        rows << QVariantMap{
            {QStringLiteral("title"), item.title},
            {QStringLiteral("verified"), item.verified},
            {QStringLiteral("tooltip"), (item.verified ? QStringLiteral("Read back from ")
                                                       : QStringLiteral("Not confirmed in ")) + r->app},
            {QStringLiteral("hasLink"), item.url.has_value()},
        };
    }
    return rows;
}

QString ActionRunDetailModel::instruction() const
{
    const auto r = run();
    return r ? r->instruction : QString();
}

QString ActionRunDetailModel::sentLabel() const
{
    const auto r = run();
    return r ? QStringLiteral("What it sent · ") + r->about : QString();
}

QString ActionRunDetailModel::content() const
{
    const auto r = run();
    return r ? r->content : QString();
}

QString ActionRunDetailModel::wayBackTitle() const
{
    const auto r = run();
    if (!r)
        return {};
    // A run with both a capture and a thread leads to the capture. wayBack() tests in the same
    // order; keep the two in step, or the button goes elsewhere than its title says.
    if (r->captureID)
        return QStringLiteral("Open note");
    if (r->askThread)
        return QStringLiteral("Open chat");
    return {};
}

QString ActionRunDetailModel::openTitle() const
{
    const auto r = run();
    if (!r || r->status == ActionRun::Status::failed || !ActionLinks::canOpen(*r))
        return {};
    // An item link leads to the thing made inside the app, hence "Open in"; without one, the title
    // promises no more than the app itself.
    return (ActionLinks::itemLink(*r) ? QStringLiteral("Open in ") : QStringLiteral("Open ")) + r->app;
}

QString ActionRunDetailModel::retryTitle() const
{
    const auto r = run();
    return r ? RunLooks::retryTitle(*r) : QString();
}

QString ActionRunDetailModel::retryMessage() const
{
    const auto r = run();
    return r ? QStringLiteral("Running it again may make duplicates in ") + r->app + QStringLiteral(".") : QString();
}

QString ActionRunDetailModel::checkTitle() const
{
    const auto r = run();
    return r ? QStringLiteral("Check ") + r->app + QStringLiteral(" first") : QString();
}

void ActionRunDetailModel::wayBack()
{
    // The run is copied out before close(), since whoever handles closeRequested may change the
    // id. After that the copy alone says where to go, and an unset hook leaves just the closed
    // sheet.
    const auto r = run();
    if (!r)
        return;
    close();
    auto &hooks = ActionViewHooks::shared();
    if (r->captureID) {
        if (hooks.openNote)
            hooks.openNote(*r->captureID);
    } else if (r->askThread) {
        if (hooks.openChat)
            hooks.openChat(*r->askThread);
    }
}

void ActionRunDetailModel::stop()
{
    if (const auto r = run())
        ActionRunner::shared().stop(r->id);
}

void ActionRunDetailModel::open()
{
    if (const auto r = run())
        ActionLinks::open(*r);
}

bool ActionRunDetailModel::openItem(int index)
{
    const auto r = run();
    // The index comes from QML and may be older than the current items. The range is tested before
    // the item is read, and an item without a link gives false.
    if (!r || index < 0 || index >= r->items.size() || !r->items[index].url)
        return false;
    // Addresses come from the agent: only web links are handed to the desktop.
    const auto url = ActionLinks::webLink(*r->items[index].url);
    // False as well when the link is not a web link or the opener reports failure, so the caller
    // can tell that nothing opened.
    return url && UrlOpener::current().open(*url);
}

void ActionRunDetailModel::runAgain()
{
    // A run that can no longer be found starts nothing, but the sheet still closes.
    if (const auto r = run())
        ActionRunner::shared().retry(*r);
    close();
}

void ActionRunDetailModel::close()
{
    // Asks the view to close and leaves the open run in LibraryState as it is; clearing that is up
    // to RunDetailHost::close().
    emit closeRequested();
}

// ----- The open run -----------------------------------------------------------------

RunDetailHost &RunDetailHost::shared()
{
    static auto *instance = new RunDetailHost();  // lives as long as the process
    return *instance;
}

RunDetailHost::RunDetailHost()
{
    // The host keeps no copy of the id, so a change made directly in LibraryState reaches QML too.
    connect(&LibraryState::shared(), &LibraryState::openRunChanged, this, &RunDetailHost::changed);
}

QString RunDetailHost::openRun() const
{
    return LibraryState::shared().openRun().value_or(QString());
}

void RunDetailHost::show(const QString &runID)
{
    // An empty id is ignored rather than taken as closing; close() clears the value.
    if (!runID.isEmpty())
        LibraryState::shared().setOpenRun(runID);
}

void RunDetailHost::close()
{
    LibraryState::shared().setOpenRun(std::nullopt);
}
