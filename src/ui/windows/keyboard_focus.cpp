#include "ui/windows/keyboard_focus.h"

#include "ui/kit/next_turn.h"
#include "ui/kit/view_rows.h"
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
bool isList(const QQuickItem *item)
{
    return ViewRows::isList(item);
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
        connect(&later_, &NextTurn::turn, this, &Follower::lookAgain);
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
        if (QQuickItem *shown = target()) {
            notePlace(shown);
            if (!quietly_)
                scrollIntoView(shown);
        } else if (place_.list && !lost_) {
            // The row may be on its way out of its list (it lets go of the
            // keyboard before it leaves).
            later_.restart();
        }
        placeRing();
    }

    // Where the keyboard is in a list: the row it is in (a list's own child),
    // by its key and its place, and which of the row's stops has it. A list
    // makes only the rows on screen, so the row goes when it is scrolled off
    // (the wheel, the scroll bar), and the keyboard with it: the place is
    // kept while the keyboard is nowhere, so that the next key goes on from
    // that row (brought back into view), and the row made again as the list
    // comes back to it takes the keyboard again.
    struct Place
    {
        QPointer<QQuickItem> list;
        QPointer<QQuickItem> row;
        QString key;
        int index = -1;
        int stop = 0;
    };

    void notePlace(QQuickItem *shown)
    {
        lost_ = false;
        disconnect(madeAgain_);
        QQuickItem *list = nullptr;
        QQuickItem *row = ViewRows::rowAround(shown, &list);
        if (!row) {
            place_ = {};
            return;
        }
        const int index = ViewRows::indexOfRow(list, row);
        place_ = {list, row, ViewRows::keyAt(ViewRows::modelOf(list), index), index,
                  std::max(0, ViewRows::stopNumber(row, shown))};
    }

    bool rowGone() const
    {
        return !place_.row || !place_.list
               || place_.row->parentItem() != place_.list->property("contentItem").value<QQuickItem *>();
    }

    // A turn after the keyboard went nowhere from a row, or after the list
    // made rows while it is nowhere.
    void lookAgain()
    {
        if (target())
            return;  // the keyboard is somewhere: its place is noted
        if (!place_.list) {
            forgetPlace();
            return;
        }
        if (!lost_) {
            if (!rowGone())
                return;
            lost_ = true;
            auto *content = place_.list->property("contentItem").value<QQuickItem *>();
            if (content)
                madeAgain_ = connect(content, &QQuickItem::childrenChanged, &later_, &NextTurn::restart);
        }
        // The row made again where it was, the list scrolled back to it.
        QQuickItem *row = nullptr;
        QMetaObject::invokeMethod(place_.list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, place_.index));
        if (row && ViewRows::keyAt(ViewRows::modelOf(place_.list), place_.index) == place_.key)
            giveBack(row, true);
    }

    // The keyboard let go as its row left its list (found a turn later, or
    // now by a key pressed first).
    bool keyboardLost() const
    {
        return lost_ || (place_.list && !target() && rowGone());
    }

    void forgetPlace()
    {
        lost_ = false;
        disconnect(madeAgain_);
        place_ = {};
    }

    // Gives the keyboard back to the stop it had in `row` (or the row's first,
    // which makes a row still standing in). `quietly`: the list is not moved.
    QQuickItem *giveBack(QQuickItem *row, bool quietly)
    {
        const int stop = place_.stop;
        QQuickItem *first = ViewRows::stopIn(row);
        if (!first)
            return nullptr;
        quietly_ = quietly;
        first->forceActiveFocus(Qt::OtherFocusReason);
        QQuickItem *back = ViewRows::stopIn(row, stop);
        if (back && back != first)
            back->forceActiveFocus(Qt::OtherFocusReason);
        quietly_ = false;
        return window_->activeFocusItem();
    }

    // The keyboard let go by a list as its row went: the row is brought
    // back into view (found by its key; one gone meanwhile leaves its place
    // to the row now there) and given the keyboard again. Whether the row is
    // the one that had it.
    std::pair<QQuickItem *, bool> bringBack()
    {
        QQuickItem *list = place_.list;
        if (!list || list->window() != window_ || !list->isVisible()) {
            forgetPlace();
            return {};
        }
        int index = ViewRows::indexOf(ViewRows::modelOf(list), place_.key);
        const bool same = index >= 0 || place_.key.isEmpty();
        if (index < 0)
            index = std::min(place_.index, ViewRows::count(list) - 1);
        QQuickItem *row = ViewRows::rowAt(list, index);
        if (!row) {
            forgetPlace();
            return {};
        }
        // The rows just made come after those made before until the list
        // puts them in order a turn later; the next key needs them in order now.
        for (QObject *child : list->children()) {
            if (child->inherits("ItemsInOrder"))
                QMetaObject::invokeMethod(child, "order");
        }
        return {giveBack(row, false), same};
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
        if (!inPopup && keyboardLost() && takesBack(event->key(), mods))
            return true;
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

    // A key that moves or presses, with the keyboard let go by a list: it
    // goes on from the row that had it (brought back into view), as if the
    // row had kept it; Return, Enter and Space bring the row back and press
    // nothing out of sight. Whether the key was taken.
    bool takesBack(int key, Qt::KeyboardModifiers mods)
    {
        const bool shiftTab = key == Qt::Key_Backtab && (mods == Qt::ShiftModifier || mods == Qt::NoModifier);
        if (!shiftTab && mods != Qt::NoModifier)
            return false;
        bool forward = true;
        switch (key) {
        case Qt::Key_Tab:
        case Qt::Key_Down:
            break;
        case Qt::Key_Backtab:
        case Qt::Key_Up:
            forward = false;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            return bringBack().first != nullptr;
        default:
            return false;
        }
        const auto [back, same] = bringBack();
        if (!back)
            return false;
        if (!same)
            return true;
        QQuickItem *next = back->nextItemInFocusChain(forward);
        if (next && next != back)
            next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

    QQuickWindow *window_;
    Closing closing_;
    QPointer<QQuickItem> ring_;
    Place place_;
    // The keyboard went nowhere as the row of `place_` left its list.
    bool lost_ = false;
    QMetaObject::Connection madeAgain_;
    // Focus given back as the row is made again: the list stays where the
    // user took it.
    bool quietly_ = false;
    NextTurn later_;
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
