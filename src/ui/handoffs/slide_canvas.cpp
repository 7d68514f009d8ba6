/*
 * Draws one slide into an image, in the bold or the tweet style. AnySlideCanvas::render() makes
 * the image and its paint() hands over to SlideCanvas or TweetCanvas. Both first measure the text
 * with TextBox to find a font size that fits, then draw with the same fonts, widths and gaps, so
 * measuring and painting have to change together. Sizes and positions are in canvas pixels, and
 * the fonts are loaded on first use, which needs a running QGuiApplication.
 */
#include "ui/handoffs/slide_canvas.h"

#include "library/app_log.h"
#include "ui/kit/markdown_inline.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <memory>

namespace SlideFonts {

namespace {

struct Families
{
    QString sans;
    QString mono;
};

const Families &families()
{
    // Runs once, on the first request for a font; later calls return the same names, even after a
    // failed load.
    static Families loaded = [] {
        const QString dir = QStringLiteral("/usr/share/fonts/truetype/dejavu/");
        // Registers one font file and returns its first family name, or an empty string after a
        // failure.
        auto load = [&](const char *file) {
            const int id = QFontDatabase::addApplicationFont(dir + QLatin1String(file));
            if (id < 0) {
                AppLog::write(QStringLiteral("ERROR"), QStringLiteral("slides"),
                              QStringLiteral("could not load font ") + dir + QLatin1String(file));
                return QString();
            }
            const QStringList names = QFontDatabase::applicationFontFamilies(id);
            return names.isEmpty() ? QString() : names.first();
        };
        Families f;
        f.sans = load("DejaVuSans.ttf");
        // Loaded only to register the bold weight under the same family, so the returned name
        // isn't kept. Without it Qt would have to synthesise bold or take it from another font.
        load("DejaVuSans-Bold.ttf");
        f.mono = load("DejaVuSansMono.ttf");
        load("DejaVuSansMono-Bold.ttf");
        // If the file didn't load, asking by name lets Qt use an installed copy or choose a
        // substitute.
        if (f.sans.isEmpty())
            f.sans = QStringLiteral("DejaVu Sans");
        if (f.mono.isEmpty())
            f.mono = QStringLiteral("DejaVu Sans Mono");
        return f;
    }();
    return loaded;
}

} // namespace

QString sans()
{
    return families().sans;
}

QString mono()
{
    return families().mono;
}

QFont font(int pixelSize, bool bold, bool monospaced)
{
    QFont f(monospaced ? mono() : sans());
    // Pixels rather than points, so the result doesn't depend on the screen's DPI. QFont rejects
    // sizes of zero or less, hence the minimum of 1.
    f.setPixelSize(std::max(1, pixelSize));
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    f.setKerning(true);
    // Hinting would snap glyphs to the pixel grid and change their shapes and widths from size to
    // size.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

} // namespace SlideFonts

namespace {

// One wrapped text: a QTextLayout laid out at a width, with a fixed extra
// spacing between lines.
class TextBox
{
public:
    // Lays the text out at once, so height() is valid as soon as the box exists. QTextLayout
    // doesn't break at '\n', so each one becomes a line separator; swapping one character for one
    // keeps the offsets in `formats` right.
    TextBox(QString text, const QFont &font, qreal width, qreal lineSpacing,
            const QList<QTextLayout::FormatRange> &formats = {})
        : layout_(std::make_unique<QTextLayout>(text.replace(QLatin1Char('\n'), QChar::LineSeparator), font))
    {
        QTextOption option;
        // Breaks between words where possible, and inside a word only when it's wider than the
        // box, such as a long link.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setUseDesignMetrics(true);
        layout_->setTextOption(option);
        layout_->setFormats(formats);
        layout_->beginLayout();
        qreal y = 0;
        bool first = true;
        for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
            line.setLineWidth(width);
            if (!first)
                y += lineSpacing;
            line.setPosition(QPointF(0, y));
            y += line.height();
            first = false;
        }
        layout_->endLayout();
        height_ = y;
    }

