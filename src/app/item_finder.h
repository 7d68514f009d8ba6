#pragma once
#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

class QQuickItem;

#include <optional>

// Where an item of the app's shown windows lies on screen, found by its
// object name ("row/toggle": an item named "toggle" inside one named "row"),
// with its text: the part of the first such item that is visible (inside
// its window and every clipping item around it). The desktop tests and the
// benchmarks click and read the app's controls with it: a second start with
// `--where <name>` asks the running app, which answers only when it was
// started with the environment switch PELKO_TEST_HOOKS=1.
//
// `--controls` lists every visible, enabled control of the shown windows
// (an item that takes a press itself: buttons, fields, mouse areas, items
// with a tap or drag handler; not the lists and scroll areas around them),
// each with the item drawn topmost at its centre and what a press there
// would reach, after the rules of the scene's pointer delivery: items from
// the topmost down; a handler that takes a press only passively lets it on
// to the handlers of every item beneath (not to their items) until one takes
// it exclusively; an item that accepts it takes it exclusively. `--pressed`
// names what took the last real press in the app.
//
// The name "@focus" finds the item that has the keyboard focus in the
// focused window; its text is then the object names of it and the named
// items around it, outermost first ("librarySidebar/homeRow").
namespace ItemFinder {

bool enabled();
// The item's visible part, in its window's coordinates: cut by the window
// and by every item around it that clips.
QRectF visiblePart(QQuickItem *item);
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

// How a press at a control's centre fares.
enum class Verdict {
    takes,    // the control is drawn there and it alone takes the press
    covered,  // something drawn over it takes the press instead
    misses,   // it is drawn there, yet the press goes elsewhere
    shared,   // it takes the press, and so does something outside it
    hidden,   // something is drawn over it, yet the press reaches it
};
QString verdictName(Verdict verdict);
bool isFault(Verdict verdict);

struct Control
{
    QString window;  // the window's title
    QString name;    // its object names from the window down, or its type and text
    QRect rect;      // its visible part, on screen
    QString drawn;   // the item drawn topmost at its centre, when not the control's own
    QStringList takers;  // what a press at its centre reaches, topmost first
    Verdict verdict = Verdict::takes;
};
// A help tip on screen, and whether it lies over the control it explains.
struct Tip
{
    QString window;
    QString text;
    QRect rect;  // on screen
    bool coversItsControl = false;
};
// An overlay on screen (a shown popup, or the item a guard keeps presses
// for) and the points of a grid over it whose press something outside
// every overlay would take, or nothing at all.
struct Overlay
{
    QString window;
    QString name;
    QRect rect;  // on screen
    QStringList leaks;  // "x,y to <what takes it>"
};
struct Survey
{
    int windows = 0;
    int overlays = 0;  // shown popups and items that guard an overlay's presses
    int layers = 0;    // fills drawn over something else
    int points = 0;    // the points pressed over them
    QList<Control> controls;
    QList<Tip> tips;
    QList<Overlay> overlayList;
    // The layers drawn over something else (a card, a panel, a shade, a
    // fade, a picture or glyph where its pixels show, what code paints), each
    // with the points of a grid over it where it is drawn topmost yet the
    // press reaches an item beneath that it hides.
    QList<Overlay> layerList;
    // The drop-down boxes among the controls that take their own press.
    QList<Control> combos;
};
Survey survey();
// The answer to `--controls`: a line "windows W overlays O controls C layers
// L points P", then
// one line per control: verdict, window, name, "x y w h", the item drawn
// over it and what takes the press (tab separated); a line per shown help
// tip: "tip", window, text, "x y w h" and "covers its control" or nothing;
// a line per overlay: "overlay", window, name, "x y w h" and the points that
// leak ("; " between them) or nothing; the same per layer, "layer" first;
// a line per drop-down box that takes its own press: "combo", window, name
// and "x y w h"; a line per view file (QML type) of which an instance is
// drawn in a window: "drawn", window and its name; and a last line "end".
QByteArray controlsAnswer();

// The answer to `--tips`: a line "window", title and the file of its root
// view per shown window; a line "drawn", window and the name of each view
// file (QML type) of which an instance is drawn in it; a line per help tip declared in it whose control
// shows: "tipped", window, the file that declares the tip, its text, the
// control's visible part "x y w h", "drawn", "covered" (something else is
// drawn at its centre) or "disabled", and the control's name; the shown
// tips as in `--controls`; and a last line "end".
QByteArray tipsAnswer();

// Starts noting what takes each press (the items and handlers that grab it).
void watchPresses();
// The answer to `--pressed`: one line naming what took the last press.
QByteArray pressedAnswer();

} // namespace ItemFinder
