#include "agents/action_items.h"

#include "library/promise_dates.h"

#include <QRegularExpression>

namespace TextTrim {

QString blanks(const QString &text)
{
    auto isBlank = [](QChar c) { return c.isSpace() && c != '\n' && c != '\r' && c != QChar(0x2028) && c != QChar(0x2029)
                                        && c != '\v' && c != '\f' && c != QChar(0x85); };
    qsizetype begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace TextTrim

QList<ActionItem> ActionItem::parse(const QString &text, const QDateTime &madeOn)
{
    static const QString box = QStringLiteral("- [ ] ");
    static const QRegularExpression duePattern(QStringLiteral(R"(\s*\((?:due\s+)?([^)]+)\)\s*$)"));
    static const QString separators[] = {QStringLiteral(" — "), QStringLiteral(" – "), QStringLiteral(" - "),
                                         QStringLiteral(": ")};
    constexpr qsizetype kOwnerLength = 30;

    QList<ActionItem> items;
    for (const QString &rawLine : text.split('\n')) {
        const QString line = TextTrim::blanks(rawLine);
        if (!line.startsWith(box))
            continue;
        QString rest = line.mid(box.size());
        rest.remove(QStringLiteral("**"));

        ActionItem item;
        item.task = rest;
        for (const QString &separator : separators) {
            const qsizetype at = rest.indexOf(separator);
            if (at >= 0 && at <= kOwnerLength) {
                item.owner = TextTrim::blanks(rest.left(at));
                item.task = rest.mid(at + separator.size());
                break;
            }
        }

        const QRegularExpressionMatch match = duePattern.match(item.task);
        if (match.hasMatch()) {
            if (const auto due = PromiseDates::parse(match.captured(1), madeOn)) {
                item.due = due;
                item.task = item.task.left(match.capturedStart());
            }
        }
        item.task = TextTrim::blanks(item.task);
        const QString owner = item.owner.toLower();
        item.include = owner.isEmpty() || owner == QLatin1String("me") || owner == QLatin1String("i");
        item.id = int(items.size());
        items << item;
    }
    return items;
}
