#include "app/status_item.h"

#include "app/app_model.h"
#include "app/application.h"
#include "app/window_host.h"
#include "library/app_log.h"
#include "library/context_library.h"
#include "library/due_wake.h"
#include "library/text_utils.h"

#include "ui/kit/theme.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QImage>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int kPanelLookMs = 10 * 60 * 1000;
constexpr int kPlaceLooks = 15;

// A short diagonal stroke in every tray size, in `ink`. Without an ink (the
// panel's colour is not known) it is dark with a light rim, which shows on
// light and dark panels alike.
QIcon glyph(const QColor &ink)
{
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48}) {
        QPixmap pm(side, side);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const QLineF stroke(QPointF(side * 0.3, side * 0.8), QPointF(side * 0.7, side * 0.2));
        if (!ink.isValid()) {
            p.setPen(QPen(StatusItem::lightInk, side / 8.0 + 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(stroke);
        }
        p.setPen(QPen(ink.isValid() ? ink : StatusItem::darkInk, side / 8.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(stroke);
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace

StatusItem &StatusItem::shared()
{
    static auto *instance = new StatusItem();
    return *instance;
}

QString StatusItem::statusText(const QList<AgendaEvent> &events, const QDateTime &now)
{
    // Today as a span of universal time, worked out once: a time in local
    // time is converted again, time zone looked up, at each comparison.
    const QDate today = now.toLocalTime().date();
    const QDateTime at = now.toUTC();
    const QDateTime dayStart = today.startOfDay().toUTC();
    const QDateTime dayEnd = today.addDays(1).startOfDay().toUTC();
    const AgendaEvent *next = nullptr;
    for (const auto &e : events) {
        if (e.end > at && e.start >= dayStart && e.start < dayEnd) {
            next = &e;
            break;
        }
    }
    if (!next)
        return {};
    QString title = next->title.trimmed();
    if (TextUtils::graphemeCount(title) > 24) {
        QString cut = TextUtils::leftGraphemes(title, 23);
        while (cut.endsWith(QLatin1Char(' ')))
            cut.chop(1);
        title = cut + QStringLiteral("…");
    }
    const qint64 seconds = at.secsTo(next->start);
    if (seconds <= 0)
        return QLatin1Char(' ') + title + QStringLiteral(" · now");
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QLatin1Char(' ') + title + QStringLiteral(" in ") + QString::number(minutes) + QLatin1Char('m');
    return QLatin1Char(' ') + title + QStringLiteral(" · ")
        + QLocale().toString(next->start.toLocalTime().time(), QLocale::ShortFormat);
}

QDateTime StatusItem::nextTitleChange(const QList<AgendaEvent> &events, const QDateTime &now)
{
    // The same span of today as statusText(): the event it shows stays the
    // first that has not ended until it ends or the day does.
    const QDate today = now.toLocalTime().date();
    const QDateTime at = now.toUTC();
    const QDateTime dayStart = today.startOfDay().toUTC();
    const QDateTime dayEnd = today.addDays(1).startOfDay().toUTC();
    QDateTime next = dayEnd;
    for (const auto &e : events) {
        if (!(e.end > at && e.start >= dayStart && e.start < dayEnd))
            continue;
        next = std::min(next, e.end);
        // The text reads whole seconds to the start (cut toward zero), whole
        // minutes of those, and the clock an hour or more ahead: it changes
        // as soon as fewer milliseconds than the current mark are left.
        const qint64 left = at.msecsTo(e.start);
        if (left >= 1000) {
            const qint64 minutes = left / 1000 / 60;
            const qint64 mark = minutes == 0 ? 1000 : std::min<qint64>(minutes, 60) * 60 * 1000;
            next = std::min(next, at.addMSecs(left - mark + 1));
        }
        break;
    }
    return next;
}

void StatusItem::setUp()
{
    if (icon_)
        return;
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        AppLog::write(QStringLiteral("INFO"), QStringLiteral("app"),
                      QStringLiteral("no system tray host is running; the tray icon may not be visible"));
    menu_ = new QMenu();
    connect(menu_, &QMenu::aboutToShow, this, &StatusItem::rebuildMenu);
    icon_ = new QSystemTrayIcon(glyph(ink_), this);
    icon_->setContextMenu(menu_);
    // A left click shows the menu too, as trays on Linux do.
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            menu_->popup(QCursor::pos());
    });
    rebuildMenu();
    icon_->show();
    // One wake at the title's next change, to the millisecond.
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &StatusItem::updateStatusTitle);
    agendaChanged();
    // The panel's colour may change with the desktop's theme, and nothing
    // tells the app when another program's pixels change: the panel is
    // looked at again when the menu opens and every ten minutes, with a
    // picture of the icon's place (a round trip to the X server) each time.
    panelTimer_ = new QTimer(this);
    panelTimer_->setObjectName(QStringLiteral("StatusItem: the panel's colour"));
    panelTimer_->setInterval(kPanelLookMs);
    connect(panelTimer_, &QTimer::timeout, this, &StatusItem::followPanel);
    panelTimer_->start();
    connect(menu_, &QMenu::aboutToShow, this, &StatusItem::followPanel);
    // The tray places the icon a moment after it is shown.
    QTimer::singleShot(1000, this, &StatusItem::followPanel);
}

QColor StatusItem::inkFor(const QColor &panel)
{
    if (!panel.isValid())
        return {};
    return Theme::contrast(darkInk, panel) >= Theme::contrast(lightInk, panel) ? darkInk : lightInk;
}

QColor StatusItem::ringColour(const QImage &image)
{
    if (image.width() < 6 || image.height() < 6)
        return {};
    // The glyph stays inside the middle; the outer two pixels show the panel.
    double r = 0, g = 0, b = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (x >= 2 && x < image.width() - 2 && y >= 2 && y < image.height() - 2)
                continue;
            const QColor c = image.pixelColor(x, y);
            r += c.redF();
            g += c.greenF();
            b += c.blueF();
            ++count;
        }
    }
    return QColor::fromRgbF(float(r / count), float(g / count), float(b / count));
}

