/*
 * Gathers what a page shows about one capture: its library record, the draft of its notes, and
 * facts derived through the host. Setting the capture loads all three before signalling;
 * afterwards library changes to captures arrive in takeRecord, while engine, session and run
 * changes arrive in reload. Getters answer mostly from the stored results, so the stored state has
 * to be updated before a change signal goes out. The follow step must run again whenever the host
 * or the draft is replaced. Button actions go out through the host, except the reminders export,
 * which runs on a worker pool and reports back here.
 */
#include "ui/notes/note_document_model.h"

#include "agents/action_error.h"
#include "agents/reminders_export.h"
#include "library/context_library.h"
#include "library/workers.h"
#include "ui/core/ask_types.h"
#include "ui/notes/note_draft.h"
#include "ui/kit/app_icons.h"

#include <QFutureWatcher>
#include <QLocale>
#include <QVariantMap>
#include <QtConcurrent>

NoteDocumentModel::NoteDocumentModel(QObject *parent)
    : QObject(parent)
{
    connect(&ContextLibrary::shared(), &ContextLibrary::enginesChanged, this, &NoteDocumentModel::reload);
    // The page follows its capture: a title typed elsewhere, the end time
    // and call app written when the meeting stops.
    connect(&ContextLibrary::shared(), &ContextLibrary::capturesChanged, this, &NoteDocumentModel::takeRecord);
}

void NoteDocumentModel::takeRecord()
{
    // Runs on every capture change in the library, so the comparison below is what keeps changes
    // to other captures from signalling this page.
    auto record = captureID_.isEmpty() ? std::nullopt : ContextLibrary::shared().record(captureID_);
    if (record == record_)
        return;
    // A capture that went away keeps its last record on screen.
    if (!record)
        return;
    const bool wasFound = record_.has_value();
    record_ = std::move(record);
    chips_ = chipsOf(record_->meta);
    // The capture was set before its record existed. Only now can a draft be made, and its signals
    // have to be followed. The draft property notifies through captureIDChanged, so that signal
    // goes out although the ID is the same; without it views would keep a null draft.
    if (!wasFound) {
        draft_ = NoteDraft::of(*record_);
        follow();
        emit captureIDChanged();
    }
    emit recordChanged();
}

// A host set on this model wins. When none was set, or that one has been destroyed, the QPointer
// is null and the current global host is used.
NotesHost *NoteDocumentModel::host() const
{
    return host_ ? host_.data() : NotesHost::current();
}

void NoteDocumentModel::setHost(NotesHost *host)
{
    host_ = host;
    follow();
    reload();
}

// Drops the old connections before making new ones, so repeated calls never deliver a signal twice
// and a replaced draft no longer refreshes this page.
void NoteDocumentModel::follow()
{
    for (const auto &c : followed_)
        disconnect(c);
    followed_.clear();
    if (NotesHost *h = host()) {
        followed_ << connect(h, &NotesHost::sessionChanged, this, &NoteDocumentModel::reload)
                  << connect(&h->engineRuns(), &HandoffRuns::revisionChanged, this, &NoteDocumentModel::reload);
    }
    if (draft_) {
        followed_ << connect(draft_, &NoteDraft::savedChanged, this, &NoteDocumentModel::changed)
                  << connect(draft_, &NoteDraft::noticeChanged, this, &NoteDocumentModel::changed);
    }
}

void NoteDocumentModel::setCaptureID(const QString &id)
{
    if (id == captureID_)
        return;
    captureID_ = id;
    ContextLibrary::shared().showCaptures(this, id.isEmpty() ? QStringList() : QStringList{id});
    // An ID without a record yet is accepted: found stays false, and takeRecord fills in the rest
    // once the library has it.
    record_ = id.isEmpty() ? std::nullopt : ContextLibrary::shared().record(id);
    chips_ = record_ ? chipsOf(record_->meta) : QVariantList();
    draft_ = record_ ? NoteDraft::of(*record_) : nullptr;
    // The result text belongs to the capture before. Left in place, it would title the button and
    // keep it disabled for this one.
    reminders_.reset();
    follow();
    facts_ = NoteFacts::of(captureID_, host());
    emit captureIDChanged();
    emit recordChanged();
    emit changed();
}

NoteDraft *NoteDocumentModel::draft() const
{
    return draft_;
}

void NoteDocumentModel::reload()
{
    facts_ = NoteFacts::of(captureID_, host());
    emit changed();
}

// Builds the chips in a fixed order: time, people, then duration and call app when known. The day
// is worded relative to the given date, which callers can fix. Three attendees A, B and C show as
// "A, B"; none shows as "Me".
QVariantList NoteDocumentModel::chipsOf(const CaptureMeta &meta, const QDate &today)
{
    const auto chip = [](const QString &symbol, const QString &icon, const QString &text) {
        return QVariantMap{{QStringLiteral("symbol"), symbol}, {QStringLiteral("icon"), icon}, {QStringLiteral("text"), text}};
    };
    QVariantList chips;
    const QString when = NoteTexts::day(meta.startedAt, today) + QLatin1Char(' ')
                         + QLocale().toString(meta.startedAt.toLocalTime().time(), QLocale::ShortFormat);
    chips << chip(QStringLiteral("calendar"),
                  meta.eventID ? AppIcon::Source::app(QStringLiteral("Calendar")).token() : QString(), when);
    QString people = meta.attendees.value_or(QStringList()).mid(0, 2).join(QStringLiteral(", "));
    chips << chip(QStringLiteral("person.2"), {}, people.isEmpty() ? QStringLiteral("Me") : people);
    if (meta.endedAt)
        chips << chip({}, {}, NoteTexts::minutes(meta.startedAt.secsTo(*meta.endedAt)));
    if (meta.callApp) {
        const auto icon = AppIcons::meeting(meta.callApp, meta.callAppBundleID);
        chips << chip(QStringLiteral("video"), icon ? icon->token() : QString(), *meta.callApp);
    }
    return chips;
}

