#include "app/window_host.h"

#include "library/app_log.h"
#include "ui/qml_runtime.h"

#include <QQuickItem>
#include <QQuickView>

namespace {
bool dockMode = false;
}

void WindowHost::setDockMode(bool dock)
{
    dockMode = dock;
}

WindowHost::WindowHost(QString title, QSize size, bool resizable, bool chromeless, QUrl source)
    : title(std::move(title))
    , size(size)
    , resizable(resizable)
    , chromeless(chromeless)
    , source_(std::move(source))
{
}

WindowHost::~WindowHost() = default;

QQuickItem *WindowHost::rootItem() const
{
    return window_ ? window_->rootObject() : nullptr;
}

void WindowHost::show()
{
    if (!window_) {
        window_ = std::make_unique<QQuickView>(&QmlRuntime::engine(), nullptr);
        Qt::WindowFlags flags = Qt::Window;
        if (!dockMode)
            flags |= Qt::Tool;  // no taskbar entry for a tray app
        window_->setFlags(flags);
        window_->setTitle(title);
        window_->setResizeMode(QQuickView::SizeRootObjectToView);
        window_->setSource(source_);
        for (const auto &error : window_->errors())
            AppLog::write(QStringLiteral("ERROR"), QStringLiteral("app"), error.toString());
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
    }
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
