/*
 * Turns markdown into classified lines, and those into blocks of HTML that a list model serves as
 * rows. line() decides a line's kind and sizes, and blockHtml() writes a run of lines as one piece
 * of rich text. setMarkdown() drives the whole chain on the part of the text to be shown, then
 * hands the blocks to the base model, which lets them reach the view bit by bit. data() reads only
 * finished blocks.
 */
#include "ui/kit/markdown_text.h"

#include "agents/long_reply.h"
#include "ui/kit/file_reveal.h"
#include "ui/kit/theme.h"

#include "library/text_utils.h"
#include "ui/kit/markdown_inline.h"
#include "ui/kit/markdown_section.h"

namespace MarkdownText {

QString inlineText(const QString &text)
{
    return MarkdownInline::toRichText(MarkdownInline::parse(text));
}

// "**NOTE:** - call back" gives the label "NOTE:" and the rest "call back"; a colon inside the
// asterisks stays with the label.
std::optional<std::pair<QString, QString>> labelPrefix(const QString &line)
{
    const QString trimmed = MarkdownLines::trimBlanks(line);
    if (!trimmed.startsWith(QLatin1String("**")))
        return std::nullopt;
    // The search starts at 2, past the opening asterisks, which would otherwise be found as their
    // own closing pair.
    const qsizetype close = trimmed.indexOf(QLatin1String("**"), 2);
    if (close < 0)
        return std::nullopt;
    const QString label = trimmed.mid(2, close - 2);
    // Digits and punctuation have no case and pass the comparison. A bold opening that fails here
    // is drawn by line() as an ordinary paragraph.
    if (label != label.toUpper() || MarkdownLines::characterCount(label) > 24)
        return std::nullopt;

    // Blanks, dashes and a colon between the label and its text go.
    const QString rest = TextUtils::trimSet(trimmed.mid(close + 2), QStringLiteral(" \u2014\u2013-:"));
    return std::make_pair(label, rest);
}

Line line(const QString &text)
{
    const QString t = MarkdownLines::trimBlanks(text);
    // Starts as a hidden line, so blank lines and rules return it untouched.
    Line out;
    if (t.isEmpty() || t == QLatin1String("---") || t == QLatin1String("***"))
        return out;

    // The order of the tests matters: a checkbox line also begins with "- ", so it has to be tried
    // before the bullet. Four or more hashes match none of the heading tests and end as a
    // paragraph.
    if (t.startsWith(QLatin1String("### "))) {
        out.kind = Kind::subheading;
        out.html = inlineText(t.mid(4));
        out.pointSize = 16;
        out.semibold = true;
        out.topPadding = 6;
    } else if (t.startsWith(QLatin1String("# ")) || t.startsWith(QLatin1String("## "))) {
        qsizetype hashes = 0;
        while (hashes < t.size() && t.at(hashes) == QLatin1Char('#'))
            ++hashes;
        out.kind = Kind::heading;
        out.html = inlineText(MarkdownLines::trimBlanks(t.mid(hashes)));
        out.pointSize = 22;
        out.bold = true;
        out.topPadding = 8;
    } else if (t.startsWith(QLatin1String("- [ ] ")) || t.startsWith(QLatin1String("- [x] "))) {
        out.kind = Kind::checkbox;
        out.checked = t.startsWith(QLatin1String("- [x] "));
        out.html = inlineText(t.mid(6));
        out.pointSize = 15;
    } else if (t.startsWith(QLatin1String("- ")) || t.startsWith(QLatin1String("* "))) {
        out.kind = Kind::bullet;
        out.html = inlineText(t.mid(2));
        out.pointSize = 15;
        out.lineSpacing = 3;
    } else if (const auto label = labelPrefix(t)) {
        out.kind = Kind::label;
        out.label = label->first.toUpper();
        // An empty html tells blockHtml() to leave out the break after the caption.
        out.html = label->second.isEmpty() ? QString() : inlineText(label->second);
        out.pointSize = 16;
        out.lineSpacing = 3;
        out.topPadding = 4;
    } else {
        out.kind = Kind::paragraph;
        out.html = inlineText(t);
        out.pointSize = 16;
        out.lineSpacing = 3;
    }
    return out;
}

QList<Line> lines(const QString &markdown)
{
    QList<Line> out;
    for (const QString &text : MarkdownLines::cut(markdown))
        out.append(line(text));
    return out;
}

// Neighbouring bullets share one list, which stays open until a visible line of another kind or
// the end. Hidden lines are skipped before that check, so a blank line between two bullets does
// not split their list.
QString blockHtml(const QList<Line> &lines, const QColor &dim)
{
    const QString dimColor = dim.name();
    QString html;
    bool first = true;
    bool inList = false;
    const auto closeList = [&] {
        if (inList)
            html += QStringLiteral("</ul>");
        inList = false;
    };
    for (const Line &l : lines) {
        if (l.kind == Kind::hidden)
            continue;
        // The first visible line gets only its own padding: a heading has 8 px above it when it
        // opens the block and 18 px further down. Each call starts afresh, so the gap between two
        // blocks is not in the HTML.
        const int above = (first ? 0 : 10) + l.topPadding;
        first = false;
        QString style = QStringLiteral("margin-top:%1px; margin-bottom:0px; font-size:%2px;").arg(above).arg(l.pointSize);
        if (l.bold)
            style += QStringLiteral(" font-weight:700;");
        else if (l.semibold)
            style += QStringLiteral(" font-weight:600;");
        // With the line-distance type the value is space added between wrapped lines, not the
        // height of a line.
        if (l.lineSpacing > 0)
            style += QStringLiteral(" line-height:%1px; -qt-line-height-type:line-distance;").arg(l.lineSpacing);
        if (l.kind == Kind::bullet) {
            if (!inList)
                html += QStringLiteral("<ul style=\"margin-top:0px; margin-bottom:0px; margin-left:0px; -qt-list-indent:1;\">");
            inList = true;
            html += QStringLiteral("<li style=\"") + style + QStringLiteral("\">") + l.html + QStringLiteral("</li>");
            continue;
        }
        closeList();
        html += QStringLiteral("<p style=\"") + style + QStringLiteral("\">");
        if (l.kind == Kind::checkbox) {
            html += QStringLiteral("<span style=\"color:") + dimColor + QStringLiteral("\">")
                    + (l.checked ? QStringLiteral("\u2611") : QStringLiteral("\u2610")) + QStringLiteral("</span>&nbsp;&nbsp;");
        } else if (l.kind == Kind::label) {
            // The label is plain text and must be escaped here. The line's html is already rich
            // text, and escaping it again would show its tags.
            html += QStringLiteral("<span style=\"font-size:12px; font-weight:600; color:") + dimColor
                    + QStringLiteral("\">") + l.label.toHtmlEscaped() + QStringLiteral("</span>");
            if (!l.html.isEmpty())
                html += QStringLiteral("<br/>");
        }
        html += l.html + QStringLiteral("</p>");
    }
    closeList();
    return html;
}

} // namespace MarkdownText

