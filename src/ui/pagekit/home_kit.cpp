/*
 * Supplies colours by tone or name, picks the label or font size that fits a width, sorts captures
 * into local days and draws a dotted ground. All but the last are lookups and measurements that
 * keep no state between calls; HomeKitQml passes QML's calls on to them, building fonts from the
 * application font. The backdrop item does keep state: a new size or pixel ratio requests an
 * update, and updatePaintNode then redraws the sheet texture only for a new ratio and lays image
 * nodes over the item.
 */
#include "ui/pagekit/home_kit.h"

#include "library/text_utils.h"
#include "ui/kit/theme.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }
} // namespace

QColor HomeTone::warnSolid() { return rgb(0.85, 0.51, 0.17); }
QColor HomeTone::ok() { return rgb(0.12, 0.54, 0.23); }

// Depends on the characters alone, so a name keeps its colours from run to run. "A" is 65 and 65 %
// 5 = 0 takes the first pair, while "a" is 97 and takes the third. An empty name sums to 0 and
// takes the first.
HomeTone::Pair HomeTone::avatar(const QString &name)
{
    static const Pair palette[5] = {
        {rgb(0.925, 0.922, 0.965), rgb(0.42, 0.37, 0.76)}, {rgb(0.898, 0.953, 0.925), rgb(0.18, 0.54, 0.36)},
        {rgb(0.992, 0.933, 0.886), rgb(0.69, 0.39, 0.08)}, {rgb(0.902, 0.941, 0.98), rgb(0.18, 0.44, 0.69)},
        {rgb(0.973, 0.91, 0.937), rgb(0.69, 0.27, 0.43)}};
    qint64 sum = 0;
    // UCS-4 joins surrogate pairs, so a character beyond 16 bits is added once with its full
    // value.
    for (const char32_t scalar : name.toUcs4())
        sum += scalar;
    return palette[sum % 5];
}

namespace HomeKit {

QColor tagInk(TagTone tone)
{
    // QML passes tones as plain ints, so a value outside the enum can arrive; it leaves the switch
    // and gets the dim ink.
    switch (tone) {
    case TagTone::ok: return HomeTone::ok();
    case TagTone::warn: return HomeTone::warn();
    case TagTone::plain:
    case TagTone::live: break;
    }
    return Theme::inkDim();
}

QColor tagFill(TagTone tone)
{
    switch (tone) {
    case TagTone::ok: return QColor::fromRgbF(0.19f, 0.82f, 0.35f, 0.12f);
    case TagTone::warn: {
        QColor color = HomeTone::warnSolid();
        color.setAlphaF(0.13f);
        return color;
    }
    case TagTone::plain:
    case TagTone::live: break;
    }
    return HomeTone::fill();
}

double buttonFill(ButtonKind kind, bool hovered, bool pressed)
{
    // Rows follow the order of ButtonKind and columns are resting, hovered, pressed: a quiet
    // button both hovered and pressed gives 0.12. The kind is used as an index directly, so
    // reordering the enum means reordering the rows.
    static const double table[3][3] = {{1.0, 0.86, 0.75}, {0.045, 0.08, 0.12}, {0.0, 0.045, 0.08}};
    return table[int(kind)][pressed ? 2 : hovered ? 1 : 0];
}

QColor buttonInk(ButtonKind kind) { return kind == ButtonKind::black ? QColor(Qt::white) : Theme::ink(); }

} // namespace HomeKit

QList<DayGroups::Day> HomeDay::groupPlaces(const QList<CaptureRecord> &records)
{
    QList<QDate> starts;
    starts.reserve(records.size());
    // The local date decides the day, so a capture begun at 23:30 local time stays on that day
    // even where UTC is already on the next.
    for (const CaptureRecord &record : records)
        starts.append(record.meta.startedAt.toLocalTime().date());
    QList<DayGroups::Day> days = DayGroups::byDay(starts);
    // byDay makes one group per day, so no two groups compare equal and an unstable sort is
    // enough.
    std::sort(days.begin(), days.end(), [](const DayGroups::Day &a, const DayGroups::Day &b) { return a.day > b.day; });
    // Sorts the indexes, not the records, so they still point into the caller's list. Starts of
    // 9:00, 11:00 and 9:00 on one day give places 1, 0, 2.
    for (DayGroups::Day &day : days)
        std::stable_sort(day.places.begin(), day.places.end(), [&records](qsizetype a, qsizetype b) {
            return records.at(a).meta.startedAt > records.at(b).meta.startedAt;
        });
    return days;
}

