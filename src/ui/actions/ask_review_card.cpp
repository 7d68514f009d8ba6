#include "ui/actions/ask_review_card.h"

#include "agents/action_error.h"
#include "agents/action_runner.h"
#include "agents/email_draft.h"
#include "agents/event_export.h"
#include "agents/reminders_export.h"
#include "library/context_library.h"
#include "library/engine.h"
#include "library/text_utils.h"
#include "memory/memory_store.h"
#include "ui/actions/app_launcher.h"
#include "ui/actions/run_looks.h"
#include "ui/actions/run_views.h"
#include "ui/pill/app_icons.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <QTimer>

namespace ReviewContent {

QList<ActionItem> items(const QString &text, const QDateTime &madeOn)
{
    const QList<ActionItem> all = ActionItem::parse(text, madeOn);
    QList<ActionItem> mine;
    for (const ActionItem &item : all)
        if (item.include)
            mine << item;
    return mine.isEmpty() ? all : mine;
}

QStringList recipients(const QList<ReviewSource> &sources)
{
    QStringList found;
    for (const ReviewSource &source : sources) {
        if (source.kind == ReviewSource::Kind::capture) {
            if (const auto record = ContextLibrary::shared().record(source.id))
                found << record->meta.attendeeEmails.value_or(QStringList());
        } else if (source.kind == ReviewSource::Kind::person) {
            if (const auto address = MemoryStore::shared().email(source.id, source.title))
                found << *address;
        }
    }
    QStringList out;
    QSet<QString> seen;
    for (const QString &address : found) {
        const QString key = address.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out << address;
    }
    return out;
}

QVariantMap field(const QString &label, const QString &value, const std::optional<QString> &detail, bool warning)
{
    return {{QStringLiteral("kind"), QStringLiteral("field")},
            {QStringLiteral("label"), label},
            {QStringLiteral("value"), value},
            {QStringLiteral("detail"), detail.value_or(QString())},
            {QStringLiteral("hasDetail"), detail.has_value()},
            {QStringLiteral("warning"), warning}};
}

QVariantMap note(const QString &text)
{
    return {{QStringLiteral("kind"), QStringLiteral("note")}, {QStringLiteral("value"), text}};
}

QVariantMap textBlock(const QString &text, int lines)
{
    return {{QStringLiteral("kind"), QStringLiteral("text")},
            {QStringLiteral("value"), text},
            {QStringLiteral("lines"), lines}};
}

QVariantMap reminderRow(const ActionItem &item, int index, qsizetype count)
{
    std::optional<QString> due;
    if (item.due)
        due = TextUtils::localMonthDay(item.due->toLocalTime().date(), QLocale::LongFormat, QLocale::ShortFormat,
                                       QLocale());
    return field(count == 1 ? QStringLiteral("Reminder") : QStringLiteral("Reminder ") + QString::number(index + 1),
                 item.task, due);
}

QVariantList mailRows(const EmailDraft &draft)
{
    return {field(QStringLiteral("To"), draft.recipients.isEmpty() ? AppIcons::withMailApp(QStringLiteral("Add in"), QStringLiteral("your mail app"))
                                                                   : draft.recipients.join(QStringLiteral(", "))),
            field(QStringLiteral("Subject"), draft.subject.isEmpty() ? QStringLiteral("No subject") : draft.subject)};
}

QString withText(const QStringList &with)
{
    if (with.isEmpty())
        return QStringLiteral("Just you");
    static const QRegularExpression bracketed(QStringLiteral("<[^>]*>"));
    QStringList shown;
    for (const QString &entry : with) {
        const QString name = TextUtils::trimSpacesAndTabs(QString(entry).remove(bracketed));
        shown << (name.isEmpty() ? entry : name);
    }
    return shown.join(QStringLiteral(", "));
}

// The calendar the event will go to, by the name the user gave it.
QString targetCalendar()
{
    const auto store = CalendarExport::eventStore();
    const auto target = store ? store->calendarForNewEvents() : std::nullopt;
    return target ? target->title : QStringLiteral("No calendar yet");
}

QVariantList calendarRows(const EventDraft &draft, const QStringList &conflicts)
{
    const QString calendar = targetCalendar();
    const QString zone =
        QTimeZone::systemTimeZone().displayName(QTimeZone::GenericTime, QTimeZone::ShortName, QLocale());
    return {field(QStringLiteral("Title"), draft.title),
            field(QStringLiteral("When"), draft.whenText(), zone.isEmpty() ? std::nullopt : std::optional(zone)),
            field(QStringLiteral("With"), withText(draft.with)),
            conflicts.isEmpty()
                ? field(QStringLiteral("Calendar"), calendar, QStringLiteral("no conflicts"))
                : field(QStringLiteral("Calendar"), calendar,
                        QStringLiteral("clashes with ") + conflicts.first(), true)};
}

QVariantMap appRow(const Connector &c)
{
    return c.status == Connector::Status::needsLogin
               ? field(QStringLiteral("App"), c.app,
                       QStringLiteral("log in to ") + c.app + QStringLiteral(" in Claude Code first"), true)
               : field(QStringLiteral("App"), c.app, QStringLiteral("through your Claude connector"));
}

QString notConnected(const QString &name)
{
    return name + QStringLiteral(" isn't connected. Add it in Claude: Settings → Connectors, then ask again.");
}

QString verb(const std::optional<AskTarget> &target, qsizetype itemCount, bool failed)
{
    if (failed)
        return QStringLiteral("Try again");
    if (!target)
        return {};
    switch (target->kind) {
    case AskTarget::Kind::calendar: return QStringLiteral("Add event");
    case AskTarget::Kind::mail: return QStringLiteral("Open draft");
    case AskTarget::Kind::reminders:
        return itemCount < 2 ? QStringLiteral("Add reminder")
                             : QStringLiteral("Add ") + QString::number(itemCount) + QStringLiteral(" reminders");
    case AskTarget::Kind::connector: {
        static const QHash<QString, QString> verbs{
            {QStringLiteral("Linear"), QStringLiteral("Create ticket")},
            {QStringLiteral("Jira"), QStringLiteral("Create ticket")},
            {QStringLiteral("Slack"), QStringLiteral("Post to Slack")},
            {QStringLiteral("Notion"), QStringLiteral("Create page")},
            {QStringLiteral("Gmail"), QStringLiteral("Create draft")},
            {QStringLiteral("HubSpot"), QStringLiteral("Log note")},
            {QStringLiteral("Attio"), QStringLiteral("Log note")},
            {QStringLiteral("Todoist"), QStringLiteral("Create task")},
            {QStringLiteral("Asana"), QStringLiteral("Create task")},
            {QStringLiteral("ClickUp"), QStringLiteral("Create task")},
            {QStringLiteral("Trello"), QStringLiteral("Create task")},
            {QStringLiteral("Monday"), QStringLiteral("Create task")},
        };
        const QString app = target->connector ? target->connector->app : QString();
        return verbs.value(app, QStringLiteral("Send to ") + app);
    }
    }
    return {};
}

bool canDo(const std::optional<AskTarget> &target, const QString &text, qsizetype itemCount)
{
    if (!target)
        return false;
    switch (target->kind) {
    case AskTarget::Kind::calendar: return EventDraft::parse(text).has_value();
    case AskTarget::Kind::mail: return true;
    case AskTarget::Kind::reminders: return itemCount > 0;
    case AskTarget::Kind::connector:
        return target->connector && target->connector->status != Connector::Status::needsLogin;
    }
    return false;
}

QString instruction(const QString &question, const QString &app)
{
    return QStringLiteral("I asked Corvalint Bar: \u201c") + question + QStringLiteral("\u201d. Do that in ") + app
           + QStringLiteral(", using the CONTENT below, which Corvalint Bar prepared for it.");
}

} // namespace ReviewContent

