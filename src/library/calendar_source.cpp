/*
 * Works out a participant's plain address and the folder of the calendar files.
 */
#include "library/calendar_source.h"

#include <QByteArray>
#include <QDir>
#include <QStringDecoder>

QString CalendarParticipant::email() const
{
    QString address = url;
    if (address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        address = address.mid(7);
    const QByteArray decoded = QByteArray::fromPercentEncoding(address.toUtf8());
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(decoded);
    // Bytes that are not UTF-8, as from "%FF", give back the address with its percent-encoding
    // still in place.
    return utf8.hasError() ? address : text;
}

QString calendarFilesRoot()
{
    const QString env = qEnvironmentVariable("PELKO_CALENDARS");
    if (!env.isEmpty())
        return env;
    return QDir::homePath() + QStringLiteral("/.calendars");
}
