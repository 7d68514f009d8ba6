#pragma once
#include "ui/windows/view_ahead.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <memory>

class QQuickItem;
class QQuickView;
class QScreen;
class TextActionState;

// The rewrite panel's window: floating above other windows, decorated and
// resizable, made ahead at rest (makeAhead) or else on the first request,
// and only hidden when closed (closing cancels the run). It opens below and
// right of the pointer on the pointer's screen.
class TextActionWindow
{
public:
    static constexpr QSize defaultSize{480, 460};
    static constexpr QSize minimumSize{360, 300};

    explicit TextActionWindow(TextActionState &state);
    ~TextActionWindow();

    // Shows the panel and brings it to the front; a window not on screen is
    // placed by the pointer first (with `placing`).
    void present(bool placing);
    void hide();   // out of the way while pasting; the run is kept
    void close();  // hides and cancels the run
    bool isVisible() const;
    // Makes the window and its view without showing it, at the app's rests;
    // `done` runs once it is drawn unseen (or was shown meanwhile).
    void makeAhead(ViewAhead::AtRest atRest, std::function<void()> done = {});
    QQuickView *window() const { return window_.get(); }
    QQuickItem *rootItem() const;

    // Top-left corner for a window of `size` next to `pointer`: 12 px below
    // and right of it, kept 8 px inside `available`; when the area is too
    // small the right edge and the top edge win.
    static QPoint place(QPoint pointer, QRect available, QSize size);

private:
    void make();

    TextActionState &state_;
    std::unique_ptr<QQuickView> window_;
    std::unique_ptr<ViewAhead> view_;
};