// Copies the records in the order groupPlaces settled, so the two functions agree on days and on
// order.
QList<HomeDay> HomeDay::group(const QList<CaptureRecord> &records)
{
    QList<HomeDay> days;
    for (const DayGroups::Day &places : groupPlaces(records)) {
        HomeDay day{places.day, {}};
        day.records.reserve(places.places.size());
        for (const qsizetype i : places.places)
            day.records.append(records.at(i));
        days.append(std::move(day));
    }
    return days;
}

QString HomeDay::title(const QDate &day, const QDate &today, const QLocale &locale)
{
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    // The nearer days are already handled above. With today 10 March, 4 March is 6 days back and
    // gets its weekday name; 3 March is 7 back and falls through to a date, so a past weekday name
    // is never ambiguous.
    if (day.daysTo(today) <= 6)
        return locale.dayName(day.dayOfWeek(), QLocale::LongFormat);
    if (day.year() == today.year())
        return TextUtils::localMonthDay(day, QLocale::ShortFormat, QLocale::ShortFormat, locale);
    // Noon exists on every date, while midnight can be skipped where daylight saving starts at
    // that hour.
    return TextUtils::localDay(QDateTime(day, QTime(12, 0)), true, locale);
}

QString HomeKit::fittingLabel(const QStringList &labels, double room, const QFont &font)
{
    const QFontMetricsF metrics(font);
    // The first fit wins, not the widest, so the order of the list is the order of preference.
    for (const QString &label : labels)
        if (metrics.horizontalAdvance(label) <= room)
            return label;
    return labels.isEmpty() ? QString() : labels.last();
}

int HomeKit::fittingPixelSize(const QString &text, double room, const QFont &font, int smallest)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = text.split(blanks, Qt::SkipEmptyParts);
    QFont sized = font;
    // Words are measured one by one because the text may wrap between them. From 16 with a
    // smallest of 11 it tries 16 down to 12, then returns 11 unmeasured. The font must carry a
    // pixel size: one set in points reports -1, which gives smallest straight away.
    for (int size = font.pixelSize(); size > smallest; --size) {
        sized.setPixelSize(size);
        const QFontMetricsF metrics(sized);
        if (std::all_of(words.begin(), words.end(),
                        [&](const QString &word) { return metrics.horizontalAdvance(word) <= room; }))
            return size;
    }
    return smallest;
}

namespace {
QFont appFont(int pixelSize, bool medium)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(medium ? QFont::Medium : QFont::Normal);
    return font;
}
} // namespace

QString HomeKitQml::fittingLabel(const QStringList &labels, double room, int pixelSize, bool medium) const
{
    return HomeKit::fittingLabel(labels, room, appFont(pixelSize, medium));
}

int HomeKitQml::fittingPixelSize(const QString &text, double room, int pixelSize, bool medium, int smallest) const
{
    return HomeKit::fittingPixelSize(text, room, appFont(pixelSize, medium), smallest);
}

HomeKitQml &HomeKitQml::shared()
{
    static HomeKitQml kit;
    return kit;
}

QColor HomeKitQml::avatarBackground(const QString &name) const { return HomeTone::avatar(name).background; }
QColor HomeKitQml::avatarInk(const QString &name) const { return HomeTone::avatar(name).ink; }

QString HomeKitQml::letter(const QString &name) const
{
    return name.isEmpty() ? QStringLiteral("?") : TextUtils::leftGraphemes(name, 1).toUpper();
}

QList<QPointF> HomeKit::backdropDots(const QSizeF &size)
{
    QList<QPointF> dots;
    // Both bounds are inclusive: a size of 35 by 20 gives x = 7, 21, 35 and y = 7, so three dots.
    for (double y = backdropStep / 2; y <= size.height(); y += backdropStep)
        for (double x = backdropStep / 2; x <= size.width(); x += backdropStep)
            dots.append(QPointF(x, y));
    return dots;
}

