/*
 * Builds an inbox item's id from its kind and a few fields of its mode, so a prep item keeps its
 * id when its title or start changes.
 */
#include "app/app_types.h"

QString InboxItem::id() const
{
    switch (kind) {
    case Kind::handoff: return QStringLiteral("handoff-") + mode.captureID;
    case Kind::result: return QStringLiteral("result-") + mode.captureID + QLatin1Char('-') + mode.engineID;
    case Kind::answer: return QStringLiteral("answer-") + mode.answer.thread + QLatin1Char('-') + mode.answer.question;
    case Kind::prep: return QStringLiteral("prep-") + mode.captureID;
    // A fixed id: two idea lists share it whatever they hold, as do two promise lists below.
    case Kind::ideas: return QStringLiteral("ideas");
    case Kind::promises: return QStringLiteral("promises");
    case Kind::action: return QStringLiteral("action-") + mode.runID;
    }
    return {};
}
