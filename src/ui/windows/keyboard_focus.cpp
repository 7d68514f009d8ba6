#include "ui/windows/keyboard_focus.h"

#include "ui/windows/qml_runtime.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <optional>

namespace KeyboardFocus {

namespace {

const QUrl &ringSource()
{
    static const QUrl url(QStringLiteral("qrc:/qml/FocusRing.qml"));
    return url;
}

// Room kept between a control scrolled into view and the edge of its view.
constexpr qreal scrollMargin = 16;
// How far the ring lies outside the control.
constexpr qreal ringGap = 2;

bool isText(const QObject *item)
{
    return item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}
bool isList(const QObject *item)
{
    return item->inherits("QQuickItemView");
}
bool isButton(const QObject *item)
{
    return item->inherits("QQuickAbstractButton");
}
// A control of the Controls module other than a button: a combo box, a
// slider, a text field; it handles its own keys.
bool isOtherControl(const QObject *item)
{
    return item->inherits("QQuickControl") && !isButton(item);
}

class Follower : public QObject
{
public:
    Follower(QQuickWindow *window, Closing closing)
        : QObject(window)
        , window_(window)
        , closing_(closing)
    {
        setObjectName(QStringLiteral("keyboardFocus"));
        window->contentItem()->installEventFilter(this);
        connect(window, &QQuickWindow::activeFocusItemChanged, this, &Follower::focusMoved);
        // The ring follows its control while that moves (a scroll, a
        // page sliding in): it is placed again before each frame.
        connect(window, &QQuickWindow::afterAnimating, this, &Follower::placeRing);
    }

protected:
    // Keys no item took come up to the window's root; those of a dialog,
    // popup or menu go up to the popup's own item in the window's overlay,
    // which keeps them.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        if (watched == window_->contentItem())
            return keyPressed(static_cast<QKeyEvent *>(event), false);
        if (isPopupItem(watched))
            return keyPressed(static_cast<QKeyEvent *>(event), true);
        return false;
    }

private:
    // The item the ring goes around: the focused control, or the current row
    // of a focused list; none when the focus is not on something Tab reaches.
    QQuickItem *target() const
    {
        QQuickItem *item = window_->activeFocusItem();
        if (!item || item == window_->contentItem() || !item->activeFocusOnTab() || !item->isVisible())
            return nullptr;
        if (isList(item)) {
            if (auto *current = item->property("currentItem").value<QQuickItem *>())
                return current;
        }
        return item;
    }

    // A list keeps its own current row in view; the ring finds the new row
    // before the next frame.
    void focusMoved()
    {
        watchPopup();
        if (QQuickItem *shown = target())
            scrollIntoView(shown);
        placeRing();
    }

    static bool isPopupItem(const QObject *object)
    {
        const auto *item = qobject_cast<const QQuickItem *>(object);
        return item && item->parentItem() && item->parentItem()->inherits("QQuickOverlay");
    }

    // The keyboard has gone into a popup: its keys are watched where they
    // end up. (A filter is put on an item once, however often it is asked.)
    void watchPopup()
    {
        for (QQuickItem *up = window_->activeFocusItem(); up && up != window_->contentItem(); up = up->parentItem()) {
            if (isPopupItem(up)) {
                up->installEventFilter(this);
                return;
            }
        }
    }

    // Every view around the item that scrolls is moved, the innermost first,
    // just enough to show the item with a margin (its top when it is taller
    // than the view). In a list the item's whole row is shown so, when it
    // fits: a list makes only the rows on screen, and the margin past the
    // row brings on the next (or the one before), which the next key goes to.
    static void scrollIntoView(QQuickItem *item)
    {
        for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
            if (!up->inherits("QQuickFlickable"))
                continue;
            auto *content = up->property("contentItem").value<QQuickItem *>();
            if (!content)
                continue;
            QRectF r = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
            if (isList(up)) {
                QQuickItem *row = item;
                while (row && row->parentItem() != content)
                    row = row->parentItem();
                if (row && row->height() + 2 * scrollMargin <= up->height())
                    r = QRectF(row->position(), row->size());
            }
            const qreal y = up->property("contentY").toReal();
            const qreal height = up->height();
            const qreal origin = up->property("originY").toReal();
            const qreal last = std::max(origin, origin + up->property("contentHeight").toReal() - height);
            qreal to = y;
            if (r.top() - scrollMargin < y || r.height() + 2 * scrollMargin > height)
                to = r.top() - scrollMargin;
            else if (r.bottom() + scrollMargin > y + height)
                to = r.bottom() + scrollMargin - height;
            to = std::clamp(to, origin, last);
            if (!qFuzzyCompare(to + 1, y + 1))
                up->setProperty("contentY", to);
        }
    }