namespace {

// The backdrop's node: the sheet's texture, and a piece of the sheet per
// child (an image node drawing part of it).
class DotSheetNode : public QSGNode
{
public:
    // Owned here once and borrowed by every piece through a bare pointer.
    std::unique_ptr<QSGTexture> texture;
    qreal ratio = 0;
};

} // namespace

CalendarDotBackdrop::CalendarDotBackdrop(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without this flag the scene graph does not call updatePaintNode.
    setFlag(ItemHasContents);
}

QImage CalendarDotBackdrop::sheet(qreal ratio)
{
    const int side = qMax(1, qRound(sheetSide * ratio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QColor ink = Theme::ink();
    ink.setAlphaF(0.12f);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scales by the rounded side, not by the ratio, so the sheet fills the image exactly: at 1.3
    // the side is 291.2, rounded to 291, and the scale is 291 / 224.
    painter.scale(side / sheetSide, side / sheetSide);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    // The sheet is a whole number of steps wide, so its dots run from 7 to 217 and the next
    // sheet's first dot, at 224 + 7, is again 14 further on. A side that broke this would show
    // seams.
    for (const QPointF &dot : HomeKit::backdropDots(QSizeF(sheetSide, sheetSide)))
        painter.drawEllipse(QRectF(dot, QSizeF(HomeKit::backdropDot, HomeKit::backdropDot)));
    return image;
}

void CalendarDotBackdrop::geometryChange(const QRectF &now, const QRectF &before)
{
    QQuickItem::geometryChange(now, before);
    // A mere move leaves the node's content as it is, so only a new size asks for an update.
    if (now.size() != before.size())
        update();
}

void CalendarDotBackdrop::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged)
        update();
}

QSGNode *CalendarDotBackdrop::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<DotSheetNode *>(old);
    if (width() <= 0 || height() <= 0 || !window()) {
        // The old node belongs to this method: it must be deleted before null is returned, which
        // tells the scene graph there is none.
        delete node;
        return nullptr;
    }
    if (!node)
        node = new DotSheetNode;
    const qreal ratio = window()->effectiveDevicePixelRatio();
    if (!node->texture || node->ratio != ratio) {
        // Frees the old texture, so the pieces kept from the last update are pointed at the new
        // one right below, before anything draws them.
        node->texture.reset(window()->createTextureFromImage(sheet(ratio)));
        node->ratio = ratio;
        for (QSGNode *piece = node->firstChild(); piece; piece = piece->nextSibling())
            static_cast<QSGImageNode *>(piece)->setTexture(node->texture.get());
    }
    // The pieces row by row, those on the far edges cut to the item.
    const int across = int(std::ceil(width() / sheetSide));
    // An item of 500 by 300 needs 3 pieces across and 2 down, six in all.
    const int pieces = across * int(std::ceil(height() / sheetSide));
    while (node->childCount() > pieces) {
        QSGNode *last = node->lastChild();
        // Removing a child only detaches it, so it is deleted separately.
        node->removeChildNode(last);
        delete last;
    }
    while (node->childCount() < pieces) {
        QSGImageNode *piece = window()->createImageNode();
        // The texture is shared; a piece that owned it would delete it under the others.
        piece->setOwnsTexture(false);
        piece->setTexture(node->texture.get());
        node->appendChildNode(piece);
    }
    int at = 0;
    // Every piece is placed again, since a new width changes which row an index falls in. With 3
    // across, piece 5 sits at x = 448, y = 224, and in an item 500 wide it is cut to 52.
    for (QSGNode *child = node->firstChild(); child; child = child->nextSibling(), ++at) {
        const double x = (at % across) * sheetSide;
        const double y = (at / across) * sheetSide;
        const QRectF place(x, y, std::min(sheetSide, width() - x), std::min(sheetSide, height() - y));
        auto *piece = static_cast<QSGImageNode *>(child);
        piece->setRect(place);
        // The source is in texture pixels, hence the ratio. It is cut together with the target so
        // that edge dots are cropped, not squeezed.
        piece->setSourceRect(QRectF(0, 0, place.width() * ratio, place.height() * ratio));
    }
    return node;
}
