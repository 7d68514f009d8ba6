#pragma once
#include "ui/handoffs/slides.h"

#include <QColor>
#include <QFont>
#include <QImage>

class QPainter;

// The typefaces of slides. They are loaded from the DejaVu files shipped by
// fonts-dejavu-core, so text fits the same way on every machine.
namespace SlideFonts {
QString sans();
QString mono();
// A font of the slide family at a pixel size (one layout point is one pixel).
QFont font(int pixelSize, bool bold = false, bool monospaced = false);
} // namespace SlideFonts

// The verified mark: a blue disc with a white tick, filling `frame`.
namespace VerifiedBadge {
void paint(QPainter &painter, const QRectF &frame);
}

// One slide in its set, with the look to draw it in.
struct SlidePlacement
{
    Slide slide;
    int index = 0;
    int total = 1;
    SlideSet set = SlideSet::carousel;
    SlideLook look;
};

// A slide drawn like a post: photo, name, badge and handle above the
// paragraphs, with the font size chosen so the block fits the text area.
struct TweetCanvas : SlidePlacement
{

    struct Palette
    {
        QColor ground, ink, muted;
    };
    static Palette palette(const QString &ground);

    QRectF textArea() const;
    // The candidate sizes, largest first: 80…44 on the first slide, 58…34 after.
    QList<int> candidateSizes() const;
    // The largest candidate whose block fits the text area, else the smallest.
    int fittedSize() const;
    qreal blockHeight(int size) const;
    void paint(QPainter &painter) const;
};

// The bold typographic card: counter, headline, supporting text, handle.
struct SlideCanvas
{
    Slide slide;
    int index = 0;
    int total = 1;
    SlideSet set = SlideSet::carousel;
    bool white = false;
    QString handle;

    QRectF contentArea() const;
    // The headline's pixel size after shrinking (down to half) to fit.
    int headlineSize() const;
    void paint(QPainter &painter) const;
};

// Picks the look from the settings and renders one slide image.
struct AnySlideCanvas : SlidePlacement
{

    void paint(QPainter &painter) const;
    // The image at its final size: 1080 × 1350 or 1080 × 1920 pixels.
    QImage render() const;
};
