/*
 * Shows what an answer's proposed action would do and carries it out from inside the pill. The
 * target, the rows and the button's state are worked out again from the current answer on each
 * call, while the phase and the clashes come from review_. perform() hands a request to review_,
 * whose signals return through the constructor's connections: settled is logged and a success
 * reported to the pill, mailOpened becomes a message, and runQueued tells the pill that a command
 * has started. The pill can be absent, so pill_ is tested before it is used.
 */
#include "ui/pill/pill_review_model.h"

#include "agents/url_opener.h"
#include "library/app_log.h"
#include "memory/memory_store.h"
#include "ui/actions/app_launcher.h"
#include "ui/actions/review_content.h"
#include "ui/pill/answer_page.h"
#include "ui/kit/app_icons.h"
#include "ui/pill/pill_view_model.h"

const QString PillReviewModel::noMailApp = QStringLiteral("No mail app could open the draft. Set a default mail app.");

namespace {
constexpr int kReminderRows = 4;
constexpr int kMailLines = 14;
constexpr int kConnectorLines = 12;
} // namespace

PillReviewModel::PillReviewModel(QObject *parent) : PillAnswerFollower(parent)
{
    connect(&review_, &ReviewAction::changed, this, &PillReviewModel::changed);
    // "Open" is offered once the calendar app is known to be installed.
    connect(&DesktopEntries::notifier(), &DesktopEntries::Notifier::changed, this, &PillReviewModel::changed);
    connect(&review_, &ReviewAction::settled, this, &PillReviewModel::logExport);
    connect(&review_, &ReviewAction::mailOpened, this, &PillReviewModel::tellMailDraft);
    connect(&review_, &ReviewAction::runQueued, this, [this](const ActionRun &run) {
        if (pill_)
            pill_->commandStarted(run.app);
    });
}

std::optional<AskTarget> PillReviewModel::target() const
{
    return AskTarget::from(answer_.action.value_or(QString()));
}

QList<ActionItem> PillReviewModel::items() const
{
    return ReviewContent::items(answer_.text, QDateTime::currentDateTime());
}

QStringList PillReviewModel::recipients() const
{
    QStringList out;
    for (const AskSource &source : answer_.sources) {
        // Only people count here, and a person without a known address is left out, so the list
        // can be shorter than the people cited, or empty.
        if (source.item.kind != SidebarItem::Kind::person)
            continue;
        if (const auto address = MemoryStore::shared().email(source.item.id, source.title))
            out << *address;
    }
    return out;
}

QVariantList PillReviewModel::fields() const
{
    // Items and recipients go in as functions, so the clock and the memory are read only if
    // ReviewContent calls them.
    return ReviewContent::fields(target(), AnswerPage::capitalized(answer_.action.value_or(QString())), answer_.text,
                                 answer_.displayText(), [this] { return items(); }, [this] { return recipients(); },
                                 conflicts(), {kReminderRows, false, kMailLines, kConnectorLines});
}

bool PillReviewModel::showsButton() const
{
    return review_.offers(target());
}

QString PillReviewModel::verb() const
{
    return ReviewContent::verb(target(), items().size(), phase() == Phase::failed);
}

bool PillReviewModel::canDo() const
{
    return ReviewContent::canDo(target(), answer_.text, items().size());
}

QVariantList PillReviewModel::doneActions() const
{
    // "Open" only where the desktop has a calendar app to start.
    return review_.doneActions(target(), answer_.text, true);
}

ReviewRequest PillReviewModel::request() const
{
    const auto t = target();
    const bool mail = t && t->kind == AskTarget::Kind::mail;
    return {t, answer_.question, answer_.text, answer_.thread, items(), mail ? recipients() : QStringList()};
}

void PillReviewModel::appear()
{
    review_.appear(request());
}

void PillReviewModel::logExport()
{
    // Without a target the logged place is empty; a kind other than reminders and calendar is
    // logged as other.
    const auto t = target();
    const QString where = !t                                         ? QString()
                          : t->kind == AskTarget::Kind::reminders ? QStringLiteral("reminders")
                          : t->kind == AskTarget::Kind::calendar  ? QStringLiteral("calendar")
                                                                  : QStringLiteral("other");
    const bool done = phase() == Phase::done;
    AppLog::write(done ? QStringLiteral("INFO") : QStringLiteral("ERROR"), QStringLiteral("action"),
                  QStringLiteral("pill review ") + where + QStringLiteral(": ") + phaseText());
    // Reports performed_ and not answer_, which may have moved on to another answer while the
    // export ran. A failure is only logged here.
    if (done && pill_)
        pill_->commandDone(performed_);
}

void PillReviewModel::tellMailDraft(bool opened)
{
    if (!pill_)
        return;
    // The message says the draft is open only when the desktop took it.
    if (opened) {
        // The desktop's mail program by its name, else in plain words.
        const QString mailApp = AppIcons::name(*AppIcons::forTarget(*target()), QStringLiteral("your mail app"));
        pill_->resignKey();
        pill_->showMessage(QStringLiteral("Draft open in ") + mailApp + QStringLiteral(". Press Send there."), false, 4);
    } else {
        pill_->showMessage(noMailApp, true, 10);
    }
}

void PillReviewModel::perform()
{
    // The request is built once, so the check and the export work on the same items and
    // recipients.
    const ReviewRequest asked = request();
    if (!review_.canPerform(asked))
        return;
    // Set after the check, so a refused press keeps the earlier export's answer, and before the
    // call, so it is in place even if settled arrives while perform() is still running.
    performed_ = answer_;
    review_.perform(asked);
}

// Runs a follow-up of a finished export. An id other than email and open does nothing, and without
// a pill neither of those two runs.
void PillReviewModel::doneAction(const QString &id)
{
    if (!pill_)
        return;
    if (id == QLatin1String("email")) {
        if (ReviewAction::emailAttendees(answer_.text))
            pill_->dismiss();
        else
            pill_->showMessage(noMailApp, true, 10);
    } else if (id == QLatin1String("open")) {
        // The first entry is the program and the rest are its arguments. With no calendar app
        // nothing is launched, but the pill still closes.
        const QStringList argv = AppLauncher::calendarAppCommand();
        if (!argv.isEmpty())
            UrlOpener::current().launch(argv.first(), argv.mid(1));
        pill_->dismiss();
    }
}
