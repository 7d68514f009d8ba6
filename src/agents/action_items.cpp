/*
 * Reads the open checklist lines of a text one by one, splits an owner off the front and a due
 * date off the end, and keeps the rest as the task.
 */
#include "agents/action_items.h"

#include "library/promise_dates.h"
#include "library/text_utils.h"

#include <QRegularExpression>

QList<ActionItem> ActionItem::parse(const QString &text, const QDateTime &madeOn)
{
    static const QString box = QStringLiteral("- [ ] ");
    static const QRegularExpression duePattern(QStringLiteral(R"(\s*\((?:due\s+)?([^)]+)\)\s*$)"));
    static const QString separators[] = {QStringLiteral(" — "), QStringLiteral(" – "), QStringLiteral(" - "),
                                         QStringLiteral(": ")};
    constexpr qsizetype kOwnerLength = 30;

    QList<ActionItem> items;
    for (const QString &rawLine : text.split('\n')) {
        const QString line = TextUtils::trimBlanks(rawLine);
        if (!line.startsWith(box))
            continue;
        QString rest = line.mid(box.size());
        // Bold marks go first, so "**Sam**: call" still splits at ": " into "Sam" and "call".
        rest.remove(QStringLiteral("**"));

        ActionItem item;
        item.task = rest;
        for (const QString &separator : separators) {
            const qsizetype at = rest.indexOf(separator);
            // A separator that starts past position 30 belongs to the sentence, so the item has no
            // owner.
            if (at >= 0 && at <= kOwnerLength) {
                item.owner = TextUtils::trimBlanks(rest.left(at));
                item.task = rest.mid(at + separator.size());
                break;
            }
        }

        const QRegularExpressionMatch match = duePattern.match(item.task);
        if (match.hasMatch()) {
            // The parenthesis is cut off only when it reads as a date; otherwise it stays in the
            // task.
            if (const auto due = PromiseDates::parse(match.captured(1), madeOn)) {
                item.due = due;
                item.task = item.task.left(match.capturedStart());
            }
        }
        item.task = TextUtils::trimBlanks(item.task);
        const QString owner = item.owner.toLower();
        item.include = owner.isEmpty() || owner == QLatin1String("me") || owner == QLatin1String("i");
        // Taken before the append, so skipped lines leave no gaps.
        item.id = int(items.size());
        items << item;
    }
    return items;
}
