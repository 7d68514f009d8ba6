/*
 * Turns capture times into short text for lists and pages. The month and weekday forms go through
 * one ICU formatter cache, while the time of day comes from Qt's own locale. A row's detail
 * combines these: it picks the wording by local calendar day and adds a length for kinds that
 * last.
 */
#include "ui/capture/capture_dates.h"

#include <QHash>
#include <QTimeZone>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>

namespace {

const QString separator = QStringLiteral(" \u00b7 ");

// The date in the locale's best pattern for an ICU skeleton, in the
// process's time zone. Finding the pattern is slow (a list of fifty dates
// took a frame and more), so each thread keeps the formatter of every
// locale, skeleton and zone it used.
QString formatSkeleton(const QDateTime &at, const char *skeleton, const QLocale &locale)
{
    // The zone is read on each call and is part of the key, so a change of system time zone leads
    // to a new formatter instead of a stale one.
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    const QByteArray localeName = locale.name().toUtf8();
    const QByteArray key = localeName + '|' + skeleton + '|' + zone;
    // An ICU formatter changes its own state while formatting, so threads must not share one
    // without a lock. One table per thread avoids that.
    thread_local QHash<QByteArray, std::shared_ptr<icu::SimpleDateFormat>> formats;
    std::shared_ptr<icu::SimpleDateFormat> format = formats.value(key);
    if (!format) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale icuLocale(localeName.constData());
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(icuLocale, status));
        // Both failure exits return before the insert, so a failed formatter is never cached and
        // the next call tries again.
        if (U_FAILURE(status))
            return QLocale(locale).toString(at.toLocalTime(), QStringLiteral("MMM d"));
        const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
        auto made = std::make_shared<icu::SimpleDateFormat>(pattern, icuLocale, status);
        if (U_FAILURE(status))
            return QLocale(locale).toString(at.toLocalTime(), QStringLiteral("MMM d"));
        // The formatter takes ownership of the zone object, so nothing here deletes it.
        made->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.constData())));
        format = std::move(made);
        formats.insert(key, format);
    }
    icu::UnicodeString out;
    format->format(UDate(at.toMSecsSinceEpoch()), out);
    std::string utf8;
    out.toUTF8String(utf8);
    return QString::fromStdString(utf8);
}

} // namespace

QString CaptureDates::monthDay(const QDateTime &at, const QLocale &locale)
{
    return formatSkeleton(at, "MMMd", locale);
}

QString CaptureDates::monthDayTime(const QDateTime &at, const QLocale &locale)
{
    // The "j" asks ICU for the hour in the locale's preferred cycle, so one skeleton serves
    // 12-hour and 24-hour locales.
    return formatSkeleton(at, "MMMdjmm", locale);
}

QString CaptureDates::weekdayMonthDayTime(const QDateTime &at, const QLocale &locale)
{
    return formatSkeleton(at, "EEEMMMdjmm", locale);
}

QString CaptureDates::shortTime(const QDateTime &at, const QLocale &locale)
{
    return locale.toString(at.toLocalTime().time(), QLocale::ShortFormat);
}

qint64 CaptureDates::minutes(const QDateTime &start, const QDateTime &end)
{
    const double seconds = double(start.msecsTo(end)) / 1000.0;
    const auto rounded = qint64(std::round(seconds / 60.0));  // halves away from zero
    // 90 seconds is 1.5 and gives 2. 20 seconds rounds to 0 and is raised to 1, as is an end
    // before the start.
    return std::max<qint64>(1, rounded);
}

QString CaptureRow::detail(const CaptureRecord &record, const QDateTime &now)
{
    const QDate day = record.meta.startedAt.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    QString text;
    // Calendar days are compared, not elapsed hours: a capture from 23:50 seen at 00:10 already
    // reads "Yesterday".
    if (day == today)
        text = CaptureDates::shortTime(record.meta.startedAt);
    else if (day == today.addDays(-1))
        text = QStringLiteral("Yesterday");
    else
        text = CaptureDates::monthDay(record.meta.startedAt);
    const CaptureKind kind = record.meta.kind;
    if (record.meta.endedAt && kind != CaptureKind::screenshot && kind != CaptureKind::prep && kind != CaptureKind::session)
        text += separator + QString::number(CaptureDates::minutes(record.meta.startedAt, *record.meta.endedAt))
                + QLatin1Char('m');
    return text;
}
