/*
 * Works out the numbers and strings that small views draw with: stroke shifts, bar heights, slider
 * positions, icon addresses, clock texts and tip positions. The namespace functions hold the
 * arithmetic and depend on their arguments alone, apart from a fixed icon table. The SharedViews
 * methods hand QML calls on to them or to the helpers for elapsed time, preparation time and tip
 * placement, adding the current time or the item's geometry where one is needed. SharedViews keeps
 * no state of its own, so its calls need no particular order.
 */
#include "ui/kit/shared_views.h"

#include "ui/kit/elapsed_text.h"
#include "ui/kit/tip_placement.h"

#include "library/context_library.h"

#include <QDateTime>
#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace PelkoMark {

// The cycle runs on w, which goes from -0.5 to 0.5 as the fraction of t goes from 0 to 1. The
// shift follows w directly and the opacity falls off with its distance from the middle. For index
// 0, phase 0.25 and size 10, w is -0.25, which gives a shift of -3.5 and an opacity of 0.55.
Stroke stroke(int index, double phase, double size)
{
    // Written as a negated comparison so that a NaN phase also gives the still, opaque stroke.
    if (!(phase > 0))
        return {};
    // Each index runs 0.18 of a cycle ahead of the one before, so the strokes follow each other
    // instead of moving as one.
    const double t = index * 0.18 + phase;
    const double w = (t - std::trunc(t)) - 0.5;
    // At either end of the cycle the formula gives 0.1, which the clamp lifts to 0.15. The jump
    // from +0.7 to -0.7 of the size therefore happens while the stroke is at its faintest.
    return {w * size * 1.4, std::clamp(1 - 1.8 * std::abs(w), 0.15, 1.0)};
}

} // namespace PelkoMark

namespace LevelBars {

double barHeight(double level, double maxHeight)
{
    // With a maxHeight of 20, a level of 0.5 gives 10, a level of 0.05 gives 1 and is raised to 2,
    // and a level of 1.2 gives 24. A negative level also ends at 2.
    return std::max(level * maxHeight, 2.0);
}

} // namespace LevelBars

namespace SlimSlider {

double fraction(double value, double lower, double upper)
{
    // Keeps the division below away from a zero or negative span; the negated form catches NaN
    // bounds as well.
    if (!(upper - lower > 0))
        return 0;
    // In a range of 10 to 20, a value of 15 gives 0.5 and a value of 25 is held at 1.
    return std::clamp((value - lower) / (upper - lower), 0.0, 1.0);
}

// The reverse of fraction() for a range that is not empty: x 50 on a track 200 wide is 0.25 of the
// way, which in a range of 10 to 20 is 12.5. A pointer dragged past either end stays at that end's
// value.
double valueAt(double x, double width, double lower, double upper)
{
    // A track that has not been laid out yet may have no width; it then yields the lower bound
    // instead of dividing by zero.
    const double f = width > 0 ? std::clamp(x / width, 0.0, 1.0) : 0.0;
    return lower + f * (upper - lower);
}

} // namespace SlimSlider

namespace SegmentedTabs {

QString countText(std::optional<int> count)
{
    // A count of zero is still a count and shows as "0"; only an absent one gives the empty
    // string.
    return count ? QString::number(*count) : QString();
}

} // namespace SegmentedTabs

