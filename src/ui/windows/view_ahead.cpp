#include "ui/windows/view_ahead.h"

#include "library/app_log.h"
#include "ui/windows/qml_runtime.h"

#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>

#include <memory>
#include <utility>

RootIncubator::RootIncubator(std::function<void()> done)
    : QQmlIncubator(QQmlIncubator::Asynchronous)
    , done_(std::move(done))
{
}

void RootIncubator::statusChanged(Status status)
{
    if (status == Ready || status == Error)
        done_();
}

ViewAhead::ViewAhead(QQuickView &window, QUrl source, QVariantMap properties,
                     std::function<void(QQuickItem *)> taken, QString name)
    : window_(window)
    , source_(std::move(source))
    , properties_(std::move(properties))
    , name_(name.isEmpty() ? source_.fileName() : std::move(name))
    , taken_(std::move(taken))
{
}

ViewAhead::~ViewAhead() = default;

void ViewAhead::begin(AtRest atRest, std::function<void()> done)
{
    aheadDone_ = done ? std::move(done) : [] {};
    // Shown already: nothing is left to make.
    if (held_) {
        std::exchange(aheadDone_, {})();
        return;
    }
    atRest_ = std::move(atRest);
    if (made())
        rootMade();  // made for a show asked for, still to be taken
    else
        start();
}

void ViewAhead::whenMade(std::function<void()> then)
{
    if (held_) {
        then();
        return;
    }
    wanted_.push_back(std::move(then));
    // Made ahead and waiting for a rest: taken now.
    if (made())
        finish();
    else
        start();
}

void ViewAhead::start()
{
    if (std::exchange(started_, true))
        return;
    QmlRuntime::prepare(source_);
    QmlRuntime::whenPrepared({source_}, &window_, [this] {
        QQmlComponent *component = QmlRuntime::component(source_);
        // Without a controller to give it time between frames nothing would
        // be made a piece at a time: the root is made at once, when taken.
        if (held_ || !component->isReady() || !QmlRuntime::engine().incubationController()) {
            rootMade();
            return;
        }
        incubator_ = std::make_unique<RootIncubator>([this] { rootMade(); });
        incubator_->setInitialProperties(properties_);
        component->create(*incubator_, QmlRuntime::engine().rootContext());
    });
}

void ViewAhead::rootMade()
{
    // Asked for: taken as soon as the incubator is out of its call.
    if (!wanted_.empty())
        QMetaObject::invokeMethod(&window_, [this] { finish(); }, Qt::QueuedConnection);
    // Made ahead: taken at a rest too (the window lays its items out at its
    // size), and drawn at the rest after.
    if (atRest_)
        atRest_(&window_, [this] {
            finish();
            drawAtRest();
        });
}

void ViewAhead::drawAtRest()
{
    atRest_(&window_, [this] {
        if (!aheadDone_)
            return;
        // Shown meanwhile: its first frame was drawn on screen.
        if (!window_.isVisible())
            drawUnseen(window_);
        AppLog::write(QStringLiteral("INFO"), QStringLiteral("app"), QStringLiteral("window made ahead: ") + name_);
        std::exchange(aheadDone_, {})();
    });
}

void ViewAhead::finish()
{
    if (held_)
        return;
    if (incubator_ && incubator_->isLoading())
        incubator_->forceCompletion();
    take();
}

QQuickItem *ViewAhead::root() const
{
    return held_ ? window_.rootObject() : nullptr;
}

bool ViewAhead::made() const
{
    return held_ || (incubator_ && (incubator_->isReady() || incubator_->isError()));
}

void ViewAhead::take()
{
    held_ = true;
    // Each show is told when its first frame is on screen, so that what a
    // show costs up to show() and what its first frame costs are told apart
    // in the log.
    QObject::connect(&window_, &QWindow::visibleChanged, &window_, [this](bool visible) {
        if (!visible)
            return;
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(&window_, &QQuickWindow::frameSwapped, &window_, [this, once] {
            QObject::disconnect(*once);
            AppLog::write(QStringLiteral("INFO"), QStringLiteral("app"), QStringLiteral("window drawn on screen: ") + name_);
        });
    });
    if (incubator_ && incubator_->isReady()) {
        window_.setContent(source_, QmlRuntime::component(source_), incubator_->object());
    } else {
        if (incubator_)
            for (const auto &error : incubator_->errors())
                AppLog::write(QStringLiteral("ERROR"), QStringLiteral("app"), error.toString());
        // What could not be made a piece at a time is made at once, with its errors.
        window_.setInitialProperties(properties_);
        window_.setSource(source_);
        for (const auto &error : window_.errors())
            AppLog::write(QStringLiteral("ERROR"), QStringLiteral("app"), error.toString());
    }
    if (QQuickItem *root = window_.rootObject(); root && taken_)
        taken_(root);
    for (auto &then : std::exchange(wanted_, {}))
        then();
}

void ViewAhead::drawUnseen(QQuickView &window)
{
    // The window of the display is made, not mapped: nothing shows.
    window.create();
    // The software renderer draws a window that was never shown into a
    // buffer of its own, which the window keeps: its items' drawing, the
    // buffer and its memory are then made here, and the first show draws
    // only what changed since. (With OpenGL a window draws nothing before it
    // is shown; the grab then gives nothing and costs nothing.)
    if (window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
        (void)window.grabWindow();
}
