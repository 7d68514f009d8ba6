#pragma once
#include "dictation/active_window.h"
#include "library/scheduler.h"
#include "ui/pill/pill_view_model.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QSizeF>
#include <QTimer>

#include <functional>
#include <memory>

class QQuickView;
class QScreen;
class QWindow;

// What the pill's panel needs of the desktop. The app fills it with the X11
// backends, tests with recorders; unset members are skipped.
struct PillDesktop
{
    // The pointer in global coordinates; QCursor::pos() when unset.
    std::function<QPoint()> cursor;
    // True when the desktop calls pointerMoved() whenever the pointer moves:
    // the pointer is then followed only while it moves, and the pill costs
    // nothing while it rests. Otherwise it is followed all the time.
    bool motionReported = false;
    // Runs once on the created window before it is first shown: the window,
    // which no window manager handles, is kept above the other windows.
    std::function<void(QWindow *window)> prepare;
    // Clicks reach the window only inside this rectangle (window coordinates).
    std::function<void(QWindow *window, const QRect &rect)> setInputRegion;
    // Whether a compositor draws transparent windows; without one the window
    // is cut to the pill's outline. True when unset.
    std::function<bool()> compositing;
    // The window in front, which gets the keyboard focus back when the pill
    // gives it up.
    ActiveWindows *windows = nullptr;
};

// The floating pill: one frameless, transparent, focus-less window of
// 720 × 720 at the bottom centre of the main screen, hosting the pill view
// for the life of the process. No window manager handles it: a manager's
// frame around it would take the clicks that its input region lets through
// to the windows beneath, and it must never be focused by one; it is placed
// here and kept above the other windows by the desktop (`prepare`). Clicks go through it everywhere but over the
// pill; the pointer is tracked 30 times a second to tell whether it is over
// the pill (leaving counts after 0.22 s) — where the desktop reports motion,
// only from a move until the pointer has rested for a third of a second, and
// from the pointer entering or leaving the pill's clickable part, which a
// pointer moved without motion (a warp) also does — and presses elsewhere
// are reported.
// Main thread only.
class PillController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isHovering READ isHovering NOTIFY hoveringChanged)
public:
    static constexpr int panelSize = 720;
    static constexpr double hoverExitSeconds = 0.22;
    static constexpr int trackingInterval = 1000 / 30;  // ms

    // The app's pill, on Qt timers.
    static PillController &shared();

    PillController(std::unique_ptr<Scheduler> scheduler, QObject *parent = nullptr);
    ~PillController() override;

    // Set before show().
    void setDesktop(PillDesktop desktop) { desktop_ = std::move(desktop); }
    PillViewModel &view() { return view_; }

    // The panel's frame on a screen: centred on the whole screen, standing on
    // the bottom edge of its available area.
    static QRect placement(const QRect &screen, const QRect &available);
    // Where the pointer counts as over the pill (global coordinates): the
    // pill's reported size grown by 6 left and right and 4 above and below;
    // the pill is drawn centred, 8 above the panel's bottom edge.
    static QRectF hitRect(const QRect &panel, const QSizeF &visible);
    // The pill's outline inside the panel, for cutting the window without a
    // compositor.
    static QRegion outline(const QSizeF &visible);

    // Compiles the pill's view in the background, before show() needs it.
    void prepare();
    // Creates and places the panel and starts tracking; once. With the views
    // prepared and still compiling, that happens once they are. The panel
    // shows a turn of the event loop later (panelShown()).
    void show();
    // Places the panel on the primary screen again.
    void reposition();
    // The pill view's measured size; kept only when it changed.
    void report(const QSizeF &size);
    // One tracking step (the timer's; tests call it).
    void trackMouse();
    // The pointer moved somewhere on the screen: tracking runs until it rests.
    void pointerMoved();
    // Whether the pointer is being followed now.
    bool isTracking() const { return mouseTimer_.isActive(); }
    // Steps without a move after which tracking stops, with motion reported.
    static constexpr int restingSteps = 10;
    // A button press anywhere on the screen (global coordinates): announced
    // as clickedOutside() unless it lands on the pill or another window of
    // this app. With the press's X server time, a press one of this app's
    // windows received is never taken as one elsewhere: the position is
    // where the pointer is by the time the press is looked at, which on a
    // busy app may already be far from where it was made.
    void pressed(const QPoint &position, quint32 serverTime = 0);
    // The pill takes the keyboard focus for typing, and gives it back to the
    // window that had it.
    void becomeKey();
    void resignKey();

    bool isHovering() const { return hovering_; }
    bool isKey() const { return key_; }
    QSizeF visible() const { return visible_; }
    QQuickView *panel() const { return panel_.get(); }
    QRectF hitRect() const;

signals:
    void panelShown();
    void hoveringChanged();
    void clickedOutside();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setHovering(bool hovering);
    void create();
    void updateShape();
    void followScreen(QScreen *screen);
    QPoint cursor() const;

    std::unique_ptr<Scheduler> scheduler_;
    PillDesktop desktop_;
    PillViewModel view_;
    std::unique_ptr<QQuickView> panel_;
    QTimer mouseTimer_{this};
    QPointer<QScreen> screen_;
    bool hovering_ = false;
    QSizeF visible_{46, 10};
    quint64 hoverExit_ = 0;
    QPoint lastCursor_;
    int stillSteps_ = 0;
    bool compositing_ = true;
    QRect shapedRect_;
    QSizeF maskedSize_;
    bool key_ = false;
    bool showRequested_ = false;
    std::optional<WindowInfo> focusBefore_;
    QList<quint32> ownPresses_;  // the X server times of the last presses in this app's windows
};
