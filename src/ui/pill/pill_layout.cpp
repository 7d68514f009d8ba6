#include "ui/pill/pill_layout.h"

namespace {
QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

QString PillContent::kindName(Kind kind)
{
    switch (kind) {
    case Kind::choose: return QStringLiteral("choose");
    case Kind::working: return QStringLiteral("working");
    case Kind::done: return QStringLiteral("done");
    case Kind::message: return QStringLiteral("message");
    case Kind::offerCapture: return QStringLiteral("offerCapture");
    case Kind::asking: return QStringLiteral("asking");
    case Kind::answer: return QStringLiteral("answer");
    case Kind::prep: return QStringLiteral("prep");
    case Kind::meeting: return QStringLiteral("meeting");
    case Kind::ideas: return QStringLiteral("ideas");
    case Kind::promises: return QStringLiteral("promises");
    case Kind::action: return QStringLiteral("action");
    case Kind::idle: return QStringLiteral("idle");
    case Kind::recording: return QStringLiteral("recording");
    case Kind::home: return QStringLiteral("home");
    case Kind::callEnded: return QStringLiteral("callEnded");
    case Kind::ask: return QStringLiteral("ask");
    }
    return {};
}

namespace PillLayout {

int width(const PillContent &mode, bool hovering, bool consent)
{
    using K = PillContent::Kind;
    switch (mode.kind) {
    case K::choose: return 440;
    case K::working:
    case K::done: return 340;
    case K::message:
    case K::asking:
    case K::action: return 400;
    case K::offerCapture:
    case K::callEnded: return 420;
    case K::answer: return mode.answerHasAction ? 460 : 480;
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

QString key(const PillContent &mode, bool hovering, bool consent)
{
    using K = PillContent::Kind;
    switch (mode.kind) {
    case K::idle:
        return QStringLiteral("idle-") + flag(hovering);
    case K::recording:
        return QStringLiteral("recording-") + flag(consent) + QLatin1Char('-') + flag(hovering);
    case K::answer:
        return QStringLiteral("answer-") + mode.answerThread + QLatin1Char('-') + mode.answerQuestion;
    default:
        return (mode.description.isEmpty() ? PillContent::kindName(mode.kind) : mode.description).left(120);
    }
}

double radius(double width, double height)
{
    if (height > 34)
        return width >= 520 ? 22 : 20;
    return height / 2;
}

} // namespace PillLayout
