#include "app/status_item.h"

#include "app/app_model.h"
#include "app/application.h"
#include "app/window_host.h"
#include "library/app_log.h"
#include "library/context_library.h"
#include "library/text_utils.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

namespace {

QIcon glyph()
{
    // A short diagonal stroke, drawn in both tray sizes.
    QIcon icon;
    for (int side : {16, 22, 32, 48}) {
        QPixmap pm(side, side);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(220, 220, 220), side / 8.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(side * 0.3, side * 0.8), QPointF(side * 0.7, side * 0.2));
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
    const AgendaEvent *next = nullptr;
    for (const auto &e : events) {
        if (e.end > now && e.start.toLocalTime().date() == now.toLocalTime().date()) {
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
    const qint64 seconds = now.secsTo(next->start);
    if (seconds <= 0)
        return QLatin1Char(' ') + title + QStringLiteral(" · now");
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QLatin1Char(' ') + title + QStringLiteral(" in ") + QString::number(minutes) + QLatin1Char('m');
    return QLatin1Char(' ') + title + QStringLiteral(" · ")
        + QLocale().toString(next->start.toLocalTime().time(), QLocale::ShortFormat);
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
    icon_ = new QSystemTrayIcon(glyph(), this);
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            AppModel::shared().openLibrary();
    });
    rebuildMenu();
    icon_->show();
    updateStatusTitle();
    timer_ = new QTimer(this);
    timer_->setInterval(15000);
    connect(timer_, &QTimer::timeout, this, &StatusItem::updateStatusTitle);
    timer_->start();
}

void StatusItem::updateStatusTitle()
{
    const QString text = statusText(agenda ? agenda() : QList<AgendaEvent>{}, QDateTime::currentDateTime());
    if (text == title_)
        return;
    title_ = text;
    toolTip_ = text.isEmpty() ? QStringLiteral("Corvalint Bar") : text.trimmed();
    if (icon_)
        icon_->setToolTip(toolTip_);
}

void StatusItem::rebuildMenu()
{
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
    menu_->addAction(QStringLiteral("Today"), QKeySequence(QStringLiteral("Ctrl+T")), this, [] {
        AppModel::shared().navigate(SidebarItem::page(SidebarItem::Kind::today), LibraryTab::transcript);
    });
    menu_->addAction(QStringLiteral("Open Library"), QKeySequence(QStringLiteral("Ctrl+L")), this,
                     [] { AppModel::shared().openLibrary(); });
    menu_->addAction(QStringLiteral("Open ~/Pelko Folder"), this, [] {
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