bool NoteDocumentModel::showNext() const
{
    return facts_.enhanced.has_value() && !facts_.live;
}

QList<Engine> NoteDocumentModel::chipEngines() const
{
    if (!record_)
        return {};
    // The second argument names the capture only while it is live, and is empty after the meeting.
    return AskScope::capture(captureID_).chipEngines(facts_.live ? captureID_ : QString());
}

QVariantList NoteDocumentModel::chipEngineList() const
{
    QVariantList list;
    if (!showNext())
        return list;
    for (const Engine &engine : chipEngines())
        list.append(QVariantMap{{QStringLiteral("id"), engine.id},
                                {QStringLiteral("name"), engine.name},
                                {QStringLiteral("description"), engine.description}});
    return list;
}

// Parses the enhanced notes again on each call, with the meeting's start as the reference time,
// and keeps only the items marked for inclusion. Empty until both a record and enhanced notes
// exist.
QList<ActionItem> NoteDocumentModel::items() const
{
    QList<ActionItem> mine;
    if (!record_ || !facts_.enhanced)
        return mine;
    for (const ActionItem &item : ActionItem::parse(*facts_.enhanced, record_->meta.startedAt)) {
        if (item.include)
            mine.append(item);
    }
    return mine;
}

bool NoteDocumentModel::showReminders() const
{
    if (!showNext())
        return false;
    const auto engines = chipEngines();
    // Hidden when an offered engine already sends to reminders, so the page does not show two ways
    // to do the same thing. With no engines at all, none_of is true and the button shows.
    return std::none_of(engines.begin(), engines.end(), [](const Engine &e) {
        return e.result.kind == EngineResult::Kind::action && e.result.app == QLatin1String("reminders");
    });
}

QString NoteDocumentModel::remindersTitle() const
{
    // The outcome of an export, success or error text, replaces the count. Before that, three
    // items read "Add 3 to Reminders".
    if (reminders_)
        return *reminders_;
    const auto count = items().size();
    if (count == 0)
        return QStringLiteral("No next steps for you");
    return QStringLiteral("Add %1 to Reminders").arg(count);
}

bool NoteDocumentModel::remindersEnabled() const
{
    // An error text also fills reminders_, so a failed export leaves the button disabled until
    // another capture is set.
    return !reminders_ && !exporting_ && !items().isEmpty();
}

QString NoteDocumentModel::remindersIcon() const
{
    // The desktop's calendar app stands for the reminders list; the symbol
    // until the look at the installed apps has found it.
    connect(&DesktopEntries::notifier(), &DesktopEntries::Notifier::changed, this, &NoteDocumentModel::changed,
            Qt::UniqueConnection);
    const auto app = DesktopEntries::calendarApp();
    return app ? AppIcon::Source::bundle(app->id).token() : QString();
}

QString NoteDocumentModel::footer() const
{
    // First match wins: a problem with the notes file outranks the live, enhanced and plain saved
    // texts.
    if (draft_ && !draft_->notice().isEmpty())
        return draft_->notice();
    const bool saved = draft_ && draft_->saved();
    if (facts_.live)
        return saved ? QStringLiteral("Saved just now") : QStringLiteral("Saved as you type");
    if (facts_.enhanced)
        return QStringLiteral("My notes preserved");
    return saved ? QStringLiteral("Saved") : QString();
}

void NoteDocumentModel::openInLibrary()
{
    if (NotesHost *h = host(); h && !captureID_.isEmpty())
        h->openInLibrary(captureID_);
}

void NoteDocumentModel::openAsk()
{
    if (NotesHost *h = host(); h && !captureID_.isEmpty())
        h->openAsk(captureID_);
}

void NoteDocumentModel::runEngine(const QString &engineID)
{
    NotesHost *h = host();
    const auto engine = ContextLibrary::shared().engine(engineID);
    if (h && engine && !captureID_.isEmpty())
        h->runEngineInPill(*engine, captureID_);
}

void NoteDocumentModel::sendToReminders()
{
    if (!record_ || !remindersEnabled())
        return;
    // Set and signalled before the work starts, so a second press finds the button disabled and
    // returns above.
    exporting_ = true;
    emit changed();
    // Copies for the worker, which must not touch members that the main thread may change
    // meanwhile.
    const QList<ActionItem> chosen = items();
    const CaptureRecord record = *record_;
    auto *watcher = new QFutureWatcher<QString>(this);
    // Connected before setFuture, so even an export that ends at once is reported. With this
    // object as context, the handler runs on its thread, and not at all once it is gone.
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher] {
        reminders_ = watcher->result();
        exporting_ = false;
        watcher->deleteLater();
        emit changed();
        emit remindersDone();
    });
    watcher->setFuture(QtConcurrent::run(Workers::pool(), [chosen, record]() -> QString {
        try {
            const int added = RemindersExport::add(chosen, record);
            return added == 1 ? QStringLiteral("Added 1 to Reminders")
                              : QStringLiteral("Added %1 to Reminders").arg(added);
        } catch (const ActionError &error) {
            return error.description();
        }
    }));
}
