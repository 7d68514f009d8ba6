/*
 * Reads a calendar event from labelled lines in model text and words an invitation for it. parse()
 * collects the first value of each known label and passes them to time(), minutesOf() and
 * attendeesOf(); only a title and a readable start are required. invite() then builds an
 * EmailDraft from the finished event, taking recipients from emails() and the greeting from
 * names(). Start times are read and shown in the local time zone.
 */
#include "agents/event_draft.h"

#include "library/text_utils.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Spaces, tabs and other space separators; line breaks are not horizontal.
bool isHorizontalSpace(QChar c)
{
    // The separator category also covers the no-break space, which model text may contain.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimHorizontal(const QString &text)
{
    return TextUtils::trimWhere(text, isHorizontalSpace);
}

// A line without bold markers and list markers: the label before the first
// colon, lower-cased, and the value after it. None without a colon.
std::optional<std::pair<QString, QString>> labelled(const QString &line)
{
    QString plain = line;
    plain.remove(QStringLiteral("**"));
    plain = TextUtils::trimSet(plain, QStringLiteral(" -*\u2022\t"));
    // Only the first colon splits, so the one inside a time survives: "- **When:** 2030-05-06
    // 10:00" gives "when" and "2030-05-06 10:00".
    const qsizetype colon = plain.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    return std::make_pair(trimHorizontal(plain.left(colon)).toLower(), trimHorizontal(plain.mid(colon + 1)));
}

const QStringList &eventKeys()
{
    // These must be lower case, because both parse() and withoutEventLines() compare them with
    // lower-cased text.
    static const QStringList keys{QStringLiteral("event"), QStringLiteral("when"), QStringLiteral("length"),
                                  QStringLiteral("with")};
    return keys;
}

// The length in minutes, 30 when the value is missing or holds no number. "1.5 h" gives 90, "45
// min" gives 45, and "10 hours" gives 600, which is cut to 480.
int minutesOf(const std::optional<QString> &value)
{
    if (!value)
        return 30;
    const QString lower = value->toLower();
    static const QRegularExpression number(QStringLiteral("(\\d+(?:\\.\\d+)?)"));
    const QRegularExpressionMatch match = number.match(lower);
    if (!match.hasMatch())
        return 30;
    double amount = match.captured(1).toDouble();
    // A plain number counts as minutes; an "h" makes it hours unless "min" also appears.
    if (lower.contains(QLatin1Char('h')) && !lower.contains(QLatin1String("min")))
        amount *= 60;
    return int(std::clamp(std::trunc(amount), 5.0, 480.0));
}

QStringList attendeesOf(const std::optional<QString> &value)
{
    // Entries that stand for the user alone or for nobody. The whole entry must match in any case,
    // so "Me, Ana" leaves only "Ana".
    static const QStringList nobody{QStringLiteral("me"), QStringLiteral("just me"), QStringLiteral("none"),
                                    QStringLiteral("-"), QStringLiteral("(none)")};
    QStringList entries;
    for (const QString &piece : value.value_or(QString()).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString entry = trimHorizontal(piece);
        if (!entry.isEmpty() && !nobody.contains(entry.toLower()))
            entries << entry;
    }
    return entries;
}

QString shortTime(const QDateTime &moment, const QLocale &locale)
{
    return locale.toString(moment.toLocalTime().time(), QLocale::ShortFormat);
}

} // namespace

std::optional<EventDraft> EventDraft::parse(const QString &text)
{
    QHash<QString, QString> values;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const auto pair = labelled(line);
        // The first line with a label wins, even if its value is empty; later ones with the same
        // label are ignored.
        if (pair && eventKeys().contains(pair->first) && !values.contains(pair->first))
            values.insert(pair->first, pair->second);
    }
    const QString title = values.value(QStringLiteral("event"));
    if (title.isEmpty() || !values.contains(QStringLiteral("when")))
        return std::nullopt;
    const auto start = time(values.value(QStringLiteral("when")));
    if (!start)
        return std::nullopt;
    // Tells a missing label apart from an empty value, since value() alone would give an empty
    // string for both.
    const auto valueOf = [&](const QString &key) -> std::optional<QString> {
        if (!values.contains(key))
            return std::nullopt;
        return values.value(key);
    };
    EventDraft draft;
    draft.title = title;
    draft.start = *start;
    draft.minutes = minutesOf(valueOf(QStringLiteral("length")));
    draft.with = attendeesOf(valueOf(QStringLiteral("with")));
    return draft;
}