namespace SymbolIcons {

// Looks the name up in a table that is built on the first call and only read afterwards, as both
// url() and the image provider's loading thread come here. In these rows the file name is the
// symbol name with its dots turned into hyphens, so "record.circle" gives
// ":/icons/record-circle.svg". A new symbol needs a row here as well as its SVG in the resources.
// If a name is listed twice the later row wins, so repeated rows must agree.
QString resource(const QString &name)
{
    // One table for every symbol the views and the built-in engines use.
    static const QHash<QString, QString> files = {
        {QStringLiteral("checkmark"), QStringLiteral("checkmark")},
        {QStringLiteral("record.circle"), QStringLiteral("record-circle")},
        {QStringLiteral("return"), QStringLiteral("return")},
        {QStringLiteral("moon.zzz"), QStringLiteral("moon-zzz")},
        {QStringLiteral("ellipsis"), QStringLiteral("ellipsis")},
        {QStringLiteral("arrowshape.turn.up.right"), QStringLiteral("arrowshape-turn-up-right")},
        {QStringLiteral("sparkle.magnifyingglass"), QStringLiteral("sparkle-magnifyingglass")},
        {QStringLiteral("arrow.right"), QStringLiteral("arrow-right")},
        {QStringLiteral("waveform"), QStringLiteral("waveform")},
        {QStringLiteral("waveform.badge.mic"), QStringLiteral("waveform-badge-mic")},
        {QStringLiteral("mic"), QStringLiteral("mic")},
        {QStringLiteral("text.viewfinder"), QStringLiteral("text-viewfinder")},
        {QStringLiteral("doc.on.clipboard"), QStringLiteral("doc-on-clipboard")},
        {QStringLiteral("lock.open"), QStringLiteral("lock-open")},
        {QStringLiteral("bubble.left.and.text.bubble.right"), QStringLiteral("bubble-left-and-text-bubble-right")},
        {QStringLiteral("plus"), QStringLiteral("plus")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("doc-on-doc")},
        {QStringLiteral("person"), QStringLiteral("person")},
        {QStringLiteral("building.2"), QStringLiteral("building-2")},
        {QStringLiteral("square.and.pencil"), QStringLiteral("square-and-pencil")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("clock-arrow-circlepath")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("exclamationmark-triangle")},
        {QStringLiteral("square"), QStringLiteral("square")},
        {QStringLiteral("checkmark.square"), QStringLiteral("checkmark-square")},
        {QStringLiteral("person.fill"), QStringLiteral("person-fill")},
        {QStringLiteral("wand.and.stars"), QStringLiteral("wand-and-stars")},
        {QStringLiteral("note.text"), QStringLiteral("note-text")},
        {QStringLiteral("envelope"), QStringLiteral("envelope")},
        {QStringLiteral("lightbulb"), QStringLiteral("lightbulb")},
        {QStringLiteral("calendar.badge.clock"), QStringLiteral("calendar-badge-clock")},
        {QStringLiteral("rectangle.stack"), QStringLiteral("rectangle-stack")},
        {QStringLiteral("sparkles"), QStringLiteral("sparkles")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("arrow-down-circle")},
        {QStringLiteral("stop.fill"), QStringLiteral("stop-fill")},
        {QStringLiteral("play.fill"), QStringLiteral("play-fill")},
        {QStringLiteral("pause.fill"), QStringLiteral("pause-fill")},
        {QStringLiteral("gobackward.15"), QStringLiteral("gobackward-15")},
        {QStringLiteral("goforward.15"), QStringLiteral("goforward-15")},
        {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("speaker-wave-2-fill")},
        {QStringLiteral("xmark"), QStringLiteral("xmark")},
        {QStringLiteral("house"), QStringLiteral("house")},
        {QStringLiteral("doc.text"), QStringLiteral("doc-text")},
        {QStringLiteral("questionmark.bubble"), QStringLiteral("questionmark-bubble")},
        {QStringLiteral("person.2"), QStringLiteral("person-2")},
        {QStringLiteral("person.wave.2"), QStringLiteral("person-wave-2")},
        {QStringLiteral("chevron.up"), QStringLiteral("chevron-up")},
        {QStringLiteral("chevron.down"), QStringLiteral("chevron-down")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("magnifyingglass")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("exclamationmark-triangle-fill")},
        {QStringLiteral("waveform.circle.fill"), QStringLiteral("waveform-circle-fill")},
        {QStringLiteral("line.3.diagonal"), QStringLiteral("line-3-diagonal")},
        {QStringLiteral("number"), QStringLiteral("number")},
        {QStringLiteral("doc.richtext"), QStringLiteral("doc-richtext")},
        {QStringLiteral("circle.grid.cross"), QStringLiteral("circle-grid-cross")},
        {QStringLiteral("square.stack.3d.up"), QStringLiteral("square-stack-3d-up")},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("chevron-left-forwardslash-chevron-right")},
        {QStringLiteral("person.crop.rectangle.stack"), QStringLiteral("person-crop-rectangle-stack")},
        {QStringLiteral("rectangle.split.3x1"), QStringLiteral("rectangle-split-3x1")},
        {QStringLiteral("rectangle.split.2x1"), QStringLiteral("rectangle-split-2x1")},
        {QStringLiteral("calendar"), QStringLiteral("calendar")},
        {QStringLiteral("video.fill"), QStringLiteral("video-fill")},
        {QStringLiteral("video"), QStringLiteral("video")},
        {QStringLiteral("sidebar.left"), QStringLiteral("sidebar-left")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("arrow-clockwise")},
        {QStringLiteral("chevron.left"), QStringLiteral("chevron-left")},
        {QStringLiteral("person.2.fill"), QStringLiteral("person-2-fill")},
        {QStringLiteral("headphones"), QStringLiteral("headphones")},
        {QStringLiteral("globe"), QStringLiteral("globe")},
        {QStringLiteral("safari"), QStringLiteral("safari")},
        {QStringLiteral("envelope.fill"), QStringLiteral("envelope-fill")},
        {QStringLiteral("checklist"), QStringLiteral("checklist")},
        {QStringLiteral("message.fill"), QStringLiteral("message-fill")},
        {QStringLiteral("app.connected.to.app.below.fill"), QStringLiteral("app-connected-to-app-below-fill")},
        {QStringLiteral("phone.fill"), QStringLiteral("phone-fill")},
        {QStringLiteral("phone.down.fill"), QStringLiteral("phone-down-fill")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron-right")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("arrow-triangle-2-circlepath")},
        {QStringLiteral("mic.fill"), QStringLiteral("mic-fill")},
        {QStringLiteral("calendar.badge.plus"), QStringLiteral("calendar-badge-plus")},
        {QStringLiteral("arrow.up.forward.app"), QStringLiteral("arrow-up-forward-app")},
        {QStringLiteral("arrow.up.right"), QStringLiteral("arrow-up-right")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("checkmark-circle-fill")},
        {QStringLiteral("xmark.octagon.fill"), QStringLiteral("xmark-octagon-fill")},
        {QStringLiteral("xmark.octagon"), QStringLiteral("xmark-octagon")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("questionmark-circle")},
        {QStringLiteral("info.circle"), QStringLiteral("info-circle")},
        {QStringLiteral("lock"), QStringLiteral("lock")},
        {QStringLiteral("text.cursor"), QStringLiteral("text-cursor")},
        {QStringLiteral("arrow.up"), QStringLiteral("arrow-up")},
        {QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("arrow-down-right-and-arrow-up-left")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("arrow-up-left-and-arrow-down-right")},
        {QStringLiteral("briefcase"), QStringLiteral("briefcase")},
        {QStringLiteral("scissors"), QStringLiteral("scissors")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("checkmark-circle")},
        {QStringLiteral("chevron.up.chevron.down"), QStringLiteral("chevron-up-chevron-down")},
        {QStringLiteral("mic"), QStringLiteral("mic")},
        {QStringLiteral("speaker.wave.2"), QStringLiteral("speaker-wave-2")},
        {QStringLiteral("waveform"), QStringLiteral("waveform")},
        {QStringLiteral("lock.open"), QStringLiteral("lock-open")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("xmark-circle-fill")},
        {QStringLiteral("bubble.left"), QStringLiteral("bubble-left")},
        {QStringLiteral("gearshape"), QStringLiteral("gearshape")},
        {QStringLiteral("questionmark.folder"), QStringLiteral("questionmark-folder")},
        {QStringLiteral("sun.max"), QStringLiteral("sun-max")},
        {QStringLiteral("slash.circle"), QStringLiteral("slash-circle")},
        {QStringLiteral("list.bullet"), QStringLiteral("list-bullet")},
        {QStringLiteral("bolt"), QStringLiteral("bolt")},
        {QStringLiteral("quote.bubble"), QStringLiteral("quote-bubble")},
        {QStringLiteral("ear"), QStringLiteral("ear")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("person-crop-circle")},
        {QStringLiteral("hand.raised"), QStringLiteral("hand-raised")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("square-and-arrow-up")},
    };
    const auto it = files.constFind(name);
    return it == files.constEnd() ? QString() : QStringLiteral(":/icons/%1.svg").arg(*it);
}

QString url(const QString &name, const QColor &color)
{
    // Checked here so that an unknown name gives an empty address and no request is made for a
    // blank image.
    if (resource(name).isEmpty())
        return {};
    return QStringLiteral("image://symbol/%1?%2").arg(name, color.name(QColor::HexArgb).mid(1));
}

} // namespace SymbolIcons

