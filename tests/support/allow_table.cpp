/*
 * Compares the places an audit found with the table of allowed ones and builds one failure message
 * from the differences, empty when both agree. Plain keys are wrapped and take the same path.
 */
#include "allow_table.h"

#include <QSet>

namespace SourceFiles {

QString tableMismatch(const QList<Found> &found, const QStringList &listed, const QString &unlisted)
{
    const QSet<QString> inTable(listed.cbegin(), listed.cend());
    QSet<QString> seen;
    QStringList outside;
    for (const Found &place : found) {
        seen.insert(place.key);
        if (!inTable.contains(place.key))
            outside << (place.told.isEmpty() ? place.key : place.told);
    }
    QStringList gone;
    for (const QString &key : listed)
        if (!seen.contains(key))
            gone << key;
    // Duplicates are removed by telling, not by key, so one unlisted key told with two different
    // lines appears twice.
    outside.removeDuplicates();
    outside.sort();
    gone.removeDuplicates();
    gone.sort();
    QString message;
    if (!outside.isEmpty())
        message += unlisted + QStringLiteral("\n  ") + outside.join(QStringLiteral("\n  "));
    if (!gone.isEmpty()) {
        if (!message.isEmpty())
            message += QLatin1Char('\n');
        message += QStringLiteral("listed but no longer found (take them out of the table):\n  ")
                   + gone.join(QStringLiteral("\n  "));
    }
    return message;
}

QString tableMismatch(const QStringList &found, const QStringList &listed, const QString &unlisted)
{
    QList<Found> places;
    places.reserve(found.size());
    // The empty telling makes the key itself appear in the message.
    for (const QString &key : found)
        places.append({key, {}});
    return tableMismatch(places, listed, unlisted);
}

} // namespace SourceFiles