    qreal height() const { return height_; }
    qreal naturalWidth() const { return layout_->maximumWidth(); }
    void draw(QPainter &painter, QPointF at) const { layout_->draw(&painter, at); }

private:
    std::unique_ptr<QTextLayout> layout_;
    qreal height_ = 0;
};

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

qreal lineHeight(const QFont &font)
{
    return QFontMetricsF(font).height();
}

// A single line of text drawn with its top at `y`; returns its width.
qreal drawLine(QPainter &painter, const QFont &font, const QColor &color, const QString &text, qreal x, qreal y)
{
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetricsF metrics(font);
    // drawText() takes the baseline, so the ascent is added to turn the top edge `y` into one.
    painter.drawText(QPointF(x, y + metrics.ascent()), text);
    return metrics.horizontalAdvance(text);
}

// Tweet-look measures of a set.
struct TweetMeasures
{
    qreal top, leading, bottom, trailing, counterTop, counterTrailing;
};

TweetMeasures tweetMeasures(SlideSet set)
{
    // The counter sits in the top margin, above the text area: 48 against 120 for the carousel,
    // 170 against 250 otherwise.
    if (set == SlideSet::carousel)
        return {120, 96, 120, 96, 48, 96};
    return {250, 96, 470, 160, 170, 160};
}

// The paragraphs of a tweet slide as text boxes: plain text without the bold
// markers on the first slide, inline markdown after it.
std::vector<std::unique_ptr<TextBox>> tweetParagraphs(const TweetCanvas &canvas, int size, qreal width,
                                                      const QColor &ink)
{
    std::vector<std::unique_ptr<TextBox>> boxes;
    const QFont base = SlideFonts::font(size);
    for (const QString &paragraph : canvas.slide.paragraphs) {
        if (canvas.index == 0) {
            // Only the bold markers are removed here; other markdown on the first slide is drawn
            // as it stands.
            boxes.push_back(std::make_unique<TextBox>(QString(paragraph).remove(QLatin1String("**")), base, width,
                                                      size * 0.1));
            continue;
        }
        QString text;
        QList<QTextLayout::FormatRange> formats;
        // Each run's format starts where the text collected so far ends, so it must be appended
        // before the text grows. Runs "Big " and "news" get start 0 and 4, each with length 4.
        for (const MarkdownInline::Run &run : MarkdownInline::parse(paragraph)) {
            QTextCharFormat format;
            if (run.bold)
                format.setFontWeight(QFont::Bold);
            if (run.italic)
                format.setFontItalic(true);
            if (run.strike)
                format.setFontStrikeOut(true);
            if (run.code)
                format.setFontFamilies({SlideFonts::mono()});
            // A format's colour wins over the painter's pen, so these boxes carry their ink with
            // them. The first slide's boxes have no formats and take the pen.
            format.setForeground(ink);
            formats.append({int(text.size()), int(run.text.size()), format});
            text += run.text;
        }
        boxes.push_back(std::make_unique<TextBox>(text, base, width, size * 0.1, formats));
    }
    return boxes;
}

// The header's fonts and heights, shared by blockHeight() and paint(). `column` is the name row
// plus the handle; `height` also allows for the photo beside it.
struct TweetHeader
{
    QFont nameFont = SlideFonts::font(40, true);
    QFont handleFont = SlideFonts::font(36);
    qreal nameRow = 0;
    qreal column = 0;
    qreal height = 0;
};

TweetHeader tweetHeader(const SlideLook &look)
{
    TweetHeader h;
    // The row is at least as high as the 38 px badge when there is one.
    h.nameRow = std::max(lineHeight(h.nameFont), look.verified ? 38.0 : 0.0);
    // The 4 px gap counts only with a handle, just as paint() leaves it.
    h.column = h.nameRow + (look.handle.isEmpty() ? 0 : 4 + lineHeight(h.handleFont));
    h.height = std::max(look.photo ? 108.0 : 0.0, h.column);
    return h;
}

// True only on the first slide of several, as a single slide has nothing to swipe to.
bool showsSwipe(int index, int total)
{
    return index == 0 && total > 1;
}

const QString kSwipe = QStringLiteral("Swipe \u2192");

} // namespace

namespace VerifiedBadge {

void paint(QPainter &painter, const QRectF &frame)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(29, 155, 240));
    painter.drawEllipse(frame);
    QPainterPath tick;
    // The tick is placed by fractions of the width on both axes, so the frame should be square. At
    // 38 px it starts about 11 from the left and 20 from the top, with a stroke of about 4.
    const qreal w = frame.width();
    tick.moveTo(frame.left() + w * 0.29, frame.top() + w * 0.52);
    tick.lineTo(frame.left() + w * 0.44, frame.top() + w * 0.66);
    tick.lineTo(frame.left() + w * 0.72, frame.top() + w * 0.36);
    QPen pen(Qt::white, w * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
    painter.restore();
}

} // namespace VerifiedBadge

