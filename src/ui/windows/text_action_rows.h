#pragma once
#include "ui/kit/keyed_rows_model.h"

#include <QObject>
#include <QPointer>

class TextActionState;

// The rewrite panel's comparison as rows of one list: the section titles,
// the pieces of the original and of the rewrite (each kept by its side and
// place), and what stands for the rewrite while there is none (working, a
// failure) or before it (the note of a cut rewrite). The rows are worked out
// on a worker at each change of the action and taken in row by row: a piece
// that gets its marks is redrawn where it stands, and a change that leaves
// the comparison as it was (copied, a message) touches no row.
// Roles: "key" and "row" {kind, text, struck, first}. Main thread only.
class TextActionRows : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *action READ action WRITE setAction NOTIFY actionChanged)
    Q_PROPERTY(KeyedRowsModel *rows READ rows CONSTANT)
public:
    using QObject::QObject;

    QObject *action() const;
    void setAction(QObject *action);
    KeyedRowsModel *rows() { return &rows_; }

    // The rows of `state` as it is now.
    static QList<KeyedRowsModel::Row> rowsOf(const TextActionState &state);

signals:
    void actionChanged();

private:
    void refresh();

    QPointer<TextActionState> action_;
    KeyedRowsModel rows_;
};
