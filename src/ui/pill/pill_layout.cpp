/*
 * Turns a pill mode, the hover state and the consent state into a width, a content key and a
 * corner radius; nothing is stored, so equal inputs give equal results.
 */
#include "ui/pill/pill_layout.h"

namespace {
QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

namespace PillLayout {

int width(const PillMode &mode, bool hovering, bool consent)
{
    using K = PillMode::Kind;
    switch (mode.kind) {
    case K::choose: return 440;
    case K::working:
    case K::done: return 340;
    case K::message:
    case K::asking:
    case K::action: return 400;
    case K::offerCapture:
    case K::callEnded: return 420;
    case K::answer: return mode.answer.action.has_value() ? 460 : 480;
    case K::prep:
    case K::meeting: return 460;
    case K::ideas:
    case K::promises: return 520;
    case K::idle: return hovering ? 236 : 46;
    case K::recording: return consent ? 400 : (hovering ? 340 : 236);
    case K::home: return 560;
    case K::ask: return 480;
    }
    return 46;
}

QString key(const PillMode &mode, bool hovering, bool consent)
{
    using K = PillMode::Kind;
    switch (mode.kind) {
    case K::idle:
        return QStringLiteral("idle-") + flag(hovering);
    case K::recording:
        return QStringLiteral("recording-") + flag(consent) + QLatin1Char('-') + flag(hovering);
    case K::answer:
        // The answer's text and action are left out, so a rewritten answer to the same question in
        // the same thread keeps its key and its page.
        return QStringLiteral("answer-") + mode.answer.thread + QLatin1Char('-') + mode.answer.question;
    default:
        // description(120) may run past the limit, so left(120) cuts it; descriptions that differ
        // only after the 120th character share a key.
        return mode.description(120).left(120);
    }
}

double radius(double width, double height)
{
    if (height > 34)
        return width >= 520 ? 22 : 20;
    return height / 2;
}

} // namespace PillLayout
