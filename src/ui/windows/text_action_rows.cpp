/*
 * Turns the state of a rewrite into keyed rows and keeps a list model in step with it. The bound
 * action's changed signal leads to refresh(), which copies what the rows need into a Source and
 * hands the model a function that builds them from that copy. rowsOf() builds rows by the same
 * steps, without the model.
 */
#include "ui/windows/text_action_rows.h"

#include "dictation/text_action_state.h"

namespace {

KeyedRowsModel::Row row(const QString &key, const QString &kind, const QVariantMap &more = {})
{
    QVariantMap values = more;
    values.insert(QStringLiteral("kind"), kind);
    return {key, values};
}

// A piece's key is its kind and its place, such as "rewrite:0" and "rewrite:1", so a piece whose
// marks change keeps its key. Only place 0 is marked first.
void appendPieces(QList<KeyedRowsModel::Row> &rows, const QString &kind, const QList<TextDiff::Piece> &pieces)
{
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QVariantMap values = pieces.at(i).toMap();
        values.insert(QStringLiteral("kind"), kind);
        values.insert(QStringLiteral("first"), i == 0);
        rows.append({kind + QLatin1Char(':') + QString::number(i), values});
    }
}

// What the rows are made from, copied on the main thread (the pieces are
// shared, not copied).
struct Source
{
    TextActionState::Phase phase;
    bool cut;
    QList<TextDiff::Piece> oldPieces, newPieces;
};

QList<KeyedRowsModel::Row> rowsFrom(const Source &source)
{
    QList<KeyedRowsModel::Row> rows;
    // At most four rows are not pieces: two titles, the gap, and one of running, cut or failure.
    rows.reserve(source.oldPieces.size() + source.newPieces.size() + 6);
    rows.append(row(QStringLiteral("title:original"), QStringLiteral("title"), {{QStringLiteral("text"), QStringLiteral("Original")}}));
    appendPieces(rows, QStringLiteral("original"), source.oldPieces);
    rows.append(row(QStringLiteral("gap"), QStringLiteral("gap")));
    rows.append(row(QStringLiteral("title:new"), QStringLiteral("title"), {{QStringLiteral("text"), QStringLiteral("New")}}));
    switch (source.phase) {
    case TextActionState::Phase::running:
        rows.append(row(QStringLiteral("running"), QStringLiteral("running")));
        break;
    case TextActionState::Phase::done:
        // A cut rewrite says so before its text, where it is seen.
        if (source.cut)
            rows.append(row(QStringLiteral("cut"), QStringLiteral("cut")));
        appendPieces(rows, QStringLiteral("rewrite"), source.newPieces);
        break;
    case TextActionState::Phase::failed:
        rows.append(row(QStringLiteral("failure"), QStringLiteral("failure")));
        break;
    case TextActionState::Phase::picking:
        break;
    }
    return rows;
}

Source sourceOf(const TextActionState &state)
{
    return {state.phase(), !state.cutNote().isEmpty(), state.oldPieces(), state.newPieces()};
}

} // namespace

QObject *TextActionRows::action() const
{
    return action_;
}

void TextActionRows::setAction(QObject *action)
{
    // An object of another type casts to null and so unbinds the action, just as null does.
    auto *state = qobject_cast<TextActionState *>(action);
    if (state == action_)
        return;
    // Without this a replaced action that lives on would still cause refreshes.
    if (action_)
        disconnect(action_, nullptr, this, nullptr);
    action_ = state;
    if (action_)
        connect(action_, &TextActionState::changed, this, &TextActionRows::refresh);
    emit actionChanged();
    refresh();
}

QList<KeyedRowsModel::Row> TextActionRows::rowsOf(const TextActionState &state)
{
    return rowsFrom(sourceOf(state));
}

void TextActionRows::refresh()
{
    if (!action_) {
        rows_.setRows({});
        return;
    }
    // The lambda owns its Source, so building the rows never reads the live state.
    rows_.refresh([source = sourceOf(*action_)] { return rowsFrom(source); });
}
