/*
 * Turns one Ask answer into the properties its card draws and passes the card's presses on to the
 * ReviewAction it owns. The inputs (question, text, thread, action word, date, sources) are stored
 * as given, while title, rows, verb and button state are worked out from them again on each read.
 * Input setters emit the one shared changed() signal, and the review's own changed() feeds into
 * it, so bindings read everything afresh. A press builds a new ReviewRequest from the current
 * inputs, so the review acts on what the card holds at that moment. Phase, clashes and the
 * followed run belong to the review, and setting an input doesn't touch them.
 */
#include "ui/actions/ask_review_card.h"

#include "agents/action_runner.h"
#include "library/app_log.h"
#include "library/engine.h"
#include "ui/actions/app_launcher.h"
#include "ui/actions/run_looks.h"
#include "ui/actions/run_views.h"
#include "ui/kit/app_icons.h"

AskReviewCardModel::AskReviewCardModel(QObject *parent) : QObject(parent)
{
    // Phase, run and clash properties also notify through the card's changed(), so without this
    // link a finished export or a moving run would not redraw the card.
    connect(&review_, &ReviewAction::changed, this, &AskReviewCardModel::changed);
}

// Fills all the inputs and emits once, so bindings never read a mix of the old answer and the new
// one, as they could between separate setter calls.
void AskReviewCardModel::setAnswer(const AskAnswer &answer, const QString &action, const QDateTime &madeOn)
{
    question_ = answer.question;
    text_ = answer.text;
    thread_ = answer.thread;
    action_ = action;
    madeOn_ = madeOn;
    sources_.clear();
    for (const AskSource &source : answer.sources) {
        // Only captures and people can yield mail addresses in ReviewContent::recipients(). The
        // remaining sidebar kinds fold into other, which that lookup skips.
        const auto kind = source.item.kind == SidebarItem::Kind::capture  ? ReviewSource::Kind::capture
                          : source.item.kind == SidebarItem::Kind::person ? ReviewSource::Kind::person
                                                                          : ReviewSource::Kind::other;
        sources_ << ReviewSource{source.title, kind, source.item.id};
    }
    emit changed();
}

void AskReviewCardModel::setQuestion(const QString &value)
{
    question_ = value;
    emit changed();
}

void AskReviewCardModel::setText(const QString &value)
{
    text_ = value;
    emit changed();
}

void AskReviewCardModel::setThread(const QString &value)
{
    thread_ = value;
    emit changed();
}

void AskReviewCardModel::setAction(const QString &value)
{
    action_ = value;
    emit changed();
}

void AskReviewCardModel::setMadeOn(const QDateTime &value)
{
    madeOn_ = value;
    emit changed();
}

void AskReviewCardModel::setSources(const QList<ReviewSource> &sources)
{
    sources_ = sources;
    emit changed();
}

// The kind travels as a word that setSourceList() reads back, so the two mappings must stay in
// step.
QVariantList AskReviewCardModel::sourceList() const
{
    QVariantList out;
    for (const ReviewSource &s : sources_) {
        const QString kind = s.kind == ReviewSource::Kind::capture  ? QStringLiteral("capture")
                             : s.kind == ReviewSource::Kind::person ? QStringLiteral("person")
                                                                    : QStringLiteral("other");
        out << QVariantMap{{QStringLiteral("title"), s.title}, {QStringLiteral("kind"), kind}, {QStringLiteral("id"), s.id}};
    }
    return out;
}

// Missing keys read as empty strings and an unknown kind word counts as other, so a partial map
// still makes an entry: {title: "Notes", kind: "x"} becomes an other source with an empty id.
void AskReviewCardModel::setSourceList(const QVariantList &list)
{
    QList<ReviewSource> sources;
    for (const QVariant &v : list) {
        const QVariantMap m = v.toMap();
        const QString kind = m.value(QStringLiteral("kind")).toString();
        sources << ReviewSource{m.value(QStringLiteral("title")).toString(),
                                kind == QLatin1String("capture")  ? ReviewSource::Kind::capture
                                : kind == QLatin1String("person") ? ReviewSource::Kind::person
                                                                  : ReviewSource::Kind::other,
                                m.value(QStringLiteral("id")).toString()};
    }
    setSources(sources);
}

std::optional<AskTarget> AskReviewCardModel::target() const
{
    return AskTarget::from(action_);
}

