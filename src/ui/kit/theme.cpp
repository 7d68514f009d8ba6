/*
 * Supplies the interface's colours and the motion of its two springs. A Spring gives its position
 * over time and the time it needs to settle; from these come a duration in whole milliseconds and
 * an easing curve, which belong together. The colours are fixed values except for the accent,
 * which comes from the desktop's palette. contrast() measures how well one colour stands out on
 * another, and lightText() and marks() list colour pairs in a form that suits it.
 */
#include "ui/kit/theme.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <numbers>

// The position of a damped spring released at rest, going from 0 towards 1. Below a damping of 1
// it swings past 1 and comes back. The response must not be zero, as it is a divisor.
double Spring::progress(double seconds) const
{
    if (seconds <= 0)
        return 0;
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = dampingFraction;
    if (zeta < 1) {
        const double wd = omega * std::sqrt(1 - zeta * zeta);
        const double decay = std::exp(-zeta * omega * seconds);
        return 1 - decay * (std::cos(wd * seconds) + zeta * omega / wd * std::sin(wd * seconds));
    }
    // Critically damped (over-damping is treated the same way: it never overshoots).
    return 1 - std::exp(-omega * seconds) * (1 + omega * seconds);
}

// The time after which the spring stays within 0.001 of its target. With a response of 0.4 and a
// damping of 0.8, omega is about 15.7 and the result about 0.590 s. The damping must be above
// zero, since an undamped spring never settles.
double Spring::settleDuration() const
{
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = std::min(dampingFraction, 1.0);
    if (zeta < 1) {
        // The envelope of the oscillation is e^(-zeta omega t) / sqrt(1 - zeta^2).
        return -std::log(0.001 * std::sqrt(1 - zeta * zeta)) / (zeta * omega);
    }
    // (1 + omega t) e^(-omega t) < 0.001 from about omega t = 9.23 on.
    return 9.24 / omega;
}

// Duration and easing are both derived from these values, so a change here alters the two
// together.
const Spring Theme::morph{0.4, 0.8, 0};
const Spring Theme::quick{0.28, 0.88, 0};

Theme &Theme::shared()
{
    static auto *instance = new Theme();  // lives as long as the process
    return *instance;
}

namespace {
QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b), 1.0f);
}
QColor white(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}
QColor black(double opacity)
{
    return QColor::fromRgbF(0, 0, 0, float(opacity));
}

// Easing functions of the two springs, normalised to their settle durations.
// QEasingCurve takes plain function pointers, hence one function per spring.
qreal morphEase(qreal t)
{
    // Turns the animation's 0…1 back into seconds, so the spring runs at its true speed only when
    // the animation lasts morphDuration(). At the end progress() is still up to 0.001 off, hence
    // the exact 1.
    return t >= 1 ? 1 : Theme::morph.progress(t * Theme::durationOf(Theme::morph) / 1000.0);
}
qreal quickEase(qreal t)
{
    return t >= 1 ? 1 : Theme::quick.progress(t * Theme::durationOf(Theme::quick) / 1000.0);
}
QEasingCurve curve(QEasingCurve::EasingFunction function)
{
    QEasingCurve easing;
    easing.setCustomType(function);
    return easing;
}
} // namespace

namespace {
// The relative luminance of an opaque colour (sRGB, linearised).
double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
} // namespace

