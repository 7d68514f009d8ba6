#pragma once
#include "ui/kit/pieced_list_model.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <optional>

// Enhanced notes read line by line, with the user's own words found in each
// line: the stretch matching a line the user typed is drawn dark, the rest in
// the lighter ink of additions. Only headings, bullets, tasks and paragraphs
// are understood.
namespace EnhancedText {

struct Block
{
    enum class Kind { heading, bullet, task, paragraph };
    int id = 0;
    Kind kind = Kind::paragraph;
    QString text;
    bool operator==(const Block &) const = default;
};

struct Token
{
    QString word;  // lower-cased
    int start = 0;
    int length = 0;
};

// The words of one line of the user's notes.
struct Note
{
    QSet<QString> all;
    QSet<QString> content;  // longer than 2 characters and not a stop word
};

struct Span
{
    int start = 0;
    int length = 0;
    bool operator==(const Span &) const = default;
};

const QSet<QString> &stopwords();
QList<Block> blocks(const QString &markdown);
QList<Token> tokens(const QString &text);
// One note per line with at least two content words.
QList<Note> wordSets(const QString &notes);
// The user's own words in one cleaned line, or none.
std::optional<Span> mineSpan(const QString &line, const QList<Note> &notes);
// A line without "**" and "`".
QString clean(const QString &line);

// A cleaned line as runs of text; `mine` marks the user's own words.
struct Run
{
    QString text;
    bool mine = false;
    bool operator==(const Run &) const = default;
};
QList<Run> line(const QString &text, const QList<Note> &notes);

} // namespace EnhancedText

// The view's model: the blocks of `markdown` with each line's runs as rich
// text whose every run is escaped, so nothing of either text is read as
// markup. Each row's one role, modelData: {id, kind ("heading", "bullet",
// "task", "paragraph"), text (plain), styled (rich text)}. Long notes reach
// the view in pieces, and runaway ones show their first part and say so.
class EnhancedTextModel : public PiecedListModel
{
    Q_OBJECT
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY changed)
    Q_PROPERTY(QString mine READ mine WRITE setMine NOTIFY changed)
public:
    using PiecedListModel::PiecedListModel;
    const QString &markdown() const { return markdown_; }
    void setMarkdown(const QString &text);
    const QString &mine() const { return mine_; }
    void setMine(const QString &text);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The rich text of runs: additions in the added ink, the user's words in ink.
    static QString styled(const QList<EnhancedText::Run> &runs);

signals:
    void changed();

private:
    void rebuild();

    QString markdown_;
    QString mine_;
    QList<EnhancedText::Block> blocks_;
    QList<EnhancedText::Note> notes_;
};
