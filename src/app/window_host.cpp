#include "app/window_host.h"

#include "app/rest_gate.h"

#include "ui/windows/qml_runtime.h"
#include "ui/windows/view_ahead.h"
#include "ui/kit/text_commits.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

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
    return view_ && view_->made();
}

QQuickItem *WindowHost::rootItem() const
{
    return view_ ? view_->root() : nullptr;
}

void WindowHost::show()
{
    shown_ = true;
    if (!window_)
        build();
    // Shown once its root is made; a root made ahead and waiting for a rest
    // is taken now.
    view_->whenMade([this] {
        if (shown_)
            present();
    });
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
    window_->resize(size);
    if (!resizable) {
        window_->setMinimumSize(size);
        window_->setMaximumSize(size);
    }
    if (const QScreen *screen = window_->screen()) {
        const QRect area = screen->availableGeometry();
        window_->setPosition(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    view_ = std::make_unique<ViewAhead>(*window_, source_, QVariantMap(), [this](QQuickItem *root) { taken(root); },
                                        title);
}

void WindowHost::taken(QQuickItem *root)
{
    root->setProperty("chromeBand", chromeless ? chromeBand : 0);
    if (onCreated)
        onCreated(root);
}

void WindowHost::makeAhead(std::function<void()> done)
{
    if (!window_)
        build();
    view_->begin([](QObject *context, std::function<void()> work) {
        RestGate::shared().whenAtRest(context, std::move(work));
    }, std::move(done));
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
