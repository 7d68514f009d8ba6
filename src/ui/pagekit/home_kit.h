#pragma once
#include "library/capture_record.h"
#include "ui/pagekit/day_groups.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointF>
#include <QQuickItem>
#include <QSizeF>
#include <QString>

// The Today kit's colours beyond the two the hand-off page shares (theme.h).
namespace HomeTone {
QColor warnSolid();  // the tint behind warning tags, solid warning marks
QColor ok();         // the text of ok tags

struct Pair
{
    QColor background;
    QColor ink;
};
// The letter tile colours of a name: the sum of its Unicode scalar values,
// taken as written (no case folding, no trimming), modulo 5.
Pair avatar(const QString &name);
} // namespace HomeTone

// The small visual kit of the Library window's pages (tags, capsule buttons,
// day headings): its colour and text rules, kept apart from QML so they can
// be tested without a window. The QML pieces read them through "HomeKit".
namespace HomeKit {

enum class TagTone { plain, ok, warn, live };
QColor tagInk(TagTone tone);
QColor tagFill(TagTone tone);

enum class ButtonKind { black, quiet, outline };
// Opacity of the black capsule behind a button; pressed wins over hovered.
double buttonFill(ButtonKind kind, bool hovered, bool pressed);
QColor buttonInk(ButtonKind kind);

// The top-left corners of the calendar card's ground dots: every 14 points
// from 7 on, while the position is at most the width (height), so a dot may
// start on the far edge.
QList<QPointF> backdropDots(const QSizeF &size);
constexpr double backdropDot = 1.5;
constexpr double backdropStep = 14;  // between dots; the first sits half a step in

// Fitting short texts into a narrow column (the calendar card's day column),
// in `font` at its pixel size unless told otherwise.
// The first of `labels` that fits `room` on one line, else the last one.
QString fittingLabel(const QStringList &labels, double room, const QFont &font);
// The largest pixel size from `font`'s down to `smallest` at which every word
// of `text` fits `room`, so that it wraps between words only; `smallest` when
// even that is too wide.
int fittingPixelSize(const QString &text, double room, const QFont &font, int smallest);

} // namespace HomeKit

// The captures of one calendar day.
struct HomeDay
{
    QDate day;
    QList<CaptureRecord> records;  // newest first
    bool operator==(const HomeDay &) const = default;

    // One day per local calendar day that holds a capture's start, newest day
    // first, each day's records newest first (equal starts keep their order).
    static QList<HomeDay> group(const QList<CaptureRecord> &records);
    // The same days, each with the places of its records in `records`.
    static QList<DayGroups::Day> groupPlaces(const QList<CaptureRecord> &records);
    // "Today", "Yesterday", the weekday name up to 6 days back (or ahead), then
    // "Mon, Mar 2" within this year and "Mar 2, 2025" before it.
    static QString title(const QDate &day, const QDate &today, const QLocale &locale = QLocale());
};

// The dotted ground behind the calendar card ("CalendarDotBackdrop"): the
// dots of HomeKit::backdropDots in the ink at 12 %. The dots are drawn once
// per window into a sheet of 16 by 16 steps, and the item is covered with
// pieces of that sheet: as the card grows with its rows only the pieces'
// places change, and nothing is drawn again.
class CalendarDotBackdrop : public QQuickItem
{
    Q_OBJECT
public:
    explicit CalendarDotBackdrop(QQuickItem *parent = nullptr);
    // The sheet's side, in points.
    static constexpr double sheetSide = 16 * HomeKit::backdropStep;

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &now, const QRectF &before) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    // The sheet at `ratio` device pixels a point.
    static QImage sheet(qreal ratio);
};

// The kit for QML, as the "HomeKit" singleton of "Pelko".
class HomeKitQml : public QObject
{
    Q_OBJECT
public:
    static HomeKitQml &shared();

    Q_INVOKABLE QColor tagInk(int tone) const { return HomeKit::tagInk(HomeKit::TagTone(tone)); }
    Q_INVOKABLE QColor tagFill(int tone) const { return HomeKit::tagFill(HomeKit::TagTone(tone)); }
    Q_INVOKABLE double buttonFill(int kind, bool hovered, bool pressed) const
    {
        return HomeKit::buttonFill(HomeKit::ButtonKind(kind), hovered, pressed);
    }
    Q_INVOKABLE QColor buttonInk(int kind) const { return HomeKit::buttonInk(HomeKit::ButtonKind(kind)); }
    Q_INVOKABLE QColor avatarBackground(const QString &name) const;
    Q_INVOKABLE QColor avatarInk(const QString &name) const;
    // The fitting rules above, in the app's font at `pixelSize` (medium weight
    // when `medium`).
    Q_INVOKABLE QString fittingLabel(const QStringList &labels, double room, int pixelSize, bool medium) const;
    Q_INVOKABLE int fittingPixelSize(const QString &text, double room, int pixelSize, bool medium, int smallest) const;
    // The letter of a letter tile: the first character upper-cased, "?" for none.
    Q_INVOKABLE QString letter(const QString &name) const;

private:
    HomeKitQml() = default;
};
