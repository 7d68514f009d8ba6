#include "agents/agent_result.h"

QString AgentFailure::description() const
{
    switch (kind_) {
    case Kind::limit:
    case Kind::failed:
        return payload_;
    case Kind::notInstalled:
        return QStringLiteral("Claude Code isn't installed");
    case Kind::notLoggedIn:
        return QStringLiteral("Run \"claude\" in a terminal once to log in");
    case Kind::timedOut:
        return QStringLiteral("Claude took too long. Try again.");
    case Kind::cancelled:
        return QStringLiteral("Cancelled");
    case Kind::toolsNotReady:
        return QStringLiteral("The app didn't load in time. Nothing was changed.");
    }
    return payload_;
}