// A translucent front is first blended over the back, which is itself taken as opaque. Swapping
// lighter and darker makes no difference to the ratio, which runs from 1 for equal colours to 21
// for black on white. pillTextDim() on pill() blends to a 0.58 grey and gives about 6.9.
double Theme::contrast(const QColor &front, const QColor &back)
{
    const double a = front.alphaF();
    const QColor over = QColor::fromRgbF(float(front.redF() * a + back.redF() * (1 - a)),
                                         float(front.greenF() * a + back.greenF() * (1 - a)),
                                         float(front.blueF() * a + back.blueF() * (1 - a)));
    const double l1 = luminance(over), l2 = luminance(back);
    return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

QColor Theme::pill() { return black(1); }
// The pill's lighter shades are translucent white, so what is seen depends on the surface beneath
// them.
QColor Theme::pillCard() { return white(0.07); }
QColor Theme::pillCardHover() { return white(0.13); }
QColor Theme::pillStroke() { return white(0.11); }
QColor Theme::pillText() { return white(1); }
QColor Theme::pillTextDim() { return white(0.58); }
QColor Theme::pillTextFaint() { return white(0.46); }
QColor Theme::paper() { return white(1); }
QColor Theme::ink() { return rgb(0.05, 0.05, 0.055); }
QColor Theme::inkDim() { return rgb(0.42, 0.43, 0.45); }
QColor Theme::inkFaint() { return rgb(0.44, 0.45, 0.47); }
QColor Theme::inkAdded() { return rgb(0.44, 0.46, 0.5); }
QColor Theme::inkLine() { return black(0.08); }
QColor Theme::record() { return rgb(1.0, 0.27, 0.23); }
QColor Theme::ready() { return rgb(0.2, 0.78, 0.35); }
QColor Theme::readyText() { return rgb(0.1, 0.5, 0.22); }
QColor Theme::warnText() { return rgb(0.69, 0.33, 0.0); }
QColor Theme::recordText() { return rgb(0.8, 0.15, 0.12); }

QList<Theme::TextColour> Theme::lightText()
{
    // The same grey is written out again in marks(), so the two have to be changed together.
    const QColor settings = rgb(0.95, 0.95, 0.96);
    return {{"ink", ink(), paper()},           {"inkDim", inkDim(), paper()},
            {"inkDim on Settings", inkDim(), settings}, {"inkFaint", inkFaint(), paper()},
            {"inkAdded", inkAdded(), paper()}, {"readyText", readyText(), paper()},
            {"warnText", warnText(), paper()}, {"homeWarn", homeWarn(), paper()},
            {"recordText", recordText(), paper()}};
}
// A blue of its own rather than the desktop's highlight, which may be too
// pale to see on white.
QColor Theme::focusRing() { return QColor(0x1a, 0x5f, 0xd0); }

QList<Theme::TextColour> Theme::marks()
{
    const QColor settings = rgb(0.95, 0.95, 0.96);
    const QColor sidebar = rgb(0.969, 0.969, 0.973);
    return {{"focusRing", focusRing(), paper()},
            {"focusRing on Settings", focusRing(), settings},
            {"focusRing on the sidebar", focusRing(), sidebar},
            {"focusRing on a filled row", focusRing(), rgb(0.955, 0.955, 0.955)},
            {"focusRing on the pill", focusRing(), pill()}};
}

QColor Theme::pillWarn() { return QColor(0xff, 0x9f, 0x0a); }
QColor HomeTone::fill() { return black(0.045); }
QColor HomeTone::warn() { return rgb(0.69, 0.39, 0.08); }
QColor Theme::homeFill() { return HomeTone::fill(); }
QColor Theme::homeWarn() { return HomeTone::warn(); }

QColor Theme::accent()
{
    // Settled at the first call and kept from then on. Without a QGuiApplication at that moment
    // the fixed blue stays for good, so the first call belongs after the application is created;
    // later palette changes are not followed.
    static const QColor color = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                    ? QGuiApplication::palette().color(QPalette::Highlight)
                                    : rgb(0.0, 0.48, 1.0);
    return color;
}

int Theme::durationOf(const Spring &spring)
{
    // Rounded up so that the animation does not end before the spring has settled: 0.5904 s
    // becomes 591 ms.
    return int(std::ceil(spring.settleDuration() * 1000));
}

int Theme::morphDuration() { return durationOf(morph); }
QEasingCurve Theme::morphEasing() { return curve(morphEase); }
int Theme::quickDuration() { return durationOf(quick); }
QEasingCurve Theme::quickEasing() { return curve(quickEase); }
