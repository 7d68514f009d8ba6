/*
 * Builds each of the pill's fonts anew from a pixel size and a weight.
 */
#include "ui/kit/pill_font.h"

namespace {
QFont font(double pixels, QFont::Weight weight)
{
    QFont f;
    // Qt takes whole pixel sizes only, so the glyph's 12.5 is rounded to 13.
    f.setPixelSize(int(std::lround(pixels)));
    f.setWeight(weight);
    return f;
}
} // namespace

PillFont &PillFont::shared()
{
    static auto *instance = new PillFont();  // lives as long as the process
    return *instance;
}

QFont PillFont::label() { return font(13, QFont::Medium); }
QFont PillFont::body() { return font(13, QFont::Normal); }
QFont PillFont::caption() { return font(11, QFont::Normal); }
QFont PillFont::glyph() { return font(12.5, QFont::Medium); }
