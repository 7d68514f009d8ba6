#pragma once
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QImage;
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

    // Creates the icon and menu, sets the title (and keeps it set: the app
    // wakes when the title's text would change) and starts the slow look at
    // the panel's colour.
    void setUp();

    // " Title in 12m", " Title · now", " Title · 14:30", or empty.
    static QString statusText(const QList<AgendaEvent> &events, const QDateTime &now);
    // The first moment after `now` at which statusText() of the same events
    // may read differently: the next minute of a count down, the start or
    // end of the meeting shown, or the next local midnight.
    static QDateTime nextTitleChange(const QList<AgendaEvent> &events, const QDateTime &now);

    // Where the title's events come from (the calendar's agenda once it exists).
    std::function<QList<AgendaEvent>()> agenda;

    // Takes the agenda anew (when it changed) and sets the title from it.
    void agendaChanged();
    // Sets the title from the agenda taken last ("in 12m" counts down) and
    // sets the wake for its next change.
    void updateStatusTitle();
    QString title() const { return title_; }
    QString toolTip() const { return toolTip_; }

    // Rebuilds the menu as it is about to open (public for tests).
    void rebuildMenu();
    QMenu *menu() const { return menu_; }

    // The glyph is drawn dark on a light panel and light on a dark one: the
    // one of the two that stands out more on the panel's colour; none (a
    // glyph that shows on both) while the colour is not known.
    static inline const QColor darkInk = QColor(0x1c, 0x1c, 0x1e);
    static inline const QColor lightInk = QColor(0xf2, 0xf2, 0xf4);
    static QColor inkFor(const QColor &panel);
    // The colour of the outer ring of a picture of the icon's place on the
    // screen, which shows the panel; invalid for a picture too small.
    static QColor ringColour(const QImage &image);
    // Looks at the panel under the icon and draws the glyph for it.
    void followPanel();
    QColor ink() const { return ink_; }

private:
    StatusItem() = default;
    QSystemTrayIcon *icon_ = nullptr;
    QMenu *menu_ = nullptr;
    QTimer *timer_ = nullptr;
    QTimer *panelTimer_ = nullptr;
    int placeLooks_ = 0;  // looks at an icon not yet placed
    QList<AgendaEvent> events_;
    QString title_;
    QString toolTip_;
    QColor ink_;
};
