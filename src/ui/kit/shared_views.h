#pragma once
#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QUrl>

#include <optional>

// The geometry of the small shared views, kept apart from QML so it can be
// tested without a window. Measures are in points (QML pixels).

namespace PelkoMark {
struct Stroke
{
    double offset = 0;   // horizontal shift
    double opacity = 1;
};
// Where stroke 0 or 1 of a mark of height `size` sits at `phase`: still and
// opaque at phase 0 or less, otherwise moving and fading through one cycle
// per unit of phase.
Stroke stroke(int index, double phase, double size);
} // namespace PelkoMark

namespace LevelBars {
// A bar's height: the level times maxHeight, never under a 2-point dot and
// never capped above.
double barHeight(double level, double maxHeight);
} // namespace LevelBars

namespace SlimSlider {
// The value's place in the range, 0…1; 0 for an empty or inverted range.
double fraction(double value, double lower, double upper);
// The value under the pointer at x of a track `width` wide, kept in range.
double valueAt(double x, double width, double lower, double upper);
} // namespace SlimSlider

namespace SegmentedTabs {
// The text after a segment's title: the count in decimal, nothing when absent.
QString countText(std::optional<int> count);
} // namespace SegmentedTabs

// System symbol names (as engines store them, e.g. "wand.and.stars") mapped to
// the icons the app ships. Unknown names have no icon and draw nothing.
namespace SymbolIcons {
// The resource path of the symbol's SVG, empty when the name is unknown.
QString resource(const QString &name);
// "image://symbol/<name>?<color>" for QML images, empty when unknown.
QString url(const QString &name, const QColor &color);
} // namespace SymbolIcons

// The functions above for QML, as the "SharedViews" singleton of "Pelko".
class QQuickItem;

class SharedViews : public QObject
{
    Q_OBJECT
    // The library folder as texts name it (ContextLibrary::shownRoot).
    Q_PROPERTY(QString libraryFolder READ libraryFolder CONSTANT)
public:
    static SharedViews &shared();

    Q_INVOKABLE double markOffset(int index, double phase, double size) const;
    Q_INVOKABLE double markOpacity(int index, double phase, double size) const;
    // A phase that rises steadily, one cycle per 1.1 s, always above zero.
    Q_INVOKABLE double spinningPhase() const;
    // Whether a window of this visibility is drawn: what moves in a window
    // hidden or minimised moves for no one, and an animator there never ends.
    // Bound to the item's `Window.visibility`, so it follows the window.
    Q_INVOKABLE bool showing(int windowVisibility) const;
    Q_INVOKABLE double barHeight(double level, double maxHeight) const;
    Q_INVOKABLE double sliderFraction(double value, double lower, double upper) const;
    Q_INVOKABLE double sliderValue(double x, double width, double lower, double upper) const;
    Q_INVOKABLE QString symbol(const QString &name, const QColor &color) const;
    // The running clock from `start` (ElapsedText) and when it next turns over.
    Q_INVOKABLE QString elapsedSince(const QDateTime &start) const;
    Q_INVOKABLE int msUntilNextSecond(const QDateTime &start) const;
    // How far a meeting's start is from now (PrepTime).
    Q_INVOKABLE QString prepPhrase(const QDateTime &until) const;
    // Where a help tip `width` × `height` goes, in its control's
    // coordinates (TipPlacement).
    Q_INVOKABLE QPointF tipPosition(QQuickItem *control, double width, double height) const;
    QString libraryFolder() const;

private:
    SharedViews() = default;
};