QString SharedViews::libraryFolder() const
{
    // The property is declared CONSTANT, so a QML binding that has read it is not told of a later
    // change.
    return ContextLibrary::shared().shownRoot();
}

SharedViews &SharedViews::shared()
{
    static auto *instance = new SharedViews();  // lives as long as the process
    return *instance;
}

// Shift and opacity are fetched by separate calls that each work out the whole stroke. They
// describe the same moment only when given the same index and phase.
double SharedViews::markOffset(int index, double phase, double size) const
{
    return PelkoMark::stroke(index, phase, size).offset;
}

double SharedViews::markOpacity(int index, double phase, double size) const
{
    return PelkoMark::stroke(index, phase, size).opacity;
}

// Taken from the wall clock and not from a start time, so marks that spin at the same time are in
// step.
double SharedViews::spinningPhase() const
{
    const double seconds = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    // The remainder is scaled to 0…1: at 2.75 s it is 0.55, which gives 0.5. The added 0.001 keeps
    // the result above zero, where stroke() would show a still mark. The wrap from about 1.001
    // back to 0.001 is not seen, because stroke() uses only the fraction.
    return std::fmod(seconds, 1.1) / 1.1 + 0.001;
}

bool SharedViews::showing(int windowVisibility) const
{
    // Every other visibility counts as drawn, maximised and full screen included.
    return windowVisibility != QWindow::Hidden && windowVisibility != QWindow::Minimized;
}

