/*
 * Keeps a single top-level window for the rewrite panel, made once and afterwards shown and
 * hidden. present() and makeAhead() both call make() when there is no window yet; then present()
 * completes the view at once, while makeAhead() leaves it to be made bit by bit. The run is
 * cancelled by close() and by a close event, but not by hide().
 */
#include "ui/windows/text_action_window.h"

#include "dictation/text_action_state.h"
#include "ui/windows/keyboard_focus.h"
#include "ui/windows/qml_runtime.h"
#include "ui/kit/theme.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

namespace {

// Closing from the title bar only hides the window and cancels the run.
class PanelView : public QQuickView
{
public:
    PanelView(QQmlEngine *engine, TextActionState &state) : QQuickView(engine, nullptr), state_(state) {}

protected:
    // Ignoring the event keeps the window and its loaded view for the next present(). The view's
    // closeRequested signal arrives here too, through the window's close() slot.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            state_.cancel();
            hide();
            event->ignore();
            return true;
        }
        return QQuickView::event(event);
    }

private:
    TextActionState &state_;
};

} // namespace

TextActionWindow::TextActionWindow(TextActionState &state) : state_(state) {}

// Defined here because unique_ptr needs the whole QQuickView type to delete it, and the header
// only declares that type.
TextActionWindow::~TextActionWindow() = default;

QPoint TextActionWindow::place(QPoint pointer, QRect available, QSize size)
{
    int x = pointer.x() + 12;
    x = std::max(x, available.left() + 8);
    // The edge is left() + width() because QRect::right() is one less. In an area 1920 px wide
    // starting at 0, a 480 px window for a pointer at 1900 goes from 1912 back to 1432.
    x = std::min(x, available.left() + available.width() - size.width() - 8);
    // The top limit is applied last: on a screen too small for the window
    // its title bar stays reachable.
    int y = pointer.y() + 12;
    y = std::min(y, available.top() + available.height() - size.height() - 8);
    y = std::max(y, available.top() + 8);
    return {x, y};
}

void TextActionWindow::make()
{
    window_ = std::make_unique<PanelView>(&QmlRuntime::engine(), state_);
    // Its view handles Escape itself (it cancels the run).
    KeyboardFocus::follow(window_.get(), KeyboardFocus::Closing::ctrlW);
    window_->setFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window_->setTitle(QStringLiteral("Corvalint Bar"));
    window_->setColor(Qt::white);
    window_->setResizeMode(QQuickView::SizeRootObjectToView);
    // The signal is connected by name because it belongs to the QML root, not to a C++ class.
    view_ = std::make_unique<ViewAhead>(
        *window_, QUrl(QStringLiteral("qrc:/qml/TextActionView.qml")),
        QVariantMap{{QStringLiteral("action"), QVariant::fromValue<QObject *>(&state_)}},
        [window = window_.get()](QQuickItem *root) { QObject::connect(root, SIGNAL(closeRequested()), window, SLOT(close())); });
    window_->setMinimumSize(minimumSize);
    window_->resize(defaultSize);
}

void TextActionWindow::present(bool placing)
{
    const bool fresh = !window_;
    if (fresh)
        make();
    // Done before show() so that the window has its root by then; nothing happens if it already
    // holds it.
    view_->finish();
    if (placing && (fresh || !window_->isVisible())) {
        const QPoint pointer = QCursor::pos();
        QScreen *screen = QGuiApplication::screenAt(pointer);
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            window_->setPosition(place(pointer, screen->availableGeometry(), window_->size()));
    }
    window_->show();
    window_->raise();
    window_->requestActivate();
    if (QQuickItem *root = window_->rootObject())
        QMetaObject::invokeMethod(root, "focusNow");
}

void TextActionWindow::makeAhead(ViewAhead::AtRest atRest, std::function<void()> done)
{
    if (!window_)
        make();
    // For a window presented before, `done` runs at once.
    view_->begin(std::move(atRest), std::move(done));
}

QQuickItem *TextActionWindow::rootItem() const
{
    return view_ ? view_->root() : nullptr;
}

void TextActionWindow::hide()
{
    if (window_)
        window_->hide();
}

void TextActionWindow::close()
{
    state_.cancel();
    hide();
}

bool TextActionWindow::isVisible() const
{
    return window_ && window_->isVisible();
}
