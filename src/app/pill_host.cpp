#include "app/pill_host.h"

#include "agents/action_runner.h"
#include "app/app_model.h"

namespace {

QString quoted(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString date(const QDateTime &when)
{
    return when.isValid() ? when.toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("nil");
}

QString optional(const std::optional<QString> &text)
{
    return text ? quoted(*text) : QStringLiteral("nil");
}

QString fields(const QStringList &labelled)
{
    return QLatin1Char('(') + labelled.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString describeAnswer(const AskAnswer &a)
{
    QStringList sources;
    for (const AskSource &s : a.sources)
        sources << quoted(s.title) + QLatin1Char(':') + QString::number(int(s.item.kind)) + QLatin1Char(':')
                       + quoted(s.item.id);
    return QStringLiteral("AskAnswer") + fields({"question: " + quoted(a.question), "text: " + quoted(a.text),
                                                 "sources: [" + sources.join(QStringLiteral(", ")) + ']',
                                                 "thread: " + quoted(a.thread), "action: " + optional(a.action)});
}

QString describeOffer(const MeetingOffer &offer)
{
    const PrepEvent &e = offer.event;
    QStringList attendees;
    for (const auto &a : e.attendees)
        attendees << quoted(a.name) + QLatin1Char('<') + a.email + QLatin1Char('>');
    const QString event = QStringLiteral("PrepEvent")
                          + fields({"id: " + quoted(e.id), "title: " + quoted(e.title), "start: " + date(e.start),
                                    "end: " + date(e.end), "attendees: [" + attendees.join(", ") + ']',
                                    "notes: " + quoted(e.notes),
                                    "link: " + (e.link ? quoted(e.link->toString()) : QStringLiteral("nil"))});
    return QStringLiteral("MeetingOffer") + fields({"event: " + event, "briefID: " + optional(offer.briefID)});
}

} // namespace

namespace PillHost {

QString describe(const PillMode &m)
{
    using K = PillMode::Kind;
    const QString name = PillContent::kindName(PillContent::Kind(int(m.kind)));
    switch (m.kind) {
    case K::choose: return name + fields({"captureID: " + quoted(m.captureID)});
    case K::working:
    case K::done: return name + fields({"engineID: " + quoted(m.engineID), "captureID: " + quoted(m.captureID)});
    case K::message:
        return name + fields({"text: " + quoted(m.text), QStringLiteral("isError: ") + (m.isError ? "true" : "false")});
    case K::offerCapture: return name + fields({"app: " + quoted(m.text)});
    case K::asking: return name + fields({"question: " + quoted(m.text)});
    case K::answer: return name + fields({describeAnswer(m.answer)});
    case K::prep:
        return name + fields({"captureID: " + quoted(m.captureID), "title: " + quoted(m.text), "start: " + date(m.start)});
    case K::meeting: return name + fields({m.meeting ? describeOffer(*m.meeting) : QStringLiteral("nil")});
    case K::ideas: {
        QStringList ideas;
        for (const DailyIdea &i : m.ideas)
            ideas << QStringLiteral("DailyIdea")
                         + fields({"hook: " + quoted(i.hook), "angle: " + quoted(i.angle), "capture: " + quoted(i.capture)});
        return name + "([" + ideas.join(", ") + "])";
    }
    case K::promises: {
        QStringList ids;
        for (const QString &id : m.promiseIDs)
            ids << quoted(id);
        return name + "([" + ids.join(", ") + "])";
    }
    case K::action: return name + fields({"runID: " + quoted(m.runID)});
    case K::idle:
    case K::recording:
    case K::home:
    case K::callEnded:
    case K::ask: return name;
    }
    return name;
}

PillContent contentOf(const PillMode &m)
{
    PillContent c;
    c.kind = PillContent::Kind(int(m.kind));
    c.captureID = m.captureID;
    c.engineID = m.engineID;
    c.text = m.text;
    c.isError = m.isError;
    c.start = m.start;
    c.answerThread = m.answer.thread;
    c.answerQuestion = m.answer.question;
    c.answerHasAction = m.answer.action.has_value();
    c.runID = m.runID;
    c.meeting = m.meeting;
    c.ideas = m.ideas;
    c.promiseIDs = m.promiseIDs;
    c.description = describe(m);
    return c;
}

void show(AppModel &model, PillController &pill, PillDesktop desktop)
{
    PillViewModel &view = pill.view();
    PillActions &actions = view.actions;
    actions.openHome = [&model] { model.openHome(); };
    actions.toggleCapture = [&model] { model.toggleCapture(); };
    actions.dismissPill = [&model] { model.dismissPill(); };
    actions.closeAsk = [&model] { model.closeAsk(); };
    actions.openNotes = [&model](const QString &id) { model.openNotes(id, MeetingNotesTab::mine); };
    actions.openAsk = [&model](const QString &id) { model.openAsk(id); };
    actions.cancelRun = [&model](const QString &c, const QString &e) { model.cancelRun(c, e); };
    actions.openResult = [&model](const QString &c, const std::optional<QString> &e) { model.openResult(c, e); };
    actions.takeNotes = [&model] { model.takeNotes(NoteSurface::beside); };
    actions.openPrep = [&model](const QString &id) { model.openPrep(id); };
    actions.joinMeeting = [&model](const MeetingOffer &offer) { model.joinMeeting(offer); };
    actions.handOff = [&model](const Engine &e, const QString &c) { model.handOff(e, c, std::nullopt, false); };
    actions.openRun = [&model](const QString &id) { model.openRun(id); };
    actions.openRunResult = [&model](const QString &id) { model.openRunResult(id); };
    actions.makeIdea = [&model](const DailyIdea &idea, const QList<DailyIdea> &shown) { model.makeIdea(idea, shown); };
    actions.completePromise = [&model](const QString &id, const QStringList &shown) { model.completePromise(id, shown); };
    actions.completeLater = [&model](const QString &id, const QStringList &shown) { model.completeLater(id, shown); };
    actions.openPromises = [&model] { model.openPromises(); };

    model.hooks.isPillHovering = [&pill] { return pill.isHovering(); };
    model.hooks.pillBecomeKey = [&pill] { pill.becomeKey(); };
    model.hooks.pillResignKey = [&pill] { pill.resignKey(); };

    auto follow = [&model, &view] {
        view.setContent(contentOf(model.mode()));
        view.setConsentHint(model.showConsentHint());
        view.setSession(model.session());
        view.setInboxCount(model.inboxCount());
        view.setActionsActive(ActionRunner::shared().hasActive());
    };
    follow();
    QObject::connect(&model, &AppModel::modeChanged, &view, follow);
    QObject::connect(&model, &AppModel::showConsentHintChanged, &view, follow);
    QObject::connect(&model, &AppModel::sessionChanged, &view, follow);
    QObject::connect(&model, &AppModel::inboxChanged, &view, follow);
    QObject::connect(&ActionRunner::shared(), &ActionRunner::runsChanged, &view, follow);
    // A click in another app closes the home page.
    QObject::connect(&pill, &PillController::clickedOutside, &model, [&model] {
        if (model.mode().kind == PillMode::Kind::home)
            model.dismissPill();
    });

    pill.setDesktop(std::move(desktop));
    pill.show();
}

} // namespace PillHost
