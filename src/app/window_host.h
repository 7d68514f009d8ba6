#pragma once
#include <QSize>
#include <QString>
#include <QUrl>

#include "ui/windows/keyboard_focus.h"

#include <functional>
#include <memory>

class QQuickView;
class QQuickItem;
class ViewAhead;

// Hosts one ordinary window around a QML root view: created on the first
// show(), or ahead of it at rest (makeAhead), and reused afterwards (closing
// only hides it). Its root is created a piece per frame (ViewAhead), from the
// view compiled in the background, and the window shows once it is complete:
// opening a window never holds the others still.
// A chromeless window keeps the desktop's title bar but gives its content
// the 52-pixel band at the top that the pages leave free.
class WindowHost
{
public:
    static constexpr int chromeBand = 52;

    // `closing` says whether Escape closes the window too (a transient one,
    // such as Settings), or only Ctrl+W.
    WindowHost(QString title, QSize size, bool resizable, bool chromeless, QUrl source,
               KeyboardFocus::Closing closing = KeyboardFocus::Closing::ctrlW);
    ~WindowHost();

    // Shows the window, once its root is made when it is not yet.
    void show();
    void close();
    // Compiles the window's view in the background, before it is first shown.
    void prepare();
    // Makes the window and its root without showing it (the window takes
    // the root, and is drawn, each at a rest of its own: RestGate), and where
    // the windows are drawn by the processor draws it once into its own buffer
    // (never on screen), so that its first show only puts on screen what is
    // made: no root created, no first frame built from nothing. The window is
    // not mapped, takes no focus and has no taskbar entry until show(). Calls
    // `done` once that is over (at once when the window is made already); a
    // show() asked for meanwhile shows it as soon as its root is made.
    // Asked once per window (the list form below asks each of its windows once).
    void makeAhead(std::function<void()> done = {});
    // Makes the windows ahead one after the other, each begun and drawn
    // when the app is at rest (RestGate), one window per rest; then calls
    // `then`.
    static void makeAhead(QList<WindowHost *> hosts, std::function<void()> then = {});
    // Every window host of the app, and those the app makes ahead at rest.
    static QList<WindowHost *> all();
    static QList<WindowHost *> madeAtRest();
    bool exists() const { return window_ != nullptr; }
    QQuickView *window() const { return window_.get(); }
    QQuickItem *rootItem() const;
    // Its root is made, whether the window has taken it yet or not.
    bool incubated() const;

    // Runs once on the root item right after the window is created.
    std::function<void(QQuickItem *root)> onCreated;

    // When false (the default, a tray app) windows skip the taskbar.
    static void setDockMode(bool dock);

    const QString title;
    const QSize size;
    const bool resizable;
    const bool chromeless;
    const KeyboardFocus::Closing closing;

private:
    // Creates the window and what makes its root.
    void build();
    // The window holds its root: it is placed, and told.
    void taken(QQuickItem *root);
    void present();

    QUrl source_;
    std::unique_ptr<QQuickView> window_;
    std::unique_ptr<ViewAhead> view_;
    bool shown_ = false;  // show() was asked for
};

class LibraryWindowController
{
public:
    static LibraryWindowController &shared();
    WindowHost host{QStringLiteral("Corvalint Bar Library"), QSize(1180, 760), true, true,
                    QUrl(QStringLiteral("qrc:/qml/LibraryView.qml"))};
};

class OnboardingWindowController
{
public:
    static OnboardingWindowController &shared();
    WindowHost host{QStringLiteral("Set up Corvalint Bar"), QSize(760, 720), false, false,
                    QUrl(QStringLiteral("qrc:/qml/OnboardingWindow.qml")), KeyboardFocus::Closing::escapeOrCtrlW};
};

class SettingsWindowController
{
public:
    static SettingsWindowController &shared();
    WindowHost host{QStringLiteral("Corvalint Bar Settings"), QSize(620, 620), false, false,
                    QUrl(QStringLiteral("qrc:/qml/SettingsWindow.qml")), KeyboardFocus::Closing::escapeOrCtrlW};
};