QString AskReviewCardModel::title() const
{
    const auto t = target();
    // Without a target the header still names the app the action word asked for, the same name
    // that fields() puts in its "isn't connected" note.
    if (!t)
        return EngineResult::appName(action_);
    switch (t->kind) {
    case AskTarget::Kind::reminders: return QStringLiteral("Reminders");
    case AskTarget::Kind::mail: return AppIcons::name(*AppIcons::forTarget(*t), QStringLiteral("Email"));
    case AskTarget::Kind::calendar: return AppIcons::name(*AppIcons::forTarget(*t), QStringLiteral("Calendar"));
    case AskTarget::Kind::connector: return t->connector ? t->connector->app : QString();
    }
    return {};
}

QString AskReviewCardModel::headerIcon() const
{
    const auto t = target();
    if (!t)
        return {};
    const auto source = AppIcons::forTarget(*t);
    return source ? source->token() : QString();
}

// The warning sign stands for an action without a target. A target has a symbol only through its
// connector; otherwise this is empty and headerIcon() has to supply the picture.
QString AskReviewCardModel::headerSymbol() const
{
    const auto t = target();
    if (!t)
        return QStringLiteral("exclamationmark.triangle");
    return t->connector ? t->connector->icon : QString();
}

QVariantList AskReviewCardModel::fields() const
{
    // Items and recipients go in as callables because only the branch for the target's kind calls
    // them: an event card never runs the address lookup in the library and the memory store.
    return ReviewContent::fields(target(), EngineResult::appName(action_), text_,
                                 AskAnswer{question_, text_, {}, thread_, action_}.displayText(),
                                 [this] { return items(); }, [this] { return recipients(); }, conflicts(), {6, true, 10, 10});
}

QString AskReviewCardModel::verb() const
{
    return ReviewContent::verb(target(), items().size(), phase() == Phase::failed);
}

bool AskReviewCardModel::showsButton() const
{
    return review_.offers(target());
}

bool AskReviewCardModel::canDo() const
{
    return ReviewContent::canDo(target(), text_, items().size());
}

QVariantList AskReviewCardModel::doneActions() const
{
    // False keeps "Open" on offer without a calendar app, since openCalendarApp() can fall back to
    // the calendars folder.
    return review_.doneActions(target(), text_, false);
}

// Turns false again once the runner no longer holds the run, even though runID() still returns its
// id.
bool AskReviewCardModel::showsRun() const
{
    return review_.run().has_value();
}

bool AskReviewCardModel::runActive() const
{
    const auto run = review_.run();
    return run && run->isActive();
}

QString AskReviewCardModel::runWord() const
{
    const auto run = review_.run();
    return run ? RunLooks::word(run->status) : QString();
}

QString AskReviewCardModel::runSymbol() const
{
    const auto run = review_.run();
    return run ? RunLooks::symbol(run->status) : QString();
}

bool AskReviewCardModel::runFailed() const
{
    const auto run = review_.run();
    return run && run->status == ActionRun::Status::failed;
}

// Addresses are looked up for a mail alone, which spares the other kinds the library and memory
// reads.
ReviewRequest AskReviewCardModel::request() const
{
    const auto t = target();
    const bool mail = t && t->kind == AskTarget::Kind::mail;
    return {t, question_, text_, thread_, items(), mail ? recipients() : QStringList()};
}

void AskReviewCardModel::appear()
{
    review_.appear(request());
}

void AskReviewCardModel::perform()
{
    review_.perform(request());
}

// The ids are those handed out by doneActions(); any other id does nothing.
void AskReviewCardModel::doneAction(const QString &id)
{
    if (id == QLatin1String("email")) {
        // Nothing shows on the desktop when no program took the draft: the
        // card says so, or the click would seem to do nothing.
        const bool opened = ReviewAction::emailAttendees(text_);
        // A success also clears the message left by an earlier failed press.
        doneError_ = opened ? QString() : ReviewAction::noMailDraft;
        AppLog::write(opened ? QStringLiteral("INFO") : QStringLiteral("ERROR"), QStringLiteral("action"),
                      QStringLiteral("ask card: ")
                          + (opened ? QStringLiteral("mail draft to the attendees handed to the desktop")
                                    : QStringLiteral("no mail draft to the attendees: ") + doneError_));
        emit changed();
    } else if (id == QLatin1String("open")) {
        AppLauncher::openCalendarApp();
    }
}

void AskReviewCardModel::details()
{
    // An empty id means no run was queued or found for this card, so there are no details to show.
    if (const QString id = review_.runID(); !id.isEmpty())
        RunDetailHost::shared().show(id);
}
