#pragma once
// An audit of the sources against its table of the places it allows (each
// with why it may stay): what it found that the table does not list, then
// what the table lists that it no longer finds. Every such audit ends with
// this check, told alike.
#include <QList>
#include <QString>
#include <QStringList>

namespace SourceFiles {

// A place an audit found: its key in the table, and how it is told when the
// table does not list it (with its file or line); the key itself when empty.
struct Found
{
    QString key;
    QString told;
};

// What a failing audit says, empty when the places found and the table
// agree: the places found but not listed, after `unlisted` (what to do with
// them), then the places listed and no longer found. Each telling is given
// once, in sorted order.
QString tableMismatch(const QList<Found> &found, const QStringList &listed, const QString &unlisted);
QString tableMismatch(const QStringList &found, const QStringList &listed, const QString &unlisted);

// The same against a table keyed by place (a QHash or a QMap).
template<typename Table>
QString tableMismatch(const QList<Found> &found, const Table &table, const QString &unlisted)
{
    return tableMismatch(found, QStringList(table.keys()), unlisted);
}
template<typename Table>
QString tableMismatch(const QStringList &found, const Table &table, const QString &unlisted)
{
    return tableMismatch(found, QStringList(table.keys()), unlisted);
}

} // namespace SourceFiles
