#pragma once
#include "ui/kit/pieced_list_model.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The line-based renderer of model output. Each line is classified by its
// leading characters alone (no nesting, no code blocks, no tables); markup
// inside a line is inline styling. The views draw the entries of `lines()`
// one under another, 10 px apart, and hidden entries take no room.
namespace MarkdownText {

enum class Kind {
    hidden,      // empty line, "---" or "***"
    subheading,  // "### "
    heading,     // "# ", "## "
    checkbox,    // "- [ ] ", "- [x] "
    bullet,      // "- ", "* "
    label,       // "**LABEL:** rest"
    paragraph,
};

struct Line
{
    Kind kind = Kind::hidden;
    QString html;        // the line's text as escaped rich text
    QString label;       // Kind::label: plain text (show it as such, never as markup), upper-cased
    bool checked = false;  // Kind::checkbox
    int pointSize = 0;
    bool bold = false;      // heading
    bool semibold = false;  // subheading, label caption
    int topPadding = 0;
    int lineSpacing = 0;

    bool operator==(const Line &) const = default;
};

// One entry per line of the text, in order (hidden entries included, so
// an entry's index is its line's index).
QList<Line> lines(const QString &markdown);

// The classification of one line on its own.
Line line(const QString &text);

// (label, rest) when the trimmed line opens with a bold label that holds no
// lower-case letter and is at most 24 characters long.
std::optional<std::pair<QString, QString>> labelPrefix(const QString &line);

// One line's inline markdown as rich text; model text is escaped first, and
// only http, https and mailto links become clickable.
QString inlineText(const QString &text);

// Lines drawn as one piece of rich text, styled by their kinds, 10 apart
// (each line's own padding above added; hidden lines take no room). One
// text item lays out a block of lines far faster than one item per line,
// and the text can be selected across its lines.
QString blockHtml(const QList<Line> &lines, const QColor &dim);

} // namespace MarkdownText

// The list model the QML views render: the lines of `markdown` in blocks
// of kLinesPerBlock, each one piece of rich text (role "html"), reaching
// the view a block per turn of the event loop. A text longer than a view
// lays out in a frame (LongReply::frameHead) shows its first part, `cut` is
// set and `cutNote` says so.
class MarkdownTextModel : public PiecedListModel
{
    Q_OBJECT
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
    Q_PROPERTY(bool cut READ cut NOTIFY markdownChanged)
    Q_PROPERTY(QString cutNote READ cutNote NOTIFY markdownChanged)
public:
    static constexpr qsizetype kLinesPerBlock = 20;
    enum Role { HtmlRole = Qt::UserRole + 1 };

    explicit MarkdownTextModel(QObject *parent = nullptr);

    QString markdown() const { return markdown_; }
    void setMarkdown(const QString &markdown);
    bool cut() const { return shownChars_ < markdown_.size(); }
    QString cutNote() const;
    // The lines shown, as classified.
    const QList<MarkdownText::Line> &lines() const { return lines_; }
    // Opens the file that keeps the whole text, in the desktop's application for it.
    Q_INVOKABLE void openWhole(const QString &path) const;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static QString kindName(MarkdownText::Kind kind);

signals:
    void markdownChanged();

private:
    QString markdown_;
    qsizetype shownChars_ = 0;
    QList<MarkdownText::Line> lines_;
    QStringList blocks_;
};
