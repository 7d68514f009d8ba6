/*
 * Sorts each line of a markdown text into a kind with its own font size and spacing, and serves
 * the result to QML as model rows. line() tests the prefixes in turn and leaves bold labels to
 * labelPrefix(); the remaining text goes through inlineText(). setMarkdown() rebuilds all rows at
 * once, and data() only reads the stored ones, so nothing is parsed while a view draws.
 */
#include "ui/handoffs/markdown_text.h"

#include "library/text_utils.h"
#include "ui/handoffs/markdown_inline.h"
#include "ui/handoffs/markdown_section.h"

namespace MarkdownText {

QString inlineText(const QString &text)
{
    return MarkdownInline::toRichText(MarkdownInline::parse(text));
}

std::optional<std::pair<QString, QString>> labelPrefix(const QString &line)
{
    const QString trimmed = MarkdownLines::trimBlanks(line);
    if (!trimmed.startsWith(QLatin1String("**")))
        return std::nullopt;
    // The search starts at 2 to pass over the opening marker. For "**NOTE:** text" it finds 7, so
    // the label is "NOTE:", with its colon, and the rest is "text".
    const qsizetype close = trimmed.indexOf(QLatin1String("**"), 2);
    if (close < 0)
        return std::nullopt;
    const QString label = trimmed.mid(2, close - 2);
    // Comparing with the upper-cased copy lets digits and punctuation through: "**24/7**" is a
    // label, while "**Note**" is not and ends up as a paragraph.
    if (label != label.toUpper() || MarkdownLines::characterCount(label) > 24)
        return std::nullopt;

    // Blanks, dashes and a colon between the label and its text go.
    const QString rest = TextUtils::trimSet(trimmed.mid(close + 2), QStringLiteral(" \u2014\u2013-:"));
    return std::make_pair(label, rest);
}

Line line(const QString &text)
{
    const QString t = MarkdownLines::trimBlanks(text);
    Line out;
    // The untouched Line is already Kind::hidden with zero sizes.
    if (t.isEmpty() || t == QLatin1String("---") || t == QLatin1String("***"))
        return out;

    if (t.startsWith(QLatin1String("### "))) {
        out.kind = Kind::subheading;
        out.html = inlineText(t.mid(4));
        out.pointSize = 16;
        out.semibold = true;
        out.topPadding = 6;
    } else if (t.startsWith(QLatin1String("# ")) || t.startsWith(QLatin1String("## "))) {
        // Only one or two hashes reach this branch. "## Plan" counts 2, and the blank left in
        // front of "Plan" is trimmed below.
        qsizetype hashes = 0;
        while (hashes < t.size() && t.at(hashes) == QLatin1Char('#'))
            ++hashes;
        out.kind = Kind::heading;
        out.html = inlineText(MarkdownLines::trimBlanks(t.mid(hashes)));
        out.pointSize = 22;
        out.bold = true;
        out.topPadding = 8;
    } else if (t.startsWith(QLatin1String("- [ ] ")) || t.startsWith(QLatin1String("- [x] "))) {
        // Must be tested before the bullets, since "- [ ] " also starts with "- ". A capital "[X]"
        // doesn't match and becomes a bullet.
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
        // A label with nothing after it keeps an empty html.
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

} // namespace MarkdownText

MarkdownTextModel::MarkdownTextModel(QObject *parent) : QAbstractListModel(parent)
{
}

void MarkdownTextModel::setMarkdown(const QString &markdown)
{
    // Setting the same text again neither resets the views nor emits the signal.
    if (markdown == markdown_)
        return;
    // Text and rows change together inside the reset, so no view sees a row count that doesn't
    // match the lines. The signal follows once both are in place.
    beginResetModel();
    markdown_ = markdown;
    lines_ = MarkdownText::lines(markdown);
    endResetModel();
    emit markdownChanged();
}

int MarkdownTextModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(lines_.size());
}

QString MarkdownTextModel::kindName(MarkdownText::Kind kind)
{
    using MarkdownText::Kind;
    // Without a default case, compilers that check enum switches can point out a Kind added later.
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
    if (!index.isValid() || index.row() < 0 || index.row() >= lines_.size())
        return {};
    const MarkdownText::Line &l = lines_.at(index.row());
    switch (role) {
    case KindRole: return kindName(l.kind);
    case Qt::DisplayRole:
    case HtmlRole: return l.html;
    case LabelRole: return l.label;
    case CheckedRole: return l.checked;
    case PointSizeRole: return l.pointSize;
    case BoldRole: return l.bold;
    case SemiboldRole: return l.semibold;
    case TopPaddingRole: return l.topPadding;
    case LineSpacingRole: return l.lineSpacing;
    }
    return {};
}

QHash<int, QByteArray> MarkdownTextModel::roleNames() const
{
    // These names replace the base class's set, so delegates reach the text as "html";
    // Qt::DisplayRole has no name here.
    return {{KindRole, "kind"},           {HtmlRole, "html"},         {LabelRole, "label"},
            {CheckedRole, "checked"},     {PointSizeRole, "pointSize"}, {BoldRole, "bold"},
            {SemiboldRole, "semibold"},   {TopPaddingRole, "topPadding"}, {LineSpacingRole, "lineSpacing"}};
}
