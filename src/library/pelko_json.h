#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

// The library's JSON form: pretty-printed with two-space indentation, one member
// per line, " : " between key and value, keys sorted, "/" written as "\/",
// dates as ISO-8601 internet date-times in UTC with whole seconds.
namespace PelkoJson {

QByteArray encode(const QJsonValue &value);

// Parses a whole document; nullopt when the bytes are not valid JSON.
std::optional<QJsonValue> parse(const QByteArray &bytes);

// "2025-03-04T09:15:02Z": UTC, fractional seconds dropped; a date outside the
// years 0001 to 9999 is written as the nearest one inside.
QString formatDate(const QDateTime &date);

// Accepts only the internet date-time shape with whole seconds and "Z" or a
// numeric offset; anything else (fractions included) is nullopt, and so is a
// moment that lies outside the years 0001 to 9999 in UTC.
std::optional<QDateTime> parseDate(const QString &text);

// Shortest text that reads back as the same double ("10", "12.5", "0.1").
QString formatNumber(double value);

} // namespace PelkoJson
