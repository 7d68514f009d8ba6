#pragma once
#include "ui/kit/keyed_rows_model.h"

#include <QVariantList>

// The rows of a page of several sections drawn as one list (only the rows
// on screen are built): each row says its kind, a heading is a row of its
// own, and an item row carries its values under one name.
namespace PageRows {

using Row = KeyedRowsModel::Row;

inline Row section(const QString &title)
{
    return Row{QStringLiteral("section ") + title, {{QStringLiteral("kind"), QStringLiteral("section")}, {QStringLiteral("title"), title}}};
}

// A line of text of `kind` ("empty", "about", "note" …), kept by `key`.
inline Row text(const QString &kind, const QString &key, const QString &text)
{
    return Row{key, {{QStringLiteral("kind"), kind}, {QStringLiteral("text"), text}}};
}

// One row of `kind` per map of `items`, kept by the map's "id", the map
// under the name `kind`.
inline void items(QList<Row> &rows, const QString &kind, const QVariantList &items)
{
    for (const QVariant &item : items)
        rows << Row{item.toMap().value(QStringLiteral("id")).toString(), {{QStringLiteral("kind"), kind}, {kind, item}}};
}

// The "About" section: its heading and a row per line, each kept by its
// text; nothing when there is no line.
inline void about(QList<Row> &rows, const QStringList &lines)
{
    if (!lines.isEmpty())
        rows << section(QStringLiteral("About"));
    for (const QString &line : lines)
        rows << text(QStringLiteral("about"), QStringLiteral("about ") + line, line);
}

} // namespace PageRows
