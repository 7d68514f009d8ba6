/*
 * Turns a failure into the text shown to the user and builds the small probe request. Limit and
 * failed show their payload as it is, the two setup failures fall back to Claude Code's wording
 * when theirs is empty, and the remaining kinds have fixed texts.
 */
#include "agents/agent_result.h"

QString AgentFailure::description() const
{
    switch (kind_) {
    case Kind::limit:
    case Kind::failed:
        return payload_;
    case Kind::notInstalled:
        return payload_.isEmpty() ? QStringLiteral("Claude Code isn't installed") : payload_;
    case Kind::notLoggedIn:
        return payload_.isEmpty() ? QStringLiteral("Run \"claude\" in a terminal once to log in") : payload_;
    case Kind::timedOut:
        return QStringLiteral("Claude took too long. Try again.");
    case Kind::cancelled:
        return QStringLiteral("Cancelled");
    case Kind::toolsNotReady:
        return QStringLiteral("The app didn't load in time. Nothing was changed.");
    }
    // Reached only when kind_ holds no listed value. The switch has no default, so a compiler can
    // warn about a kind added later.
    return payload_;
}

AgentRequest AgentRequest::ping()
{
    AgentRequest request;
    request.systemPrompt = QStringLiteral("Reply with exactly: ok");
    request.instruction = QStringLiteral("Say ok.");
    request.context = QStringLiteral("ping");
    request.model = QStringLiteral("haiku");
    return request;
}
