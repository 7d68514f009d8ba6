/*
 * Maps a word to a target in a fixed order: reminders, mail, calendar, then the connectors. The
 * built-in names therefore win over a connector that would match the same word.
 */
#include "agents/ask_target.h"

std::optional<AskTarget> AskTarget::from(const QString &word)
{
    return from(word, Connectors::shared().usable());
}

std::optional<AskTarget> AskTarget::from(const QString &word, const QList<Connector> &usable)
{
    const QString lower = word.toLower();
    if (lower.contains(QLatin1String("remind")))
        return AskTarget{Kind::reminders, std::nullopt};
    if (lower == QLatin1String("mail") || lower == QLatin1String("email") || lower == QLatin1String("apple mail"))
        return AskTarget{Kind::mail, std::nullopt};
    if (lower == QLatin1String("calendar") || lower == QLatin1String("apple calendar") || lower == QLatin1String("ical"))
        return AskTarget{Kind::calendar, std::nullopt};
    // The first match in list order wins: the whole app name, or any part of the id. An empty word
    // is contained in every id, hence the guard.
    for (const Connector &c : usable)
        if (c.app.toLower() == lower || (!lower.isEmpty() && c.id.toLower().contains(lower)))
            return AskTarget{Kind::connector, c};
    return std::nullopt;
}