TweetCanvas::Palette TweetCanvas::palette(const QString &ground)
{
    // The names are matched exactly; any other ground, an empty one included, gets the black
    // palette.
    if (ground == QLatin1String("white"))
        return {QColor(255, 255, 255), QColor(15, 20, 25), QColor(83, 100, 113)};
    if (ground == QLatin1String("dim"))
        return {QColor(21, 32, 43), QColor(247, 249, 249), QColor(139, 152, 165)};
    return {QColor(0, 0, 0), QColor(231, 233, 234), QColor(113, 118, 123)};
}

QRectF TweetCanvas::textArea() const
{
    const QSize size = SlideSets::size(set);
    const TweetMeasures m = tweetMeasures(set);
    return QRectF(m.leading, m.top, size.width() - m.leading - m.trailing, size.height() - m.top - m.bottom);
}

// Runs from largest to smallest, the order fittedSize() relies on: 80 down to 44 on the first
// slide and 58 down to 34 on the others, in steps of 2. The list is never empty.
QList<int> TweetCanvas::candidateSizes() const
{
    QList<int> sizes;
    const int largest = index == 0 ? 80 : 58;
    const int smallest = index == 0 ? 44 : 34;
    for (int s = largest; s >= smallest; s -= 2)
        sizes.append(s);
    return sizes;
}

// The height of everything paint() stacks in the text area at this size: header, paragraphs and
// swipe line. Its gaps (34, 0.8 of the size, 40) must equal those in paint(), or the block is no
// longer centred. At size 50, two paragraphs have one gap of 40 between them.
qreal TweetCanvas::blockHeight(int size) const
{
    const qreal width = textArea().width();
    qreal height = tweetHeader(look).height + 34;
    // The colour doesn't affect the height, so black stands in for the palette's ink.
    const auto boxes = tweetParagraphs(*this, size, width, Qt::black);
    for (size_t i = 0; i < boxes.size(); ++i)
        height += boxes[i]->height() + (i > 0 ? size * 0.8 : 0);
    if (showsSwipe(index, total))
        height += 40 + lineHeight(SlideFonts::font(34));
    return height;
}

// Takes the first, and so largest, size whose block fits. If none does, the smallest is used and
// the block may be taller than the area.
int TweetCanvas::fittedSize() const
{
    const qreal available = textArea().height();
    const QList<int> sizes = candidateSizes();
    for (int size : sizes) {
        if (blockHeight(size) <= available)
            return size;
    }
    return sizes.last();
}

