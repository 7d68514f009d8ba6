#include "ui/windows/pill_controller.h"

#include "library/app_log.h"
#include "ui/pill/pill_layout.h"
#include "ui/pill/pill_view_model.h"
#include "ui/windows/keyboard_focus.h"
#include "ui/windows/qml_runtime.h"

#include <QCursor>
#include <QGuiApplication>
#include <QInputEvent>
#include <QPainterPath>
#include <QQuickView>
#include <QScreen>

namespace {
constexpr int kHalf = PillController::panelSize / 2;
}

PillController &PillController::shared()
{
    static auto *instance = new PillController(std::make_unique<QtScheduler>());  // lives as long as the process
    return *instance;
}

PillController::PillController(std::unique_ptr<Scheduler> scheduler, QObject *parent)
    : QObject(parent)
    , scheduler_(std::move(scheduler))
{
    mouseTimer_.setInterval(trackingInterval);
    connect(&mouseTimer_, &QTimer::timeout, this, &PillController::trackMouse);
    connect(this, &PillController::hoveringChanged, this, [this] { view_.setHovering(hovering_); });
    connect(&view_, &PillViewModel::sizeReported, this, &PillController::report);
    if (qApp)
        qApp->installEventFilter(this);
}

bool PillController::eventFilter(QObject *watched, QEvent *event)
{
    // The pointer crossed into or out of the pill's clickable part (the
    // window's input region), moved or warped: with motion reported, that
    // is what starts following a pointer that made no motion.
    if ((event->type() == QEvent::Enter || event->type() == QEvent::Leave) && panel_ && watched == panel_.get()
        && desktop_.motionReported)
        pointerMoved();
    if (event->type() == QEvent::MouseButtonPress && watched->isWindowType()) {
        const auto time = quint32(static_cast<QInputEvent *>(event)->timestamp());
        if (time != 0 && !ownPresses_.contains(time)) {
            ownPresses_.append(time);
            if (ownPresses_.size() > 8)
                ownPresses_.removeFirst();
        }
    }
    return QObject::eventFilter(watched, event);
}

PillController::~PillController()
{
    if (hoverExit_)
        scheduler_->cancel(hoverExit_);
}

// --- Geometry ------------------------------------------------------------------------

QRect PillController::placement(const QRect &screen, const QRect &available)
{
    const int x = screen.x() + screen.width() / 2 - kHalf;
    const int bottom = available.y() + available.height();  // the first row below the area
    return QRect(x, bottom - panelSize, panelSize, panelSize);
}

QRectF PillController::hitRect(const QRect &panel, const QSizeF &visible)
{
    const double w = visible.width() + 12;
    const double h = visible.height() + 8;
    const double centre = panel.x() + kHalf;
    const double bottom = panel.y() + panelSize - 8 + 4;  // 4 below the pill's bottom edge
    return QRectF(centre - w / 2, bottom - h, w, h);
}

QRegion PillController::outline(const QSizeF &visible)
{
    const double r = PillLayout::radius(visible.width(), visible.height());
    QPainterPath path;
    path.addRoundedRect(QRectF(kHalf - visible.width() / 2, panelSize - 8 - visible.height(), visible.width(),
                               visible.height()),
                        r, r);
    return QRegion(path.toFillPolygon().toPolygon());
}

QRectF PillController::hitRect() const
{
    return panel_ ? hitRect(panel_->geometry(), visible_) : QRectF();
}

// --- The panel -------------------------------------------------------------------------

namespace {
const QUrl pillSource(QStringLiteral("qrc:/qml/PillView.qml"));
// The views compiled ahead: the pill and what it shows at rest.
const QList<QUrl> preparedViews{pillSource, QUrl(QStringLiteral("qrc:/qml/IdleBand.qml"))};
} // namespace

void PillController::prepare()
{
    if (panel_)
        return;
    for (const QUrl &view : preparedViews)
        QmlRuntime::prepare(view);
}

void PillController::show()
{
    if (panel_ || showRequested_)
        return;
    showRequested_ = true;
    // The views compile on the loader thread; the panel is made once they
    // are, rather than the main thread waiting for them.
    QmlRuntime::whenPrepared(preparedViews, this, [this] { create(); });
}

