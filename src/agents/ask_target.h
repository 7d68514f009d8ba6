#pragma once
#include "agents/connectors.h"

#include <optional>

// Where a proposed action goes: a work app, the reminders, mail or the calendar.
struct AskTarget
{
    enum class Kind { connector, reminders, mail, calendar };
    Kind kind = Kind::reminders;
    std::optional<Connector> connector;  // for Kind::connector

    bool operator==(const AskTarget &) const = default;

    // The target a word names, searching the given connectors (by default the
    // usable ones of Connectors::shared()); none when it names nothing.
    static std::optional<AskTarget> from(const QString &word);
    static std::optional<AskTarget> from(const QString &word, const QList<Connector> &usable);
};
