#pragma once
#include <QColor>
#include <QList>
#include <QString>
#include <QVariantMap>

// A word-by-word comparison of a selected text with its rewrite. Tokens are
// runs of whitespace or of anything else, counted in user-perceived
// characters, so a combining sequence, an emoji with modifiers or a CR LF
// pair is never split. Removed words are struck through in the old text,
// inserted words highlighted in the new one; whitespace is never marked.
// The strike-through is not part of the rich text: Qt Quick's software
// renderer leaves stray lines behind when text decorations move with a
// re-wrap, so each piece carries the ranges to strike and the view draws the
// lines itself (StruckText.qml).
// Built once per finished rewrite, off the main thread: time and memory grow
// with the texts times the number of edits, and a pair that differs too much
// is left without marks.
class TextDiff
{
public:
    struct Token
    {
        QString text;
        bool marked = false;  // removed (old side) or inserted (new side); never whitespace
        bool operator==(const Token &) const = default;
    };

    TextDiff(const QString &oldText, const QString &newText);

    // False when the texts differ too much to mark within the search's
    // budget: both sides are then unmarked.
    bool isMarked() const { return marked_; }
    // Tokens removed and inserted, whitespace included (0 when unmarked).
    int edits() const { return edits_; }

    // Steps of the edit search before it gives up (a fraction of a second).
    static constexpr qint64 kSearchBudget = qint64(100) * 1000 * 1000;

    const QList<Token> &oldTokens() const { return old_; }
    const QList<Token> &newTokens() const { return new_; }

    // A piece of a side as rich text, and the ranges of its text to strike
    // through: pairs of start and end positions in the text's document (a
    // line break, CR LF included, is one position).
    struct Piece
    {
        QString text;
        QList<int> struck;
        // {"text": …, "struck": [start, end, …]} for a view.
        QVariantMap toMap() const;
    };

    // The two sides as rich text for a text view: every character kept
    // (whitespace and line breaks as they are), removals in red (their
    // strike ranges in the piece), insertions behind the accent at 16 % over
    // white.
    Piece oldMarked() const;
    QString newMarked(const QColor &accent) const;

    // The same two sides cut into pieces for a list that lays out only the
    // pieces on screen: each piece is rich text of its own, ends at a line
    // break where the text has one and holds about kPieceChars characters at
    // most. Only the first `limit` characters of a side are given.
    static constexpr qsizetype kPieceChars = 2000;
    QList<Piece> oldPieces(qsizetype limit) const;
    QList<Piece> newPieces(const QColor &accent, qsizetype limit) const;
    static QList<Piece> plainPieces(const QString &text, qsizetype limit);

    // Runs of whitespace and of other characters; joined they give `text` back.
    static QStringList tokens(const QString &text);
    // Plain text as the same kind of rich text, without marks.
    static QString plain(const QString &text);

private:
    QList<Token> old_;
    QList<Token> new_;
    bool marked_ = true;
    int edits_ = 0;
};
