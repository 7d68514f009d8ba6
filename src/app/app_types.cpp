#include "app/app_types.h"

PillMode PillMode::of(Kind kind)
{
    PillMode m;
    m.kind = kind;
    return m;
}

PillMode PillMode::choose(const QString &captureID)
{
    PillMode m = of(Kind::choose);
    m.captureID = captureID;
    return m;
}

PillMode PillMode::working(const QString &engineID, const QString &captureID)
{
    PillMode m = of(Kind::working);
    m.engineID = engineID;
    m.captureID = captureID;
    return m;
}

PillMode PillMode::done(const QString &engineID, const QString &captureID)
{
    PillMode m = working(engineID, captureID);
    m.kind = Kind::done;
    return m;
}

PillMode PillMode::message(const QString &text, bool isError)
{
    PillMode m = of(Kind::message);
    m.text = text;
    m.isError = isError;
    return m;
}

PillMode PillMode::offerCapture(const QString &app)
{
    PillMode m = of(Kind::offerCapture);
    m.text = app;
    return m;
}

PillMode PillMode::asking(const QString &question)
{
    PillMode m = of(Kind::asking);
    m.text = question;
    return m;
}

PillMode PillMode::answerMode(const AskAnswer &answer)
{
    PillMode m = of(Kind::answer);
    m.answer = answer;
    return m;
}

PillMode PillMode::prepMode(const QString &captureID, const QString &title, const QDateTime &start)
{
    PillMode m = of(Kind::prep);
    m.captureID = captureID;
    m.text = title;
    m.start = start;
    return m;
}

PillMode PillMode::meetingMode(const MeetingOffer &offer)
{
    PillMode m = of(Kind::meeting);
    m.meeting = offer;
    return m;
}

PillMode PillMode::ideasMode(const QList<DailyIdea> &ideas)
{
    PillMode m = of(Kind::ideas);
    m.ideas = ideas;
    return m;
}

PillMode PillMode::promisesMode(const QStringList &ids)
{
    PillMode m = of(Kind::promises);
    m.promiseIDs = ids;
    return m;
}

PillMode PillMode::action(const QString &runID)
{
    PillMode m = of(Kind::action);
    m.runID = runID;
    return m;
}

namespace {
InboxItem item(InboxItem::Kind kind)
{
    InboxItem i;
    i.kind = kind;
    return i;
}
} // namespace

InboxItem InboxItem::handoff(const QString &captureID)
{
    InboxItem i = item(Kind::handoff);
    i.captureID = captureID;
    return i;
}

InboxItem InboxItem::result(const QString &engineID, const QString &captureID)
{
    InboxItem i = item(Kind::result);
    i.engineID = engineID;
    i.captureID = captureID;
    return i;
}

InboxItem InboxItem::answerItem(const AskAnswer &answer)
{
    InboxItem i = item(Kind::answer);
    i.answer = answer;
    return i;
}

InboxItem InboxItem::prep(const QString &captureID, const QString &title, const QDateTime &start)
{
    InboxItem i = item(Kind::prep);
    i.captureID = captureID;
    i.title = title;
    i.start = start;
    return i;
}

InboxItem InboxItem::ideasItem(const QList<DailyIdea> &ideas)
{
    InboxItem i = item(Kind::ideas);
    i.ideas = ideas;
    return i;
}

InboxItem InboxItem::promisesItem(const QStringList &ids)
{
    InboxItem i = item(Kind::promises);
    i.promiseIDs = ids;
    return i;
}

InboxItem InboxItem::action(const QString &runID)
{
    InboxItem i = item(Kind::action);
    i.runID = runID;
    return i;
}

QString InboxItem::id() const
{
    switch (kind) {
    case Kind::handoff: return QStringLiteral("handoff-") + captureID;
    case Kind::result: return QStringLiteral("result-") + captureID + QLatin1Char('-') + engineID;
    case Kind::answer: return QStringLiteral("answer-") + answer.thread + QLatin1Char('-') + answer.question;
    case Kind::prep: return QStringLiteral("prep-") + captureID;
    case Kind::ideas: return QStringLiteral("ideas");
    case Kind::promises: return QStringLiteral("promises");
    case Kind::action: return QStringLiteral("action-") + runID;
    }
    return {};
}