void PillController::create()
{
    panel_ = std::make_unique<QQuickView>(&QmlRuntime::engine(), nullptr);
    // The pill's cards close on Escape through their own close buttons.
    KeyboardFocus::follow(panel_.get(), KeyboardFocus::Closing::never);
    panel_->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                     | Qt::BypassWindowManagerHint);
    panel_->setColor(Qt::transparent);
    panel_->setTitle(QStringLiteral("Corvalint Bar"));
    panel_->setResizeMode(QQuickView::SizeRootObjectToView);
    panel_->setInitialProperties({{QStringLiteral("pill"), QVariant::fromValue(&view_)}});
    panel_->setSource(pillSource);
    for (const auto &error : panel_->errors())
        AppLog::write(QStringLiteral("ERROR"), QStringLiteral("pill"), error.toString());
    panel_->resize(panelSize, panelSize);
    followScreen(QGuiApplication::primaryScreen());
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen *screen) {
        followScreen(screen);
        reposition();
    });
    reposition();
    panel_->create();
    if (desktop_.prepare)
        desktop_.prepare(panel_.get());
    compositing_ = desktop_.compositing ? desktop_.compositing() : true;
    updateShape();
    if (desktop_.motionReported)
        trackMouse();  // one look: the pointer may already rest over it
    else
        mouseTimer_.start();
    // Its first frame fills the whole panel: it is drawn from a timer, so that
    // the timers and input that came due while the view was built are handled
    // first and the two never hold the loop together. (A zero timer would run
    // ahead of them.)
    QTimer::singleShot(1, panel_.get(), [this] {
        panel_->show();
        // The pages it shows later compile on the loader thread from now: a
        // page loaded the first time (a failure's message, a finished run)
        // would otherwise have the main thread wait for its file to compile,
        // for as long as a busy machine takes.
        for (const QString &view : PillViewModel::bandViews())
            QmlRuntime::prepare(QUrl(QStringLiteral("qrc:/qml/") + view + QStringLiteral(".qml")));
        emit panelShown();
    });
}

void PillController::followScreen(QScreen *screen)
{
    if (screen_)
        disconnect(screen_, nullptr, this, nullptr);
    screen_ = screen;
    if (!screen)
        return;
    connect(screen, &QScreen::geometryChanged, this, &PillController::reposition);
    connect(screen, &QScreen::availableGeometryChanged, this, &PillController::reposition);
}

void PillController::reposition()
{
    if (!panel_ || !screen_)
        return;
    panel_->setGeometry(placement(screen_->geometry(), screen_->availableGeometry()));
}

void PillController::report(const QSizeF &size)
{
    if (size == visible_)
        return;
    visible_ = size;
    updateShape();
    // The pill grew or shrank under a pointer that may be resting.
    if (desktop_.motionReported && !mouseTimer_.isActive())
        trackMouse();
}

// The input region follows the hit rectangle, set only when it changes;
// without a compositor the window is also cut to the pill's outline, so no
// opaque square shows around it.
void PillController::updateShape()
{
    if (!panel_)
        return;
    const QRect rect = hitRect(QRect(0, 0, panelSize, panelSize), visible_).toAlignedRect();
    if (rect != shapedRect_) {
        shapedRect_ = rect;
        if (desktop_.setInputRegion)
            desktop_.setInputRegion(panel_.get(), rect);
    }
    if (!compositing_ && visible_ != maskedSize_) {
        maskedSize_ = visible_;
        panel_->setMask(outline(visible_));
    }
}

// --- Hover ---------------------------------------------------------------------------------

QPoint PillController::cursor() const
{
    return desktop_.cursor ? desktop_.cursor() : QCursor::pos();
}

void PillController::setHovering(bool hovering)
{
    if (hovering_ == hovering)
        return;
    hovering_ = hovering;
    emit hoveringChanged();
}

void PillController::pointerMoved()
{
    if (!panel_)
        return;
    stillSteps_ = 0;
    if (!mouseTimer_.isActive()) {
        mouseTimer_.start();
        trackMouse();
    }
}

void PillController::trackMouse()
{
    if (!panel_)
        return;
    const QPoint at = cursor();
    if (desktop_.motionReported) {
        stillSteps_ = at == lastCursor_ ? stillSteps_ + 1 : 0;
        if (stillSteps_ >= restingSteps)
            mouseTimer_.stop();
    }
    lastCursor_ = at;
    const bool inside = hitRect().contains(at);
    if (inside) {
        if (hoverExit_) {
            scheduler_->cancel(hoverExit_);
            hoverExit_ = 0;
        }
        setHovering(true);
    } else if (hovering_ && !hoverExit_) {
        hoverExit_ = scheduler_->after(hoverExitSeconds, [this] {
            hoverExit_ = 0;
            setHovering(false);
        });
    }
}

// --- Clicks elsewhere and the keyboard focus ---------------------------------------------

void PillController::pressed(const QPoint &position, quint32 serverTime)
{
    if (!panel_ || hitRect().contains(position) || (serverTime != 0 && ownPresses_.contains(serverTime)))
        return;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window != panel_.get() && window->isVisible() && window->frameGeometry().contains(position))
            return;
    }
    emit clickedOutside();
}

void PillController::becomeKey()
{
    if (!panel_)
        return;
    if (!key_) {
        focusBefore_ = desktop_.windows ? desktop_.windows->active() : std::nullopt;
        key_ = true;
    }
    panel_->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    panel_->requestActivate();
}

void PillController::resignKey()
{
    if (!panel_ || !key_)
        return;
    key_ = false;
    panel_->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    const auto before = std::exchange(focusBefore_, std::nullopt);
    if (before && desktop_.windows && desktop_.windows->isAlive(*before))
        desktop_.windows->activate(*before);
}
