#include "ui/kit/type_ahead.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>

TypeAhead &TypeAhead::shared()
{
    static auto *instance = new TypeAhead();  // lives as long as the process
    return *instance;
}

TypeAhead::TypeAhead()
{
    giveUp_.setSingleShot(true);
    giveUp_.setInterval(giveUpMs);
    connect(&giveUp_, &QTimer::timeout, this, [this] { letGo(); });
    // Another window of the app took the keyboard before the one holding
    // had it.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
            if (focus && window_ && focus != window_)
                letGo();
        });
}

TypeAhead::~TypeAhead()
{
    if (filtering_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

QWindow *TypeAhead::windowOf(QObject *place)
{
    if (auto *window = qobject_cast<QWindow *>(place))
        return window;
    if (auto *item = qobject_cast<QQuickItem *>(place))
        return item->window();
    return nullptr;
}

void TypeAhead::hold(QObject *place)
{
    QWindow *window = windowOf(place);
    if (!window)
        return;
    if (window_ && window_ != window)
        letGo();
    window_ = window;
    giveUp_.start();
    if (!filtering_ && QCoreApplication::instance()) {
        // Before every filter there already: a key that waits reaches none.
        QCoreApplication::instance()->installEventFilter(this);
        filtering_ = true;
    }
}

void TypeAhead::holdFocused()
{
    hold(QGuiApplication::focusWindow());
}

void TypeAhead::handTo(QQuickItem *field)
{
    if (!field)
        return;
    field->forceActiveFocus();
    if (!window_ || field->window() != window_)
        return;
    field_ = field;
    if (handing_)
        return;
    handing_ = true;
    QMetaObject::invokeMethod(this, [this] {
        if (handing_)
            typeOut();
    }, Qt::QueuedConnection);
}

void TypeAhead::letGo(QObject *place)
{
    if (!window_ || (place && windowOf(place) != window_))
        return;
    field_ = nullptr;
    typeOut();
}

QString TypeAhead::waiting() const
{
    QString text;
    for (const auto &key : keys_)
        if (key->type() == QEvent::KeyPress)
            text += key->text();
    return text;
}

void TypeAhead::typeOut()
{
    handing_ = false;
    QPointer<QQuickItem> field = field_;
    QPointer<QWindow> target = field ? field->window() : window_.data();
    auto keys = std::exchange(keys_, {});
    window_ = nullptr;
    field_ = nullptr;
    giveUp_.stop();
    if (field && !field->hasActiveFocus())
        field->forceActiveFocus();
    std::size_t typed = 0;
    // A key typed here may open another field and hold the keys again:
    // those after it wait for that one.
    for (; typed < keys.size() && !window_ && target; ++typed)
        QCoreApplication::sendEvent(target, keys[typed].get());
    if (window_ && typed < keys.size()) {
        keys.erase(keys.begin(), keys.begin() + std::ptrdiff_t(typed));
        for (auto &key : keys_)
            keys.push_back(std::move(key));
        keys_ = std::move(keys);
    }
    if (!window_ && filtering_) {
        QCoreApplication::instance()->removeEventFilter(this);
        filtering_ = false;
    }
}

bool TypeAhead::eventFilter(QObject *watched, QEvent *event)
{
    if (!window_ || !watched->isWindowType())
        return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The key comes on as a key, to wait with the others, rather than
        // running a shortcut ahead of them.
        if (watched != window_)
            return false;
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (watched != window_ || !event->spontaneous())
            return false;
        keys_.emplace_back(static_cast<QKeyEvent *>(event)->clone());
        event->accept();
        return true;
    case QEvent::FocusAboutToChange:
        // The window is about to lose the keyboard (to another window, or
        // another app): what waits goes where its keyboard is, while it
        // still has it.
        if (watched == window_)
            letGo();
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        // A press elsewhere: the user went on. What waits goes where the
        // keyboard is, before the press moves it.
        if (event->spontaneous())
            letGo();
        return false;
    default:
        return false;
    }
}