using ReviewContent::field;
using ReviewContent::note;
using ReviewContent::textBlock;

AskReviewCardModel::AskReviewCardModel(QObject *parent) : QObject(parent)
{
    connect(&ActionRunner::shared(), &ActionRunner::runsChanged, this, &AskReviewCardModel::changed);
}

void AskReviewCardModel::setAnswer(const AskAnswer &answer, const QString &action, const QDateTime &madeOn)
{
    question_ = answer.question;
    text_ = answer.text;
    thread_ = answer.thread;
    action_ = action;
    madeOn_ = madeOn;
    sources_.clear();
    for (const AskSource &source : answer.sources) {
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
    if (!t)
        return EngineResult::appName(action_);
    switch (t->kind) {
    case AskTarget::Kind::reminders: return QStringLiteral("Reminders");
    case AskTarget::Kind::mail: return AppIcons::name(*AppIcons::forTarget(*t), QStringLiteral("Mail"));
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

QString AskReviewCardModel::headerSymbol() const
{
    const auto t = target();
    if (!t)
        return QStringLiteral("exclamationmark.triangle");
    return t->connector ? t->connector->icon : QString();
}

QVariantList AskReviewCardModel::fields() const
{
    QVariantList rows;
    const auto t = target();
    if (!t) {
        rows << note(ReviewContent::notConnected(EngineResult::appName(action_)));
        return rows;
    }
    switch (t->kind) {
    case AskTarget::Kind::reminders: {
        const QList<ActionItem> list = items();
        if (list.isEmpty()) {
            rows << note(QStringLiteral("Corvalint Bar couldn't find a task in that. Ask again with what to do."));
            break;
        }
        for (int i = 0; i < std::min<qsizetype>(6, list.size()); ++i)
            rows << ReviewContent::reminderRow(list[i], i, list.size());
        if (list.size() > 6)
            rows << note(QStringLiteral("and ") + QString::number(list.size() - 6) + QStringLiteral(" more"));
        rows << field(QStringLiteral("List"), QStringLiteral("Corvalint Bar"));
        break;
    }
    case AskTarget::Kind::mail: {
        const EmailDraft draft = EmailDraft::parse(text_, recipients());
        rows << ReviewContent::mailRows(draft);
        rows << textBlock(draft.body, 10);
        break;
    }
    case AskTarget::Kind::calendar: {
        const auto draft = EventDraft::parse(text_);
        if (!draft) {
            rows << note(QStringLiteral("Corvalint Bar couldn't read a time. Ask again with a day."));
            break;
        }
        rows << ReviewContent::calendarRows(*draft, conflicts_);
        break;
    }
    case AskTarget::Kind::connector: {
        rows << ReviewContent::appRow(*t->connector);
        rows << textBlock(AskAnswer{question_, text_, {}, thread_, action_}.displayText(), 10);
        break;
    }
    }
    return rows;
}

QString AskReviewCardModel::phaseName() const
{
    switch (phase_) {
    case Phase::done: return QStringLiteral("done");
    case Phase::failed: return QStringLiteral("failed");
    case Phase::ready: return QStringLiteral("ready");
    case Phase::working: return QStringLiteral("working");
    }
    return {};
}

bool AskReviewCardModel::showsButton() const
{
    return !showsRun() && (phase_ == Phase::ready || phase_ == Phase::failed) && target().has_value();
}

QString AskReviewCardModel::verb() const
{
    return ReviewContent::verb(target(), items().size(), phase_ == Phase::failed);
}

bool AskReviewCardModel::canDo() const
{
    return ReviewContent::canDo(target(), text_, items().size());
}

QVariantList AskReviewCardModel::doneActions() const
{
    QVariantList out;
    const auto t = target();
    if (phase_ != Phase::done || !t)
        return out;
    if (t->kind == AskTarget::Kind::calendar) {
        const auto draft = EventDraft::parse(text_);
        if (draft && !draft->emails().isEmpty())
            out << QVariantMap{{QStringLiteral("id"), QStringLiteral("email")},
                               {QStringLiteral("title"), QStringLiteral("Email them")},
                               {QStringLiteral("help"), QStringLiteral("Invites aren't sent. Email them the time.")}};
    }
    if (t->kind == AskTarget::Kind::calendar || t->kind == AskTarget::Kind::reminders)
        out << QVariantMap{{QStringLiteral("id"), QStringLiteral("open")},
                           {QStringLiteral("title"), QStringLiteral("Open")},
                           {QStringLiteral("help"), QString()}};
    return out;
}

bool AskReviewCardModel::showsRun() const
{
    return runID_ && ActionRunner::shared().run(*runID_).has_value();
}

bool AskReviewCardModel::runActive() const
{
    const auto run = runID_ ? ActionRunner::shared().run(*runID_) : std::nullopt;
    return run && run->isActive();
}

QString AskReviewCardModel::runWord() const
{
    const auto run = runID_ ? ActionRunner::shared().run(*runID_) : std::nullopt;
    return run ? RunLooks::word(run->status) : QString();
}

QString AskReviewCardModel::runSymbol() const
{
    const auto run = runID_ ? ActionRunner::shared().run(*runID_) : std::nullopt;
    return run ? RunLooks::symbol(run->status) : QString();
}

bool AskReviewCardModel::runFailed() const
{
    const auto run = runID_ ? ActionRunner::shared().run(*runID_) : std::nullopt;
    return run && run->status == ActionRun::Status::failed;
}

void AskReviewCardModel::appear()
{
    const auto draft = EventDraft::parse(text_);
    conflicts_ = draft ? CalendarExport::conflicts(*draft) : QStringList();
    const auto t = target();
    if (t && t->kind == AskTarget::Kind::connector && t->connector) {
        const auto run = ActionRunner::shared().latest(t->connector->id, text_);
        runID_ = run ? std::optional(run->id) : std::nullopt;
    }
    emit changed();
}

void AskReviewCardModel::setPhase(Phase phase, const QString &text)
{
    phase_ = phase;
    phaseText_ = text;
    emit changed();
}

void AskReviewCardModel::perform()
{
    const auto t = target();
    if (!t || !canDo() || phase_ == Phase::working || phase_ == Phase::done)
        return;
    QPointer<AskReviewCardModel> self(this);
    const auto later = [](std::function<void()> work) {
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(work));
    };
    switch (t->kind) {
    case AskTarget::Kind::reminders: {
        const QList<ActionItem> list = items();
        const QString note = QStringLiteral("From Ask Corvalint Bar: ") + question_;
        setPhase(Phase::working);
        later([self, list, note] {
            try {
                const int n = RemindersExport::add(list, note);
                if (self)
                    self->setPhase(Phase::done, n == 1 ? QStringLiteral("Added to Reminders")
                                                       : QStringLiteral("Added ") + QString::number(n) + QStringLiteral(" to Reminders"));
            } catch (const ActionError &error) {
                if (self)
                    self->setPhase(Phase::failed, error.description());
            }
        });
        break;
    }
    case AskTarget::Kind::calendar: {
        const auto event = EventDraft::parse(text_);
        if (!event)
            return;
        const QString note = QStringLiteral("Booked by Corvalint Bar: ") + question_;
        setPhase(Phase::working);
        later([self, event = *event, note] {
            try {
                const auto added = CalendarExport::add(event, note);
                if (self)
                    self->setPhase(Phase::done, added == CalendarExport::Added::alreadyThere
                                                    ? QStringLiteral("Already there")
                                                    : QStringLiteral("Added to Calendar"));
            } catch (const ActionError &error) {
                if (self)
                    self->setPhase(Phase::failed, error.description());
            }
        });
        break;
    }
    case AskTarget::Kind::mail: {
        const EmailDraft draft = EmailDraft::parse(text_, recipients());
        // The draft is open only when the desktop took it.
        if (draft.open())
            setPhase(Phase::done, QStringLiteral("Draft open. Press Send there."));
        else
            setPhase(Phase::failed, QStringLiteral("Couldn't open a mail draft. Set a default mail app."));
        break;
    }
    case AskTarget::Kind::connector: {
        const Connector &c = *t->connector;
        const ActionRun run = ActionRunner::shared().enqueue(c, ReviewContent::instruction(question_, c.app), text_,
                                                             QStringLiteral("Ask Corvalint Bar: ") + question_,
                                                             std::nullopt, thread_);
        runID_ = run.id;
        emit changed();
        break;
    }
    }
}

void AskReviewCardModel::doneAction(const QString &id)
{
    if (id == QLatin1String("email")) {
        if (const auto draft = EventDraft::parse(text_))
            draft->invite().open();
    } else if (id == QLatin1String("open")) {
        AppLauncher::openCalendarApp();
    }
}

void AskReviewCardModel::details()
{
    if (runID_)
        RunDetailHost::shared().show(*runID_);
}