void TweetCanvas::paint(QPainter &painter) const
{
    const QSize canvas = SlideSets::size(set);
    const Palette colors = palette(look.ground);
    const TweetMeasures m = tweetMeasures(set);
    const QRectF area = textArea();
    painter.fillRect(QRectF(QPointF(0, 0), canvas), colors.ground);

    const int size = fittedSize();
    // Centres the block vertically: 600 high in an area of 1000, it starts 200 below the area's
    // top.
    qreal y = area.top() + (area.height() - blockHeight(size)) / 2;

    // Header: photo, then the name row and the handle.
    const TweetHeader header = tweetHeader(look);
    qreal x = area.left();
    if (look.photo) {
        const QRectF frame(x, y + (header.height - 108) / 2, 108, 108);
        // The shorter side is scaled to 108 and the longer one runs over, then the middle square
        // is cut out. A 400 by 200 photo becomes 216 by 108 and is cropped from x = 54.
        const QImage filled = look.photo->scaled(108, 108, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QRect crop((filled.width() - 108) / 2, (filled.height() - 108) / 2, 108, 108);
        // restore() also drops the circular clip; without it, the text that follows would be
        // clipped to the photo.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(frame);
        painter.setClipPath(circle);
        painter.drawImage(frame, filled, crop);
        painter.restore();
        x += 108 + 24;
    }
    // The name and handle are centred against the photo when that is the taller of the two.
    const qreal columnTop = y + (header.height - header.column) / 2;
    const qreal columnWidth = area.right() - x;
    const qreal nameHeight = lineHeight(header.nameFont);
    // Room for the 10 px gap and the 38 px badge is taken off before the name is shortened, so a
    // long name can't push the badge past the right edge.
    const qreal badgeRoom = look.verified ? 10 + 38 : 0;
    const QString name =
        QFontMetricsF(header.nameFont).elidedText(look.name, Qt::ElideRight, std::max<qreal>(0, columnWidth - badgeRoom));
    // The width of the name as drawn, shortened or not, places the badge right behind it.
    const qreal nameWidth =
        drawLine(painter, header.nameFont, colors.ink, name, x, columnTop + (header.nameRow - nameHeight) / 2);
    if (look.verified)
        VerifiedBadge::paint(painter, QRectF(x + nameWidth + 10, columnTop + (header.nameRow - 38) / 2, 38, 38));
    if (!look.handle.isEmpty()) {
        const QString handle = QFontMetricsF(header.handleFont).elidedText(look.handle, Qt::ElideRight, columnWidth);
        drawLine(painter, header.handleFont, colors.muted, handle, x, columnTop + header.nameRow + 4);
    }
    y += header.height + 34;

    // Paragraphs.
    painter.setPen(colors.ink);
    // Built again at the chosen size and the same width as in blockHeight(), so the lines wrap
    // exactly as they were measured.
    const auto boxes = tweetParagraphs(*this, size, area.width(), colors.ink);
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (i > 0)
            y += size * 0.8;
        boxes[i]->draw(painter, QPointF(area.left(), y));
        y += boxes[i]->height();
    }
    if (showsSwipe(index, total))
        drawLine(painter, SlideFonts::font(34), colors.muted, kSwipe, area.left(), y + 40);

    // Counter in the top trailing corner.
    const QFont counterFont = SlideFonts::font(32);
    // `index` counts from 0, so the first of five slides reads "1/5".
    const QString counter = QStringLiteral("%1/%2").arg(index + 1).arg(total);
    // Measured first so that the counter ends at the trailing margin, however many digits it has.
    const qreal counterWidth = QFontMetricsF(counterFont).horizontalAdvance(counter);
    drawLine(painter, counterFont, colors.muted, counter, canvas.width() - m.counterTrailing - counterWidth, m.counterTop);
}

namespace {

// Margins of a bold slide, followed by the font sizes of the first slide's headline, later
// headlines and the support text.
struct BoldMeasures
{
    qreal top, leading, bottom, trailing;
    int firstHeadline, headline, support;
};

BoldMeasures boldMeasures(SlideSet set)
{
    if (set == SlideSet::carousel)
        return {96, 96, 96, 96, 116, 96, 42};
    return {200, 96, 460, 150, 124, 104, 46};
}

QFont headlineFont(int size)
{
    QFont f = SlideFonts::font(size, true);
    // Tightens the letters by 2.5% of the font size, so the look holds while the headline shrinks:
    // -2.5 px at size 100. It changes where lines wrap, so measuring and drawing both need this
    // font.
    f.setLetterSpacing(QFont::AbsoluteSpacing, size * -0.025);
    return f;
}

struct BoldParts
{
    QFont counterFont = SlideFonts::font(30, false, true);
    QFont handleFont = SlideFonts::font(30, false, true);
    QFont arrowFont = SlideFonts::font(34, false, true);
    qreal counterHeight = 0;
    qreal bottomHeight = 0;
};

// Heights of the rows above and below the text. The bottom row is as high as the taller of handle
// and arrow, and 0 on a last slide without a handle.
BoldParts boldParts(const SlideCanvas &canvas)
{
    BoldParts p;
    p.counterHeight = lineHeight(p.counterFont);
    const bool arrow = canvas.index < canvas.total - 1;
    p.bottomHeight = std::max(canvas.handle.isEmpty() ? 0.0 : lineHeight(p.handleFont),
                              arrow ? lineHeight(p.arrowFont) : 0.0);
    return p;
}

} // namespace

QRectF SlideCanvas::contentArea() const
{
    const QSize size = SlideSets::size(set);
    const BoldMeasures m = boldMeasures(set);
    return QRectF(m.leading, m.top, size.width() - m.leading - m.trailing, size.height() - m.top - m.bottom);
}

