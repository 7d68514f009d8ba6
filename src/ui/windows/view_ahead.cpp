#include "ui/windows/view_ahead.h"

#include "library/app_log.h"
#include "ui/windows/qml_runtime.h"

#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>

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
                     std::function<void(QQuickItem *)> taken)
    : window_(window)
    , source_(std::move(source))
    , properties_(std::move(properties))
    , taken_(std::move(taken))
{
}

ViewAhead::~ViewAhead() = default;

void ViewAhead::begin(AtRest atRest, std::function<void()> done)
{
    // Shown already: nothing is left to make.
    if (held_) {
        if (done)
            done();
        return;
    }
    const auto drawn = [this, atRest, done = std::move(done)] {
        atRest(&window_, [this, done] {
            if (!window_.isVisible())
                drawUnseen(window_);
            AppLog::write(QStringLiteral("INFO"), QStringLiteral("app"),
                          QStringLiteral("window made ahead: ") + source_.fileName());
            if (done)
                done();
        });
    };
    QmlRuntime::prepare(source_);
    QmlRuntime::whenPrepared({source_}, &window_, [this, atRest, drawn] {
        QQmlComponent *component = QmlRuntime::component(source_);
        if (held_ || !component->isReady() || !QmlRuntime::engine().incubationController()) {
            // Without a controller to give it time between frames nothing
            // would be made: the root is made at once, at a rest.
            atRest(&window_, [this, drawn] {
                finish();
                drawn();
            });
            return;
        }
        incubator_ = std::make_unique<RootIncubator>([this, atRest, drawn] {
            // Taken at a rest too: the window lays its items out at its size.
            atRest(&window_, [this, drawn] {
                finish();
                drawn();
            });
        });
        incubator_->setInitialProperties(properties_);
        component->create(*incubator_, QmlRuntime::engine().rootContext());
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

void ViewAhead::take()
{
    held_ = true;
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
