#pragma once
#include <QColor>
#include <QEasingCurve>
#include <QList>
#include <QObject>
#include <QString>

// The Today page's shared colours, also used by the hand-off page.
namespace HomeTone {
QColor fill();  // the neutral background fill
QColor warn();  // warning text
} // namespace HomeTone

// A spring animation given the way designers describe it: the time of one
// undamped oscillation (response, seconds) and the damping fraction (1 is
// critically damped). Its step response starts at rest.
struct Spring
{
    double response = 0.4;
    double dampingFraction = 0.8;
    double blendDuration = 0;

    // Position (0 at the start, 1 at the target) after `seconds`.
    double progress(double seconds) const;
    // The time after which the position stays within 0.001 of the target.
    double settleDuration() const;
};

// The palette and animations every view shares. The colours are constants;
// QML reaches them through the "Theme" singleton of the "Pelko" module.
class Theme : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor pill READ pill CONSTANT)
    Q_PROPERTY(QColor pillCard READ pillCard CONSTANT)
    Q_PROPERTY(QColor pillCardHover READ pillCardHover CONSTANT)
    Q_PROPERTY(QColor pillStroke READ pillStroke CONSTANT)
    Q_PROPERTY(QColor pillText READ pillText CONSTANT)
    Q_PROPERTY(QColor pillTextDim READ pillTextDim CONSTANT)
    Q_PROPERTY(QColor pillTextFaint READ pillTextFaint CONSTANT)
    Q_PROPERTY(QColor paper READ paper CONSTANT)
    Q_PROPERTY(QColor ink READ ink CONSTANT)
    Q_PROPERTY(QColor inkDim READ inkDim CONSTANT)
    Q_PROPERTY(QColor inkFaint READ inkFaint CONSTANT)
    Q_PROPERTY(QColor inkAdded READ inkAdded CONSTANT)
    Q_PROPERTY(QColor inkLine READ inkLine CONSTANT)
    Q_PROPERTY(QColor record READ record CONSTANT)
    Q_PROPERTY(QColor ready READ ready CONSTANT)
    Q_PROPERTY(QColor readyText READ readyText CONSTANT)
    Q_PROPERTY(QColor warnText READ warnText CONSTANT)
    Q_PROPERTY(QColor recordText READ recordText CONSTANT)
    Q_PROPERTY(QColor pillWarn READ pillWarn CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    // The ring around the control that has the keyboard focus.
    Q_PROPERTY(QColor focusRing READ focusRing CONSTANT)
    // Colours shared with the Today page: the neutral fill and the warning text.
    Q_PROPERTY(QColor homeFill READ homeFill CONSTANT)
    Q_PROPERTY(QColor homeWarn READ homeWarn CONSTANT)
    // The two springs as a duration (ms) and an easing curve for QML animations.
    Q_PROPERTY(int morphDuration READ morphDuration CONSTANT)
    Q_PROPERTY(QEasingCurve morphEasing READ morphEasing CONSTANT)
    Q_PROPERTY(int quickDuration READ quickDuration CONSTANT)
    Q_PROPERTY(QEasingCurve quickEasing READ quickEasing CONSTANT)
public:
    static Theme &shared();

    static QColor pill();
    static QColor pillCard();
    static QColor pillCardHover();
    static QColor pillStroke();
    static QColor pillText();
    static QColor pillTextDim();
    static QColor pillTextFaint();
    static QColor paper();
    static QColor ink();
    static QColor inkDim();
    static QColor inkFaint();
    static QColor inkAdded();
    static QColor inkLine();
    static QColor record();
    static QColor ready();  // the green of done and allowed on the dark pill
    // Text and marks on the light windows: the green of done and allowed,
    // the orange of warnings, dark enough to read on white.
    static QColor readyText();
    static QColor warnText();
    static QColor recordText();  // errors
    static QColor pillWarn();  // the orange of warnings on the dark pill
    static QColor accent();  // the desktop's highlight colour
    static QColor focusRing();
    static QColor homeFill();
    static QColor homeWarn();

    // The pill's transitions between modes.
    static const Spring morph;
    // Small state changes: the segment selection, the slider knob.
    static const Spring quick;

    static int morphDuration();
    static QEasingCurve morphEasing();
    static int quickDuration();
    static QEasingCurve quickEasing();

    // Milliseconds of a spring as an animation runs it (whole, rounded up).
    static int durationOf(const Spring &spring);

    // Every colour of text on the light windows, by name, with the colour it
    // stands on (white paper, or the grey of the Settings window).
    struct TextColour
    {
        const char *name;
        QColor text;
        QColor background;
    };
    static QList<TextColour> lightText();
    // Every mark that must be seen (not read), by name, with what it stands
    // on: it needs 3:1 rather than text's 4.5:1.
    static QList<TextColour> marks();

    // How well `front` stands out on `back`, as the accessibility guidelines
    // measure it: from 1 (the same) to 21 (black on white). A translucent
    // front is laid over the back first; the back is taken as opaque.
    static double contrast(const QColor &front, const QColor &back);

private:
    Theme() = default;
};
