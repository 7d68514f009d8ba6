/*
 * Writes JSON with a fixed layout and key order, reads it back, and converts dates and numbers to
 * and from their text forms. encode() starts a recursive walk that appends to one byte array, with
 * strings going through appendString() and numbers through formatNumber(). The date functions
 * stand apart from the encoder and share one pair of limits, so formatDate() clamps to the same
 * range that parseDate() accepts.
 */
#include "library/pelko_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

void appendString(QByteArray &out, const QString &text)
{
    out += '"';
    // Escaping works on bytes: those of a multi-byte character are all 0x80 or above, so they
    // match no case below and are copied unchanged.
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        // Plain char may be signed; 0xC3, the first byte of "é", would then be negative and be
        // taken for a control character.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (u < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", u);
                out += buf;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void appendValue(QByteArray &out, const QJsonValue &value, int depth)
{
    // Entries sit one level deeper than the bracket that closes them: at depth 1 they get four
    // spaces and the bracket two. The opening bracket is placed by the caller.
    const QByteArray indent(2 * (depth + 1), ' ');
    const QByteArray closing(2 * depth, ' ');
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        break;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        break;
    case QJsonValue::Double:
        out += PelkoJson::formatNumber(value.toDouble()).toUtf8();
        break;
    case QJsonValue::String:
        appendString(out, value.toString());
        break;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        if (array.isEmpty()) {
            // An empty array still spans three lines: the bracket, an empty line and the indented
            // closing bracket. Empty objects do the same.
            out += "[\n\n" + closing + "]";
            break;
        }
        out += "[\n";
        for (qsizetype i = 0; i < array.size(); ++i) {
            out += indent;
            appendValue(out, array.at(i), depth + 1);
            if (i + 1 < array.size())
                out += ',';
            out += '\n';
        }
        out += closing + "]";
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            out += "{\n\n" + closing + "}";
            break;
        }
        QStringList keys = object.keys();
        // Orders by UTF-8 bytes, which differs from QString's UTF-16 order beyond U+FFFF: U+FF5E
        // comes before U+1F600 here, but after its surrogates in UTF-16.
        std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
            return a.toUtf8() < b.toUtf8();
        });
        out += "{\n";
        for (qsizetype i = 0; i < keys.size(); ++i) {
            out += indent;
            appendString(out, keys.at(i));
            out += " : ";
            appendValue(out, object.value(keys.at(i)), depth + 1);
            if (i + 1 < keys.size())
                out += ',';
            out += '\n';
        }
        out += closing + "}";
        break;
    }
    }
}

// The four-digit years the date form can hold, in UTC.
const QDateTime &firstWritableDate()
{
    static const QDateTime first(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return first;
}

const QDateTime &lastWritableDate()
{
    // Ends on a whole second, as the written form has no fractions. Both limits are themselves
    // allowed.
    static const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC);
    return last;
}

} // namespace

namespace PelkoJson {

QByteArray encode(const QJsonValue &value)
{
    QByteArray out;
    appendValue(out, value, 0);
    return out;
}

std::optional<QJsonValue> parse(const QByteArray &bytes)
{
    QJsonParseError error;
    // QJsonDocument only takes arrays and objects at the top, which is all the
    // library stores.
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull())
        return std::nullopt;
    if (doc.isArray())
        return QJsonValue(doc.array());
    return QJsonValue(doc.object());
}

QString formatDate(const QDateTime &date)
{
    // Clamped so that every date written reads back: the form has room for
    // four-digit years only.
    const QDateTime utc = date.isValid() ? std::clamp(date.toUTC(), firstWritableDate(), lastWritableDate())
                                         : date;
    // Fractions of a second are dropped. An invalid date has no text of its own and gives "Z"
    // alone, which parseDate() rejects by its length.
    return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

std::optional<QDateTime> parseDate(const QString &text)
{
    // Fixed shape "yyyy-MM-ddTHH:mm:ss" then "Z" or "+HH:MM" / "+HHMM"; read by
    // hand because it runs for every date of every capture at load.
    const qsizetype n = text.size();
    // 20 characters with "Z", 24 with "+HHMM", 25 with "+HH:MM". This check also keeps the fixed
    // indexes below within the text.
    if (n != 20 && n != 24 && n != 25)
        return std::nullopt;
    // Takes ASCII digits only and does not check the text's length; callers must stay within it.
    auto digits = [&](qsizetype at, qsizetype count, int &out) {
        out = 0;
        for (qsizetype i = at; i < at + count; ++i) {
            const QChar c = text.at(i);
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            out = out * 10 + (c.unicode() - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, se;
    if (!digits(0, 4, y) || text.at(4) != QLatin1Char('-') || !digits(5, 2, mo) || text.at(7) != QLatin1Char('-')
        || !digits(8, 2, d) || text.at(10) != QLatin1Char('T') || !digits(11, 2, h) || text.at(13) != QLatin1Char(':')
        || !digits(14, 2, mi) || text.at(16) != QLatin1Char(':') || !digits(17, 2, se))
        return std::nullopt;
    int offset = 0;
    const QChar zone = text.at(19);
    if (zone == QLatin1Char('Z')) {
        if (n != 20)
            return std::nullopt;
    } else if (zone == QLatin1Char('+') || zone == QLatin1Char('-')) {
        int oh, om;
        // The length alone tells the two offset forms apart, and with the colon the minutes start
        // one place later.
        const bool colon = n == 25;
        if (n == 20 || !digits(20, 2, oh) || (colon && text.at(22) != QLatin1Char(':'))
            || !digits(colon ? 23 : 22, 2, om))
            return std::nullopt;
        // "+02:30" gives 9000 seconds. It is subtracted below, so 12:00:00+02:30 becomes 09:30:00
        // UTC.
        offset = (oh * 3600 + om * 60) * (zone == QLatin1Char('-') ? -1 : 1);
    } else {
        return std::nullopt;
    }
    const QDate day(y, mo, d);
    const QTime time(h, mi, se);
    // The digits alone allow month 13 or 30 February; such values are turned down here.
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    // For example, 0001-01-01T00:00:00+01:00 falls an hour before the first writable date and is
    // rejected.
    const QDateTime result = QDateTime(day, time, Qt::UTC).addSecs(-offset);
    // An offset can push the moment past what formatDate can write again.
    if (result < firstWritableDate() || result > lastWritableDate())
        return std::nullopt;
    return result;
}

QString formatNumber(double value)
{
    // JSON has no form for infinity or NaN, so they are written as 0.
    if (!std::isfinite(value))
        return QStringLiteral("0");
    char buf[64];
    // Gives the shortest digits that read back as the same double, whatever the locale: 0.1 stays
    // "0.1" and 3.0 becomes "3". The 64 bytes are ample for that form.
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    QString text = QString::fromLatin1(buf, res.ptr - buf);
    if (text == QStringLiteral("-0"))
        text = QStringLiteral("-0");
    return text;
}

} // namespace PelkoJson
