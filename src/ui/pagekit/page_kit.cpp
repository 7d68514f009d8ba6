/*
 * Works out colours and short texts from the arguments alone: names become tints, letters and
 * initials, enum values become fills and inks, and a stored day becomes a short localised date.
 * PageKitQml exposes the PeopleKit and PagePieces functions to QML and casts its plain ints to
 * their enums. The ProjectDot functions are not reached through it.
 */
#include "ui/pagekit/page_kit.h"

#include "library/text_utils.h"
#include "ui/kit/theme.h"

#include <QRegularExpression>

namespace {
QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }
QColor black(double opacity) { return QColor::fromRgbF(0, 0, 0, float(opacity)); }
} // namespace

namespace PeopleKit {

QColor fill() { return black(0.045); }
QColor fillHover() { return black(0.08); }
QColor ink4() { return rgb(0.79, 0.80, 0.81); }

Tint tint(const QString &name)
{
    static const Tint tints[5] = {{rgb(0.925, 0.922, 0.965), rgb(0.416, 0.373, 0.757)},
                                  {rgb(0.898, 0.953, 0.925), rgb(0.184, 0.541, 0.357)},
                                  {rgb(0.992, 0.933, 0.886), rgb(0.690, 0.392, 0.078)},
                                  {rgb(0.890, 0.933, 0.984), rgb(0.184, 0.435, 0.749)},
                                  {rgb(0.984, 0.906, 0.933), rgb(0.722, 0.275, 0.431)}};
    qint64 sum = 0;
    // Lower-casing first gives "Ann" and "ann" the same tint, unlike HomeTone::avatar, which adds
    // up the name as written.
    for (const char32_t scalar : name.toLower().toUcs4())
        sum += scalar;
    return tints[sum % 5];
}

QString letter(const QString &name)
{
    const QString trimmed = TextUtils::trimSpacesAndTabs(name);
    return trimmed.isEmpty() ? QStringLiteral("?") : TextUtils::leftGraphemes(trimmed, 1).toUpper();
}

QColor pillBackground(PillKind kind, bool pressed)
{
    // A kind outside the enum, possible through the int cast for QML, leaves the switch and gives
    // an invalid colour.
    switch (kind) {
    case PillKind::quiet: return pressed ? fillHover() : fill();
    case PillKind::outline: return pressed ? fill() : QColor(Qt::transparent);
    case PillKind::black: return pressed ? rgb(0.13, 0.13, 0.13) : QColor(Qt::black);
    }
    return {};
}

QColor tagInk(TagTone tone)
{
    switch (tone) {
    case TagTone::ok: return rgb(0.12, 0.54, 0.23);
    case TagTone::warn: return rgb(0.69, 0.39, 0.08);
    case TagTone::plain: break;
    }
    return Theme::inkDim();
}

QColor tagFill(TagTone tone)
{
    switch (tone) {
    case TagTone::ok: return QColor::fromRgbF(0.19f, 0.82f, 0.35f, 0.12f);
    case TagTone::warn: return QColor::fromRgbF(0.85f, 0.51f, 0.17f, 0.13f);
    case TagTone::plain: break;
    }
    return fill();
}

} // namespace PeopleKit

namespace PagePieces {

QString initials(const QString &name)
{
    QString out;
    int words = 0;
    // Runs of spaces yield no empty words, and the loop stops after two: "Ann Mary Lee" gives
    // "AM".
    for (const QString &word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        out += TextUtils::leftGraphemes(word, 1);
        if (++words == 2)
            break;
    }
    return out.isEmpty() ? QStringLiteral("?") : out.toUpper();
}

QString shortDate(const QString &day, const QLocale &locale)
{
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid() || day.size() != 10)
        return day;
    // The locale's long date without its weekday and year, the month abbreviated.
    static const QRegularExpression weekday(QStringLiteral("d{4}[^dMyY']*"));
    // Also takes the separators before the year and what is attached after it, so "yyyy年M月d日"
    // keeps "M月d日".
    static const QRegularExpression year(QStringLiteral("[,\\s]*y+[^\\sdM]*"));
    static const QRegularExpression months(QStringLiteral("M{3,4}"));
    // Editing the locale's own pattern keeps its order of day and month. "dddd, MMMM d, yyyy"
    // loses its weekday to become "MMMM d, yyyy", then its year to become "MMMM d", and ends as
    // "MMM d". The final trim removes spaces left at either end.
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(weekday);
    format.remove(year);
    format.replace(months, QStringLiteral("MMM"));
    return locale.toString(date, format.trimmed());
}

} // namespace PagePieces

PageKitQml &PageKitQml::shared()
{
    static PageKitQml kit;
    return kit;
}

QString ProjectDot::initial(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // One user-perceived character: a surrogate pair stays whole.
    const qsizetype length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length).toUpper();
}

QColor ProjectDot::color(int index)
{
    static const QList<QColor> palette = {
        QColor::fromRgbF(0, 0, 0),          QColor::fromRgbF(0.37f, 0.42f, 0.82f), QColor::fromRgbF(0.85f, 0.51f, 0.17f),
        QColor::fromRgbF(0.19f, 0.54f, 0.36f), QColor::fromRgbF(0.75f, 0.30f, 0.42f), QColor::fromRgbF(0.35f, 0.64f, 0.75f),
    };
    // A remainder in C++ takes the sign of the dividend, so 6 is added before the second one: -1
    // gives 5, the last colour, and 7 gives 1.
    return palette[((index % 6) + 6) % 6];
}
