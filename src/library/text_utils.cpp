#include "library/text_utils.h"

#include <algorithm>

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

namespace TextUtils {

QString slugified(const QString &text)
{
    const QString lower = text.toLower();
    QString replaced;
    replaced.reserve(lower.size());
    for (const char32_t cp : lower.toUcs4()) {
        const bool alnum = QChar::isLetterOrNumber(cp) || QChar::isMark(cp);
        if (alnum)
            replaced += QString::fromUcs4(&cp, 1);
        else
            replaced += QLatin1Char('-');
    }
    return replaced.split(QLatin1Char('-'), Qt::SkipEmptyParts).join(QLatin1Char('-'));
}

QString folderStamp(const QDateTime &date)
{
    return QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyy-MM-dd-HHmm"));
}

QString dayStamp(const QDate &day)
{
    return QLocale::c().toString(day, QStringLiteral("yyyy-MM-dd"));
}

QDate parseDay(const QString &text)
{
    if (text.size() != 10)
        return {};
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    const auto fail = [&] {
        if (error)
            *error = file.errorString();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return fail();
    }
    if (!file.commit())
        return fail();
    return true;
}

std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<QString> readUtf8(const QString &path)
{
    const auto bytes = readFile(path);
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool codePointLess(const QString &a, const QString &b)
{
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

QString localDate(const QDateTime &date, bool abbreviated, const QLocale &locale)
{
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    if (abbreviated) {
        // The long form without the weekday and with the short month name.
        static const QRegularExpression weekday(QStringLiteral("d{4}[^dMyY']*"));
        dateFormat.remove(weekday);
        dateFormat.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    }
    return locale.toString(date.toLocalTime().date(), dateFormat.trimmed());
}

QString localDateTime(const QDateTime &date, bool abbreviated, const QLocale &locale)
{
    const QString day = localDate(date, abbreviated, locale);
    const QString time = locale.toString(date.toLocalTime().time(), QLocale::ShortFormat);
    const QString joiner = locale.language() == QLocale::English ? QStringLiteral(" at ") : QStringLiteral(" ");
    return day + joiner + time;
}

} // namespace TextUtils