void StatusItem::followPanel()
{
    const QRect at = icon_ ? icon_->geometry() : QRect();
    QScreen *screen = at.isEmpty() ? nullptr : QGuiApplication::screenAt(at.center());
    // Not placed yet: looked at again each second for a while.
    const int wanted = !screen && icon_ && placeLooks_++ < kPlaceLooks ? 1000 : kPanelLookMs;
    if (panelTimer_ && panelTimer_->interval() != wanted)
        panelTimer_->start(wanted);
    if (!screen)
        return;
    const QPoint origin = at.topLeft() - screen->geometry().topLeft();
    const QColor ink = inkFor(ringColour(screen->grabWindow(0, origin.x(), origin.y(), at.width(), at.height()).toImage()));
    if (!ink.isValid() || ink == ink_)
        return;
    ink_ = ink;
    icon_->setIcon(glyph(ink_));
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("app"),
                  QStringLiteral("tray icon drawn %1 for the panel").arg(ink_ == darkInk ? "dark" : "light"));
}

void StatusItem::agendaChanged()
{
    events_ = agenda ? agenda() : QList<AgendaEvent>{};
    updateStatusTitle();
}

void StatusItem::updateStatusTitle()
{
    const QDateTime now = QDateTime::currentDateTime();
    if (timer_)
        DueWake::startFor(*timer_, now, nextTitleChange(events_, now));
    const QString text = statusText(events_, now);
    if (text == title_)
        return;
    title_ = text;
    toolTip_ = text.isEmpty() ? QStringLiteral("Corvalint Bar") : text.trimmed();
    if (icon_)
        icon_->setToolTip(toolTip_);
}

void StatusItem::rebuildMenu()
{
    // The title as of now, should a wake have come late (after a sleep).
    updateStatusTitle();
    menu_->clear();
    if (!title_.isEmpty()) {
        menu_->addAction(title_.trimmed())->setEnabled(false);
        menu_->addSeparator();
    }
    auto &model = AppModel::shared();
    menu_->addAction(model.session() ? QStringLiteral("Stop") : QStringLiteral("New Note"), this, [] {
        auto &m = AppModel::shared();
        if (m.session())
            m.stopCapture();
        else
            m.newNote();
    });
    menu_->addSeparator();
    // The keys shown are the Library window's own (a tray menu takes none).
    menu_->addAction(QStringLiteral("Today"), QKeySequence(QStringLiteral("Ctrl+Shift+H")), this, [] {
        AppModel::shared().navigate(SidebarItem::page(SidebarItem::Kind::today), LibraryTab::transcript);
    });
    menu_->addAction(QStringLiteral("Open Library"), this, [] { AppModel::shared().openLibrary(); });
    menu_->addAction(QStringLiteral("Open ") + ContextLibrary::shared().shownRoot() + QStringLiteral(" Folder"), this, [] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(ContextLibrary::shared().root()));
    });
    menu_->addAction(QStringLiteral("Settings…"), QKeySequence(QStringLiteral("Ctrl+,")), this,
                     [] { SettingsWindowController::shared().host.show(); });
    menu_->addAction(QStringLiteral("Show Log"), this,
                     [] { QDesktopServices::openUrl(QUrl::fromLocalFile(AppLog::url())); });
    // Updates come from the package manager: the app cannot check by itself.
    menu_->addAction(QStringLiteral("Check for Updates…"))->setEnabled(false);
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("Quit Corvalint Bar"), QKeySequence(QStringLiteral("Ctrl+Q")), this,
                     [] { Application::requestQuit(); });
}