MarkdownTextModel::MarkdownTextModel(QObject *parent) : PiecedListModel(parent)
{
    // One row already holds up to 20 lines of rich text, so the first piece is a single block
    // instead of the base's eight rows.
    setRowsPerPiece(1);
}

void MarkdownTextModel::setMarkdown(const QString &markdown)
{
    // Setting the same text again keeps the rows as they are, without a model reset.
    if (markdown == markdown_)
        return;
    markdown_ = markdown;
    // A runaway text is read only as far as it is shown.
    const QString shown = LongReply::frameHead(markdown);
    // cut() compares this with the length of the whole text, so both are set before
    // markdownChanged is emitted.
    shownChars_ = shown.size();
    QList<MarkdownText::Line> lines = MarkdownText::lines(shown);
    QStringList blocks;
    // mid() stops at the end of the list, so 45 lines give blocks of 20, 20 and 5. A block of
    // nothing but hidden lines is dropped, so a row number times 20 need not be the index of its
    // first line.
    for (qsizetype at = 0; at < lines.size(); at += kLinesPerBlock) {
        const QString html = MarkdownText::blockHtml(lines.mid(at, kLinesPerBlock), Theme::inkDim());
        if (!html.isEmpty())
            blocks << html;
    }
    lines_ = std::move(lines);
    // Counted before the swap moves the blocks away. The swap itself runs inside the model reset,
    // so the view never sees new blocks under the old row count.
    const qsizetype total = blocks.size();
    replaceRows([&] { blocks_ = std::move(blocks); }, total);
    emit markdownChanged();
}

void MarkdownTextModel::openWhole(const QString &path) const
{
    if (!path.isEmpty())
        FileReveal::open(path);
}

QString MarkdownTextModel::cutNote() const
{
    return cut() ? LongReply::cutNote(shownChars_, markdown_.size()) : QString();
}

QString MarkdownTextModel::kindName(MarkdownText::Kind kind)
{
    using MarkdownText::Kind;
    // There is no default case, which lets a compiler warn when a new kind lacks its name.
    switch (kind) {
    case Kind::hidden: return QStringLiteral("hidden");
    case Kind::subheading: return QStringLiteral("subheading");
    case Kind::heading: return QStringLiteral("heading");
    case Kind::checkbox: return QStringLiteral("checkbox");
    case Kind::bullet: return QStringLiteral("bullet");
    case Kind::label: return QStringLiteral("label");
    case Kind::paragraph: return QStringLiteral("paragraph");
    }
    return {};
}

QVariant MarkdownTextModel::data(const QModelIndex &index, int role) const
{
    // blocks_ can hold more rows than the view has been told of; those still to come answer with
    // an empty value.
    if (!isShown(index))
        return {};
    if (role == HtmlRole || role == Qt::DisplayRole)
        return blocks_.at(index.row());
    return {};
}

QHash<int, QByteArray> MarkdownTextModel::roleNames() const
{
    return {{HtmlRole, "html"}};
}
