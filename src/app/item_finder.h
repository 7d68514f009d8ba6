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
// started with the environment switch PELKO_TEST_HOOKS=1.
namespace ItemFinder {

bool enabled();
struct Found
{
    QRect rect;    // on screen
    // The item's "text" property; for an item without one, the texts shown
    // inside it, one a line (a row's title, detail and tags).
    QString text;
};
std::optional<Found> find(const QString &path);
// The answer sent back to a second start: "x y width height", a tab and the
// text on one line (line breaks as spaces), or "none".
QByteArray answer(const QString &path);

} // namespace ItemFinder
