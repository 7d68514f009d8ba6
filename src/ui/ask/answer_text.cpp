/*
 * Turns a markdown answer into typed rows and serves them to QML as a list model. Each trimmed
 * line is classed by its first characters alone, so no row depends on the one before it.
 * setMarkdown() cuts a very long answer, builds the rows and hands them to the base class, while
 * data() renders a row's inline markdown when it is asked for.
 */
#include "ui/ask/answer_text.h"

#include "agents/long_reply.h"

#include "agents/action_items.h"
#include "library/text_utils.h"
#include "ui/kit/markdown_inline.h"

#include <QLocale>
#include <QRegularExpression>

namespace AnswerText {

namespace {

Row todo(const QString &line, const QDateTime &today)
{
    // The tick is read here from the original prefix, because the line is parsed below as an open
    // item whichever it was. Both prefixes are six characters long, which is what mid(6) skips.
    Row r{Row::Kind::todo, {}, {}, line.startsWith(QLatin1String("- [x] ")), {}};
    const QString rest = line.mid(6);
    const QList<ActionItem> items = ActionItem::parse(QStringLiteral("- [ ] ") + rest, today);
    // Text the parser makes no item of is still shown, as written and without a due day.
    if (items.isEmpty()) {
        r.text = rest;
        return r;
    }
    const ActionItem &item = items.first();
    const QString owner = item.owner.toLower();
    // The user's own tasks show no owner. With the owner "Finance" and the task "Send the plan"
    // the row reads "Finance — Send the plan".
    r.text = (owner == "me" || owner == "i" || owner.isEmpty()) ? item.task : item.owner + QStringLiteral(" — ") + item.task;
    if (item.due)
        r.due = QStringLiteral(" · ") + QLocale().toString(item.due->date(), QStringLiteral("dddd, MMM d"));
    return r;
}

} // namespace

QStringList lines(const QString &markdown)
{
    QStringList out;
    for (const QString &piece : markdown.split('\n')) {
        const QString line = TextUtils::trimSpacesAndTabs(piece);
        if (!line.isEmpty() && line != "---" && line != "***")
            out << line;
    }
    return out;
}

Row row(const QString &line, const QDateTime &today)
{
    if (line.startsWith('#')) {
        // Counts the leading signs just to skip them: "## Next steps" and "# Next steps" both give
        // "Next steps", and the level is not kept.
        qsizetype i = 0;
        while (i < line.size() && line[i] == '#')
            ++i;
        return {Row::Kind::heading, TextUtils::trimSpacesAndTabs(line.mid(i))};
    }
    // Must come before the bullet test, since a to-do line starts with "- " too.
    if (line.startsWith(QLatin1String("- [ ] ")) || line.startsWith(QLatin1String("- [x] ")))
        return todo(line, today);
    if (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* ")) || line.startsWith(QStringLiteral("• ")))
        return {Row::Kind::bullet, line.mid(2)};
    // "3) Call back" gives the marker "3." and the text "Call back": the number is kept as written
    // and the sign after it becomes a full stop.
    static const QRegularExpression numbered(QStringLiteral("^(\\d+)[.)]\\s+(.*)$"));
    if (const auto m = numbered.match(line); m.hasMatch())
        return {Row::Kind::numbered, m.captured(2), m.captured(1) + '.'};
    return {Row::Kind::paragraph, line};
}

QList<Row> rows(const QString &markdown, const QDateTime &today)
{
    QList<Row> out;
    for (const QString &line : lines(markdown))
        out << row(line, today);
    return out;
}

QString cutNote(qsizetype shown, qsizetype whole)
{
    return LongReply::cutNote(shown, whole)
           + QStringLiteral(" Copy takes all of it, and the conversation's file in asks/ keeps it whole.");
}

} // namespace AnswerText

void AnswerTextModel::setMarkdown(const QString &markdown)
{
    if (markdown == markdown_)
        return;
    // Keeps the whole answer, not the part shown, so the markdown property returns all of it.
    markdown_ = markdown;
    // A runaway answer shows its first part and says so; the whole stays in
    // its conversation's file.
    const QString shown = LongReply::frameHead(markdown);
    QList<AnswerText::Row> rows = AnswerText::rows(shown, QDateTime::currentDateTime());
    if (shown.size() < markdown.size())
        rows.append({AnswerText::Row::Kind::paragraph, AnswerText::cutNote(shown.size(), markdown.size())});
    // Counted while the rows are still here; the callback below moves them out.
    const qsizetype total = rows.size();
    replaceRows([&] { rows_ = std::move(rows); }, total);
    emit markdownChanged();
}

QVariant AnswerTextModel::data(const QModelIndex &index, int role) const
{
    if (!isShown(index))
        return {};
    const AnswerText::Row &r = rows_[index.row()];
    switch (role) {
    case KindRole: {
        // Indexed by the value of Row::Kind, so the names must stay in the order of that enum:
        // numbered is 3 and gives "numbered".
        static const char *names[] = {"heading", "todo", "bullet", "numbered", "paragraph"};
        return QString::fromLatin1(names[int(r.kind)]);
    }
    case RichRole: return MarkdownInline::toRichText(MarkdownInline::parse(r.text));
    case MarkerRole: return r.marker;
    case CheckedRole: return r.checked;
    case DueRole: return r.due;
    }
    return {};
}

QHash<int, QByteArray> AnswerTextModel::roleNames() const
{
    return {{KindRole, "kind"}, {RichRole, "rich"}, {MarkerRole, "marker"}, {CheckedRole, "checked"}, {DueRole, "due"}};
}
