#include "library/text_utils.h"

#include <QFile>
#include <QLocale>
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

bool writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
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

} // namespace TextUtils
