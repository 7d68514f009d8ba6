#pragma once
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class QQuickView;
class QQuickItem;
class QQuickWindow;

// Loading QML views offscreen in tests: every view goes through the app's one
// engine (QmlRuntime::engine()), and any QML warning fails the test.
namespace QmlSmoke {

// Collects warnings and errors logged while it lives (QML's own and any
// other, and the errors QML prints below warning level), and passes them on
// to the previous handler.
class WarningRecorder
{
public:
    WarningRecorder();
    ~WarningRecorder();
    QStringList messages() const;
    void clear();
};

// A view loaded into its own window, shown and rendered once.
struct LoadedView
{
    std::unique_ptr<QQuickView> window;
    QStringList errors;  // load errors; empty when the root item was created
    QQuickItem *root() const;
};

// Loads a QML file (e.g. "qrc:/qml/HandoffPage.qml") at the given size with
// the given initial properties of its root item, and shows it. An invalid
// size (QSize()) gives the window the root item's own size.
LoadedView load(const QUrl &source, QSize size, const QVariantMap &properties = {});

// Waits until what the view builds in pieces is built and laid out: no
// asynchronous Loader under its root still making its item (a page or a tab
// that a change brought in), then one frame polished and drawn. Read places
// after it, not after the first piece shows. False when not done within 15 s.
bool settle(const LoadedView &view);

// Loads QML text as a new file "<name>-<n>.qml" of a temporary folder, after the
// imports QtQuick, Pelko and the app's own views ("qrc:/qml"): for a few
// views put together, or a caller's function handed to one.
LoadedView loadSnippet(const QString &name, const QString &qml, QSize size = {});

// Renders the window and writes it as "<test build folder>/grabs/<name>.png".
// Returns the path written, or an empty string when grabbing failed.
QString grab(QQuickView &window, const QString &name);

// A child item by objectName, searched through the whole visual tree.
QQuickItem *findItem(QQuickItem *root, const QString &objectName);
// What a wait reads of an item that may not be made yet (a view an
// asynchronous Loader makes a piece per frame, or makes again after a
// change): false, or an invalid value, until it is there; never a read
// through a null item.
// The item is there and visible.
bool shown(QQuickItem *root, const QString &objectName);
// The item is there and hidden.
bool hidden(QQuickItem *root, const QString &objectName);
// A property of the item; invalid while it is not there.
QVariant valueOf(QQuickItem *root, const QString &objectName, const char *property);
// How many items of the visual tree under `root` are named `objectName`
// (the rows a view has built).
int countItems(QQuickItem *root, const QString &objectName);

// Clicks the middle of a visible item with the left button, once its place in
// the window has stayed the same over a few frames; false when the item is
// missing or hidden.
bool click(QQuickView &window, QQuickItem *item);
// Moves the pointer from the window's corner onto the middle of a visible
// item, once it rests as for click(); false when it is missing or hidden.
bool hover(QQuickView &window, QQuickItem *item);

// Takes a scroll bar's handle by its middle and drags it to the window's top
// (up) or bottom edge in `steps` moves, a frame after each, and lets go.
void dragScrollBar(QQuickWindow *window, QQuickItem *bar, bool up, int steps);

} // namespace QmlSmoke