double SharedViews::barHeight(double level, double maxHeight) const
{
    return LevelBars::barHeight(level, maxHeight);
}

double SharedViews::sliderFraction(double value, double lower, double upper) const
{
    return SlimSlider::fraction(value, lower, upper);
}

double SharedViews::sliderValue(double x, double width, double lower, double upper) const
{
    return SlimSlider::valueAt(x, width, lower, upper);
}

QString SharedViews::symbol(const QString &name, const QColor &color) const
{
    return SymbolIcons::url(name, color);
}

// The clock is read at the call and nothing signals its passing, so a view has to ask again;
// msUntilNextSecond() tells it when.
QString SharedViews::elapsedSince(const QDateTime &start) const
{
    return ElapsedText::since(start, QDateTime::currentDateTime());
}

int SharedViews::msUntilNextSecond(const QDateTime &start) const
{
    return ElapsedText::untilNextSecond(start, QDateTime::currentDateTime());
}

QPointF SharedViews::tipPosition(QQuickItem *control, double width, double height) const
{
    // Without a window there is no area to place the tip in, so the answer is the control's own
    // origin.
    if (!control || !control->window())
        return {};
    const QRectF at = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
    // Scene coordinates start at the window's top left corner, so the window's area in them begins
    // at (0, 0).
    const QRectF window(QPointF(0, 0), control->window()->size());
    // The placement is done in scene coordinates, and taking off the control's corner makes it
    // relative to the control. For a control at (100, 40), a tip placed at (90, 70) is returned as
    // (-10, 30).
    return TipPlacement::place(at, QSizeF(width, height), window, TipPlacement::fieldsAround(control)) - at.topLeft();
}

QString SharedViews::prepPhrase(const QDateTime &until) const
{
    return PrepTime::phrase(until, QDateTime::currentDateTime());
}