int SlideCanvas::headlineSize() const
{
    const BoldMeasures m = boldMeasures(set);
    const QRectF area = contentArea();
    const BoldParts parts = boldParts(*this);
    const int full = index == 0 ? m.firstHeadline : m.headline;
    // The 80 stands for the two spacers of at least 40 that paint() puts above and below the text.
    qreal room = area.height() - parts.counterHeight - parts.bottomHeight - 80;
    // The support text keeps its full size and takes its space first, with a 40 px gap; only the
    // headline gives way.
    if (!slide.support.isEmpty())
        room -= 40 + TextBox(slide.support, SlideFonts::font(m.support), area.width(), 10).height();
    // The headline shrinks, down to half its size, where the space is short.
    for (int size = full; size > full / 2; --size) {
        // Each try lays the headline out again, since a smaller size can also wrap into fewer
        // lines. From 116 the sizes 116 to 59 are tried.
        if (TextBox(slide.headline, headlineFont(size), area.width(), 0).height() <= room)
            return size;
    }
    // Half the full size, 58 for 116, is returned without measuring, so the headline may still be
    // taller than the room.
    return (full + 1) / 2;
}

void SlideCanvas::paint(QPainter &painter) const
{
    const QSize canvas = SlideSets::size(set);
    const QColor ink = white ? Qt::black : Qt::white;
    const QColor ground = white ? Qt::white : Qt::black;
    const BoldMeasures m = boldMeasures(set);
    const QRectF area = contentArea();
    const BoldParts parts = boldParts(*this);
    painter.fillRect(QRectF(QPointF(0, 0), canvas), ground);

    // Both numbers are padded to two digits: index 2 of 7 gives "03 / 07".
    drawLine(painter, parts.counterFont, withAlpha(ink, 0.5),
             QString::asprintf("%02d / %02d", index + 1, total), area.left(), area.top());

    const TextBox headline(slide.headline, headlineFont(headlineSize()), area.width(), 0);
    // Stays null without support text, which leaves out both its gap and its drawing below.
    std::unique_ptr<TextBox> support;
    qreal block = headline.height();
    if (!slide.support.isEmpty()) {
        support = std::make_unique<TextBox>(slide.support, SlideFonts::font(m.support), area.width(), 10);
        block += 40 + support->height();
    }
    // Shares the free height equally above and below the text, which puts the bottom row at the
    // area's lower edge. With an area of 1000, a counter of 35, a block of 600 and a bottom row of
    // 40, each spacer is 162.5. The minimum of 40 keeps the rows apart when the text is too tall,
    // and the bottom row then moves down.
    const qreal spacer =
        std::max<qreal>(40, (area.height() - parts.counterHeight - block - parts.bottomHeight) / 2);
    qreal y = area.top() + parts.counterHeight + spacer;
    painter.setPen(ink);
    headline.draw(painter, QPointF(area.left(), y));
    if (support) {
        // These boxes carry no formats, so the pen set just before draw() decides the colour.
        painter.setPen(withAlpha(ink, 0.68));
        support->draw(painter, QPointF(area.left(), y + headline.height() + 40));
    }
    y += block + spacer;

    if (!handle.isEmpty()) {
        // The last 80 px are kept free for the arrow, even on the last slide, which has none.
        const QString shown =
            QFontMetricsF(parts.handleFont).elidedText(handle, Qt::ElideRight, area.width() - 80);
        drawLine(painter, parts.handleFont, withAlpha(ink, 0.5), shown, area.left(),
                 y + (parts.bottomHeight - lineHeight(parts.handleFont)) / 2);
    }
    // The same condition as in boldParts(), which reserved the arrow's height.
    if (index < total - 1) {
        const QString arrow = QStringLiteral("\u2192");
        const qreal width = QFontMetricsF(parts.arrowFont).horizontalAdvance(arrow);
        drawLine(painter, parts.arrowFont, withAlpha(ink, 0.5), arrow, area.right() - width,
                 y + (parts.bottomHeight - lineHeight(parts.arrowFont)) / 2);
    }
}

void AnySlideCanvas::paint(QPainter &painter) const
{
    // The bold style knows only two grounds: "white" gives black on white, and everything else,
    // "dim" included, gives white on black.
    if (look.style == SlideStyle::bold)
        SlideCanvas{slide, index, total, set, look.ground == QLatin1String("white"), look.handle}.paint(painter);
    else
        TweetCanvas{*this}.paint(painter);
}

// Returns the finished slide as an opaque image of the set's size.
QImage AnySlideCanvas::render() const
{
    QImage image(SlideSets::size(set), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled before anything is drawn.
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    paint(painter);
    // Ends painting before the image is returned, as a painter shouldn't still be active on an
    // image that is handed on.
    painter.end();
    return image;
}
