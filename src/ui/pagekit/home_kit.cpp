#include "ui/pagekit/home_kit.h"

#include "library/text_utils.h"
#include "ui/kit/theme.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>

namespace {
QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }
} // namespace

QColor HomeTone::warnSolid() { return rgb(0.85, 0.51, 0.17); }
QColor HomeTone::ok() { return rgb(0.12, 0.54, 0.23); }

HomeTone::Pair HomeTone::avatar(const QString &name)
{
    static const Pair palette[5] = {
        {rgb(0.925, 0.922, 0.965), rgb(0.42, 0.37, 0.76)}, {rgb(0.898, 0.953, 0.925), rgb(0.18, 0.54, 0.36)},
        {rgb(0.992, 0.933, 0.886), rgb(0.69, 0.39, 0.08)}, {rgb(0.902, 0.941, 0.98), rgb(0.18, 0.44, 0.69)},
        {rgb(0.973, 0.91, 0.937), rgb(0.69, 0.27, 0.43)}};
    qint64 sum = 0;
    for (const char32_t scalar : name.toUcs4())
        sum += scalar;
    return palette[sum % 5];
}

namespace HomeKit {

QColor tagInk(TagTone tone)
{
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
    static const double table[3][3] = {{1.0, 0.86, 0.75}, {0.045, 0.08, 0.12}, {0.0, 0.045, 0.08}};
    return table[int(kind)][pressed ? 2 : hovered ? 1 : 0];
}

QColor buttonInk(ButtonKind kind) { return kind == ButtonKind::black ? QColor(Qt::white) : Theme::ink(); }

} // namespace HomeKit

QList<DayGroups::Day> HomeDay::groupPlaces(const QList<CaptureRecord> &records)
{
    QList<QDate> starts;
    starts.reserve(records.size());
    for (const CaptureRecord &record : records)
        starts.append(record.meta.startedAt.toLocalTime().date());
    QList<DayGroups::Day> days = DayGroups::byDay(starts);
    std::sort(days.begin(), days.end(), [](const DayGroups::Day &a, const DayGroups::Day &b) { return a.day > b.day; });
    for (DayGroups::Day &day : days)
        std::stable_sort(day.places.begin(), day.places.end(), [&records](qsizetype a, qsizetype b) {
            return records.at(a).meta.startedAt > records.at(b).meta.startedAt;
        });
    return days;
}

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
    if (day.daysTo(today) <= 6)
        return locale.dayName(day.dayOfWeek(), QLocale::LongFormat);
    if (day.year() == today.year())
        return TextUtils::localMonthDay(day, QLocale::ShortFormat, QLocale::ShortFormat, locale);
    return TextUtils::localDay(QDateTime(day, QTime(12, 0)), true, locale);
}

QString HomeKit::fittingLabel(const QStringList &labels, double room, const QFont &font)
{
    const QFontMetricsF metrics(font);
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
    for (double y = backdropStep / 2; y <= size.height(); y += backdropStep)
        for (double x = backdropStep / 2; x <= size.width(); x += backdropStep)
            dots.append(QPointF(x, y));
    return dots;
}

CalendarDotBackdrop::CalendarDotBackdrop(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setOpaquePainting(false);
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void CalendarDotBackdrop::paint(QPainter *painter)
{
    // The grid of HomeKit::backdropDots is one tile filled over the item: a
    // path of every dot took tens of milliseconds to fill on a large card.
    constexpr double step = HomeKit::backdropStep;
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const int side = qMax(1, qRound(step * ratio));
    QColor ink = Theme::ink();
    ink.setAlphaF(0.12f);
    QImage tile(side, side, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    {
        QPainter dot(&tile);
        dot.setRenderHint(QPainter::Antialiasing);
        dot.scale(side / step, side / step);
        dot.setPen(Qt::NoPen);
        dot.setBrush(ink);
        dot.drawEllipse(QRectF(QPointF(step / 2, step / 2), QSizeF(HomeKit::backdropDot, HomeKit::backdropDot)));
    }
    QBrush brush(tile);
    brush.setTransform(QTransform::fromScale(step / side, step / side));
    painter->fillRect(QRectF(QPointF(0, 0), size()), brush);
}