QString EventDraft::withoutEventLines(const QString &text)
{
    QStringList kept;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        QString plain = line;
        plain.remove(QStringLiteral("**"));
        const QString lower = plain.trimmed().toLower();
        const bool eventLine = std::any_of(eventKeys().begin(), eventKeys().end(), [&](const QString &key) {
            // The colon is part of the test, so ordinary text such as "With Ana we agreed" stays.
            // Lines that are kept go back unchanged, bold markers included.
            return lower.startsWith(key + QLatin1Char(':'));
        });
        if (!eventLine)
            kept << line;
    }
    return kept.join(QLatin1Char('\n')).trimmed();
}

std::optional<QDateTime> EventDraft::time(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{1,2}):(\\d{2})"));
    // The pattern may stand anywhere in the text, so a weekday before the date does no harm.
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime clock(match.captured(4).toInt(), match.captured(5).toInt());
    // The pattern checks only the number of digits; month 13, 30 February or 25:00 are refused
    // here.
    if (!day.isValid() || !clock.isValid())
        return std::nullopt;
    // The text carries no zone, so it is taken as local time.
    const QDateTime moment(day, clock, Qt::LocalTime);
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

QString EventDraft::id() const
{
    // Made from the title and the start in whole seconds, so a changed length or attendee list
    // keeps the same id, while a moved start gives a new one.
    return title + QLatin1Char('@') + QString::number(start.toMSecsSinceEpoch() / 1000);
}

QStringList EventDraft::emails() const
{
    static const QRegularExpression address(QStringLiteral("[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}"));
    QStringList found;
    for (const QString &entry : with) {
        // Only the first address of an entry is taken, and an entry without one adds nothing. The
        // result can therefore be shorter than the attendee list and does not line up with
        // names().
        const QRegularExpressionMatch match = address.match(entry);
        if (match.hasMatch())
            found << match.captured(0);
    }
    return found;
}

QStringList EventDraft::names() const
{
    static const QRegularExpression bracketed(QStringLiteral("<[^>]*>"));
    QStringList found;
    for (const QString &entry : with) {
        // Works on a copy, because remove() changes the string in place. An address in angle
        // brackets goes first, so a full name followed by one still yields its first word.
        const QString rest = QString(entry).remove(bracketed).trimmed();
        // An entry that is only an address offers no name for the greeting.
        if (rest.isEmpty() || rest.contains(QLatin1Char('@')))
            continue;
        found << rest.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    }
    return found;
}

QString EventDraft::whenText() const
{
    const QLocale locale;
    const QString dot = QStringLiteral(" \u00b7 ");
    return TextUtils::localMonthDay(start.toLocalTime().date(), QLocale::ShortFormat, QLocale::ShortFormat, locale)
           + dot + shortTime(start, locale) + dot + QString::number(minutes) + QStringLiteral(" min");
}

EmailDraft EventDraft::invite() const
{
    const QLocale locale;
    // Attendees without an address are still greeted, though they are not among the recipients.
    // Two names give "Hi Ana and Ben,"; none gives "Hi,".
    const QStringList first = names();
    const QString greeting = first.isEmpty() ? QStringLiteral("Hi,")
                                             : QStringLiteral("Hi ") + first.join(QStringLiteral(" and ")) + QLatin1Char(',');
    const QString body = greeting + QStringLiteral("\n\nDoes ")
                         + TextUtils::localMonthDay(start.toLocalTime().date(), QLocale::LongFormat,
                                                    QLocale::LongFormat, locale)
                         + QStringLiteral(" at ") + shortTime(start, locale)
                         + QStringLiteral(" work for our next call? I've held ") + QString::number(minutes)
                         + QStringLiteral(" minutes for it.\n\n");
    // The values follow the field order of EmailDraft: recipients, subject, body. Without any
    // address the draft still forms, with no recipients.
    return EmailDraft{emails(), title, body};
}