    QQuickItem *ring()
    {
        if (!ring_) {
            // Compiled ahead as the window was followed; made from the file
            // here only when it is not compiled yet.
            QQmlComponent *compiled = QmlRuntime::component(ringSource());
            std::optional<QQmlComponent> loaded;
            if (!compiled->isReady())
                compiled = &loaded.emplace(&QmlRuntime::engine(), ringSource());
            auto *made = qobject_cast<QQuickItem *>(compiled->create());
            if (!made)
                return nullptr;
            made->setParent(window_);
            made->setParentItem(window_->contentItem());
            ring_ = made;
        }
        return ring_;
    }

    void placeRing()
    {
        QQuickItem *shown = target();
        if (!shown && !ring_)
            return;
        QQuickItem *mark = ring();
        if (!mark)
            return;
        if (!shown) {
            mark->setVisible(false);
            return;
        }
        // Only the part of the control that shows: cut by whatever clips around it.
        QRectF part = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
        for (QQuickItem *up = shown->parentItem(); up && !part.isEmpty(); up = up->parentItem()) {
            if (up->clip())
                part &= up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
        }
        part &= QRectF(QPointF(0, 0), window_->size());
        if (part.isEmpty()) {
            mark->setVisible(false);
            return;
        }
        part.adjust(-ringGap, -ringGap, ringGap, ringGap);
        const QRectF now(mark->position(), mark->size());
        if (now != part) {
            mark->setPosition(part.topLeft());
            mark->setSize(part.size());
        }
        mark->setVisible(true);
    }

    // Presses the item as a pointer would. A button goes down and up under
    // its own press key (Space), so that it does all a click does: a box or a
    // switch toggles, a button bound to an Action triggers it, and it says
    // clicked(). (Saying clicked() for it would do none of the rest.) Any
    // other item says its clicked(), or else takes a click in its middle.
    void press(QQuickItem *item)
    {
        if (isButton(item)) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(item, &down);
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(item, &up);
            return;
        }
        if (item->metaObject()->indexOfSignal("clicked()") >= 0) {
            QMetaObject::invokeMethod(item, "clicked");
            return;
        }
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        const QPointF global = window_->mapToGlobal(at);
        QMouseEvent down(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window_, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window_, &up);
    }

    // `inPopup`: the key comes from a dialog, popup or menu, which
    // closes on Escape itself, never its window.
    bool keyPressed(QKeyEvent *event, bool inPopup)
    {
        const auto mods = event->modifiers() & ~Qt::KeypadModifier;
        if (event->key() == Qt::Key_W && mods == Qt::ControlModifier) {
            if (closing_ == Closing::never)
                return false;
            window_->close();
            return true;
        }
        if (mods != Qt::NoModifier)
            return false;
        if (event->key() == Qt::Key_Escape) {
            if (closing_ != Closing::escapeOrCtrlW || inPopup)
                return false;
            window_->close();
            return true;
        }
        QQuickItem *item = window_->activeFocusItem();
        if (!item || item == window_->contentItem() || !item->activeFocusOnTab() || isText(item))
            return false;
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: {
            if (isOtherControl(item))
                return false;
            QQuickItem *pressed = isList(item) ? item->property("currentItem").value<QQuickItem *>() : item;
            if (!pressed)
                return false;
            press(pressed);
            return true;
        }
        case Qt::Key_Up:
        case Qt::Key_Down: {
            if (isOtherControl(item) || isList(item))
                return false;
            QQuickItem *next = item->nextItemInFocusChain(event->key() == Qt::Key_Down);
            if (!next || next == item)
                return false;
            next->forceActiveFocus(event->key() == Qt::Key_Down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
        default:
            return false;
        }
    }

    QQuickWindow *window_;
    Closing closing_;
    QPointer<QQuickItem> ring_;
};

} // namespace

void follow(QQuickWindow *window, Closing closing)
{
    if (!window || window->findChild<QObject *>(QStringLiteral("keyboardFocus"), Qt::FindDirectChildrenOnly))
        return;
    // The ring a window shows around what has the keyboard compiles on the
    // loader thread from now, not on the first key or click that moves it.
    QmlRuntime::prepare(ringSource());
    new Follower(window, closing);
}

} // namespace KeyboardFocus
