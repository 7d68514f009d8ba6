#pragma once
#include <QAbstractListModel>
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

} // namespace MarkdownText

// The list model the QML views render: one row per line of `markdown`.
class MarkdownTextModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
public:
    enum Role {
        KindRole = Qt::UserRole + 1,  // "hidden", "subheading", "heading", "checkbox", "bullet", "label", "paragraph"
        HtmlRole,
        LabelRole,
        CheckedRole,
        PointSizeRole,
        BoldRole,
        SemiboldRole,
        TopPaddingRole,
        LineSpacingRole,
    };

    explicit MarkdownTextModel(QObject *parent = nullptr);

    QString markdown() const { return markdown_; }
    void setMarkdown(const QString &markdown);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static QString kindName(MarkdownText::Kind kind);

signals:
    void markdownChanged();

private:
    QString markdown_;
    QList<MarkdownText::Line> lines_;
};
