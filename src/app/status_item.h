#pragma once
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QMenu;
class QSystemTrayIcon;
class QTimer;

// An event of today's agenda as the status title reads it.
struct AgendaEvent
{
    QString title;
    QDateTime start;
    QDateTime end;
};

// The tray icon and its menu. A tray has no text title: the status title goes
// into the tooltip and the first (disabled) line of the menu.
class StatusItem : public QObject
{
    Q_OBJECT
public:
    static StatusItem &shared();

    // Creates the icon and menu, sets the title and starts the 15 s timer.
    void setUp();

    // " Title in 12m", " Title · now", " Title · 14:30", or empty.
    static QString statusText(const QList<AgendaEvent> &events, const QDateTime &now);

    // Where the title's events come from (the calendar's agenda once it exists).
    std::function<QList<AgendaEvent>()> agenda;

    void updateStatusTitle();
    QString title() const { return title_; }
    QString toolTip() const { return toolTip_; }

    // Rebuilds the menu as it is about to open (public for tests).
    void rebuildMenu();
    QMenu *menu() const { return menu_; }

private:
    StatusItem() = default;
    QSystemTrayIcon *icon_ = nullptr;
    QMenu *menu_ = nullptr;
    QTimer *timer_ = nullptr;
    QString title_;
    QString toolTip_;
};
