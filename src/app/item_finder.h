#pragma once
#include <QRect>
#include <QString>

#include <optional>

// Where an item of the app's shown windows lies on screen, found by its
// object name ("row/toggle": an item named "toggle" inside one named "row"),
// with its text: the part of the first such item that is visible (inside
// its window and every clipping item around it). The desktop tests and the
// benchmarks click and read the app's controls with it: a second start with
// `--where <name>` asks the running app, which answers only when it was
// started with the environment switch PELKO_TEST_HOOKS=1. The name "@focus"
// finds the item that has the keyboard focus in the focused window; its text
// is then the object names of it and the named items around it, outermost
// first ("librarySidebar/homeRow").
namespace ItemFinder {

bool enabled();
struct Found
{
    QRect rect;    // on screen
    QString text;  // the item's "text" property, if it has one
};
std::optional<Found> find(const QString &path);
// The answer sent back to a second start: "x y width height", a tab and the
// text on one line (line breaks as spaces), or "none".
QByteArray answer(const QString &path);

} // namespace ItemFinder
