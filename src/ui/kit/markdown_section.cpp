/*
 * Cuts text into lines and groups them into titled sections. split() walks the lines once with a
 * current title and a buffer, and closes a section at each "## " line and at the end. slideCount()
 * cuts the body again on each call, and label() builds on its result.
 */
#include "ui/kit/markdown_section.h"

#include "library/text_utils.h"

namespace MarkdownLines {

bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

QStringList cut(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isNewline(text.at(i))) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    // The last piece is added even when empty: "" gives one empty line, and "a\n" gives "a" and
    // "".
    lines.append(text.mid(start));
    return lines;
}

QString trimBlanksAndNewlines(const QString &text)
{
    return TextUtils::trimWhere(text, [](QChar c) { return isBlank(c) || isNewline(c); });
}

int characterCount(const QString &text)
{
    return int(TextUtils::graphemeCount(text));
}

} // namespace MarkdownLines

QList<MarkdownSection> MarkdownSection::split(const QString &text)
{
    QList<MarkdownSection> sections;
    QString title = QStringLiteral("Output");
    QStringList buffer;

    // Must run before the title changes, as it files the buffered lines under the old one. A
    // heading with a blank body leaves no section.
    auto flush = [&] {
        const QString body = MarkdownLines::trimBlanksAndNewlines(buffer.join(QLatin1Char('\n')));
        if (!body.isEmpty())
            sections.append({title, body});
        buffer.clear();
    };

    for (const QString &line : MarkdownLines::cut(text)) {
        // "### " does not match here, its third character being "#", so slide headings stay in the
        // body for slideCount().
        if (line.startsWith(QLatin1String("## "))) {
            flush();
            title = MarkdownLines::trimBlanks(line.mid(3));
        } else if (line.startsWith(QLatin1String("# ")) && sections.isEmpty() && buffer.isEmpty()) {
            continue;  // a leading document title
        } else {
            buffer.append(line);
        }
    }
    flush();

    if (sections.isEmpty())
        return {{QStringLiteral("Output"), text}};
    return sections;
}

int MarkdownSection::slideCount() const
{
    int count = 0;
    for (const QString &line : MarkdownLines::cut(body)) {
        if (line.startsWith(QLatin1String("### ")) && line.toLower().contains(QLatin1String("slide")))
            ++count;
    }
    return count;
}

QString MarkdownSection::label() const
{
    const int count = slideCount();
    if (count == 0)
        return title;
    return title + QStringLiteral(" \u00B7 ") + QString::number(count) + QStringLiteral(" slides");
}
