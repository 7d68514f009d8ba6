#include "app/window_host.h"

#include "app/rest_gate.h"

#include "library/app_log.h"
#include "ui/windows/qml_runtime.h"
#include "ui/windows/view_ahead.h"
#include "ui/kit/text_commits.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickView>

#include <utility>

namespace {
bool dockMode = false;
}

void WindowHost::setDockMode(bool dock)
{
    dockMode = dock;
}

WindowHost::WindowHost(QString title, QSize size, bool resizable, bool chromeless, QUrl source,
                       KeyboardFocus::Closing closing)
    : title(std::move(title))
    , size(size)
    , resizable(resizable)
    , chromeless(chromeless)
    , closing(closing)
    , source_(std::move(source))
{
}

WindowHost::~WindowHost() = default;

bool WindowHost::incubated() const
{
    return ready_ || (incubator_ && (incubator_->isReady() || incubator_->isError()));
}

QQuickItem *WindowHost::rootItem() const
{
    return ready_ && window_ ? window_->rootObject() : nullptr;
}

void WindowHost::show()
{
    shown_ = true;
    if (!window_)
        build();
    else if (ready_)
        present();
    else if (incubated())
        rootMade();  // made ahead, waiting for a rest to take its root
}

void WindowHost::build()
{
    window_ = std::make_unique<QQuickView>(&QmlRuntime::engine(), nullptr);
    Qt::WindowFlags flags = Qt::Window;
    if (!dockMode)
        flags |= Qt::Tool;  // no taskbar entry for a tray app
    window_->setFlags(flags);
    window_->setTitle(title);
    window_->setResizeMode(QQuickView::SizeRootObjectToView);
    // Closing hides the window: what its fields hold is written first (a
    // field half-typed in another window stays as it is).
    QObject::connect(window_.get(), &QWindow::visibleChanged, window_.get(), [window = window_.get()](bool visible) {
        if (!visible)
            TextCommits::flush(window);
    });
    KeyboardFocus::follow(window_.get(), closing);
    QQmlComponent *component = QmlRuntime::component(source_);
    // The view compiles on the engine's loader thread; its root is then made
    // by the incubator between frames.
    QmlRuntime::whenPrepared({source_}, window_.get(), [this, component] {
        // Without a controller to give it time between frames, nothing would
        // be made: the root is then made at once.
        if (!component->isReady() || !QmlRuntime::engine().incubationController()) {
            rootMade();
            return;
        }
        // Made ahead and not asked for: the window takes its root (its
        // items laid out at the window's size) at rest too; show() meanwhile
        // has it take it at once.
        incubator_ = std::make_unique<RootIncubator>([this] {
            if (aheadDone_ && !shown_) {
                RestGate::shared().whenAtRest(window_.get(), [this] {
                    if (!ready_)
                        rootMade();
                });
                return;
            }
            QMetaObject::invokeMethod(window_.get(), [this] {
                if (!ready_)
                    rootMade();
            }, Qt::QueuedConnection);
        });
        component->create(*incubator_, QmlRuntime::engine().rootContext());
    });
}

void WindowHost::rootMade()
{
    QQmlComponent *component = QmlRuntime::component(source_);
    if (incubator_ && incubator_->isReady()) {
        window_->setContent(source_, component, incubator_->object());
    } else {
        if (incubator_)
            for (const auto &error : incubator_->errors())
                AppLog::write(QStringLiteral("ERROR"), QStringLiteral("app"), error.toString());
        // What could not be made a piece at a time is made at once, with its errors.
        window_->setSource(source_);
        for (const auto &error : window_->errors())
            AppLog::write(QStringLiteral("ERROR"), QStringLiteral("app"), error.toString());
    }
    ready_ = true;
    window_->resize(size);
    if (!resizable) {
        window_->setMinimumSize(size);
        window_->setMaximumSize(size);
    }
    if (auto *root = window_->rootObject()) {
        root->setProperty("chromeBand", chromeless ? chromeBand : 0);
        if (onCreated)
            onCreated(root);
    }
    if (const QScreen *screen = window_->screen()) {
        const QRect area = screen->availableGeometry();
        window_->setPosition(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    if (shown_)
        present();
    // Input while the root was made puts its drawing off to the next rest.
    if (aheadDone_)
        RestGate::shared().whenAtRest(window_.get(), [this] { drawUnseen(); });
}

void WindowHost::makeAhead(std::function<void()> done)
{
    if (!done)
        done = [] {};
    // Shown already: nothing is left to make.
    if (ready_) {
        done();
        return;
    }
    aheadDone_ = std::move(done);
    if (!window_)
        build();
}

void WindowHost::makeAhead(QList<WindowHost *> hosts, std::function<void()> then)
{
    if (hosts.isEmpty()) {
        if (then)
            then();
        return;
    }
    // One window per rest: the next is begun at the rest after this one is drawn.
    RestGate::shared().whenAtRest(QCoreApplication::instance(), [hosts, then]() mutable {
        WindowHost *next = hosts.takeFirst();
        next->makeAhead([hosts, then] { makeAhead(hosts, then); });
    });
}

void WindowHost::drawUnseen()
{
    // Shown meanwhile: its first frame was drawn on screen.
    if (!shown_)
        ViewAhead::drawUnseen(*window_);
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("app"), QStringLiteral("window made ahead: ") + title);
    if (auto done = std::exchange(aheadDone_, {}))
        done();
}

void WindowHost::present()
{
    window_->show();
    window_->raise();
    window_->requestActivate();
}

void WindowHost::prepare()
{
    if (!window_)
        QmlRuntime::prepare(source_);
}

void WindowHost::close()
{
    shown_ = false;
    if (window_)
        window_->hide();
}

LibraryWindowController &LibraryWindowController::shared()
{
    static auto *instance = new LibraryWindowController();  // lives as long as the process
    return *instance;
}

OnboardingWindowController &OnboardingWindowController::shared()
{
    static auto *instance = new OnboardingWindowController();  // lives as long as the process
    return *instance;
}

SettingsWindowController &SettingsWindowController::shared()
{
    static auto *instance = new SettingsWindowController();  // lives as long as the process
    return *instance;
}

QList<WindowHost *> WindowHost::all()
{
    return {&LibraryWindowController::shared().host, &SettingsWindowController::shared().host,
            &OnboardingWindowController::shared().host};
}

// Setup shows itself at the first start, before anything is at rest, and
// later only from Settings: it is not kept made for nothing.
QList<WindowHost *> WindowHost::madeAtRest()
{
    return {&LibraryWindowController::shared().host, &SettingsWindowController::shared().host};
}
