/*
 * Feeds the notes page of one capture: its title, tabs, chips, whether it can be enhanced, and its
 * transcript as text. setCaptureID() loads everything afresh; after that, library, session and run
 * signals lead to reload(), which renews the facts, the title and the chips and emits changed().
 * Whether a transcript has lines comes from TranscriptLinesKnown, a shared cache that parses files
 * on a worker and reports through learned(). Title saves and transcript texts are also answered
 * through callbacks, which may run after the page has moved to another capture.
 */
#include "ui/notes/capture_note_model.h"

#include "library/app_log.h"
#include "library/context_library.h"
#include "library/meeting_link.h"
#include "library/text_utils.h"
#include "ui/kit/file_reveal.h"
#include "ui/capture/capture_dates.h"
#include "ui/capture/capture_detail_model.h"
#include "ui/kit/app_icons.h"
#include "memory/markdown_doc.h"
#include "memory/memory_store.h"
#include "ui/notes/note_draft.h"
#include "library/workers.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent>

#include <cmath>

QVariantMap CaptureNoteChip::toMap() const
{
    // Only whether the chip opens something is passed on; the target itself stays in C++, where
    // openChip() finds it again by index.
    return {{QStringLiteral("kind"), kind},
            {QStringLiteral("symbol"), symbol},
            {QStringLiteral("text"), text},
            {QStringLiteral("help"), help},
            {QStringLiteral("opens"), opens.has_value()},
            {QStringLiteral("icon"), icon}};
}

CaptureNoteModel::CaptureNoteModel(QObject *parent) : QObject(parent)
{
    connect(&ContextLibrary::shared(), &ContextLibrary::capturesChanged, this, &CaptureNoteModel::reload);
    connect(&ContextLibrary::shared(), &ContextLibrary::enginesChanged, this, &CaptureNoteModel::reload);
    // What the chips look attendees, the project and the call app up in.
    const auto lookupsChanged = [this] {
        // refreshChips() compares the capture's own data, which stays the same when a person or
        // project is renamed, so the flag forces a rebuild.
        chipsStale_ = true;
        if (refreshChips())
            emit chipsChanged();
    };
    connect(&MemoryStore::shared(), &MemoryStore::peopleChanged, this, lookupsChanged);
    connect(&MemoryStore::shared(), &MemoryStore::projectsChanged, this, lookupsChanged);
    connect(&MeetingPrep::shared(), &MeetingPrep::upcomingChanged, this, lookupsChanged);
    // Null stands for the shared state. The call is made for its follow(), which sets up the first
    // connections.
    setLibraryState(nullptr);
    // An answer about this capture's transcript can turn canEnhance() from false to true, so the
    // page has to ask again.
    connect(&TranscriptLinesKnown::shared(), &TranscriptLinesKnown::learned, this, [this](const QString &folder) {
        const auto rec = record();
        if (rec && rec->folder == folder)
            emit changed();
    });
}

NotesHost *CaptureNoteModel::host() const
{
    // A host given to setHost() wins; otherwise the one current at the time of the call is taken,
    // so the result can differ between calls.
    return host_ ? host_.data() : NotesHost::current();
}

LibraryState &CaptureNoteModel::state() const
{
    return state_ ? *state_ : LibraryState::shared();
}

void CaptureNoteModel::setHost(NotesHost *host)
{
    host_ = host;
    // Follows the new host before reading from it, so a change is not missed in between.
    follow();
    reload();
}

void CaptureNoteModel::setLibraryState(LibraryState *state)
{
    for (const auto &c : followed_)
        disconnect(c);
    followed_.clear();
    state_ = state;
    follow();
}

void CaptureNoteModel::follow()
{
    // Old connections go first; without this, each further call would make the slots run once more
    // per signal. With no host, only the library state is followed until the next call.
    for (const auto &c : followed_)
        disconnect(c);
    followed_.clear();
    followed_ << connect(&state(), &LibraryState::tabChanged, this, &CaptureNoteModel::takeLibraryTab)
              << connect(&state(), &LibraryState::focusChanged, this, &CaptureNoteModel::focusChanged);
    if (NotesHost *h = host()) {
        followed_ << connect(h, &NotesHost::sessionChanged, this, &CaptureNoteModel::reload)
                  << connect(&h->engineRuns(), &HandoffRuns::runsChanged, this, &CaptureNoteModel::reload)
                  << connect(&h->engineRuns(), &HandoffRuns::revisionChanged, this, &CaptureNoteModel::reload);
    }
}

void CaptureNoteModel::setCaptureID(const QString &id)
{
    if (id == captureID_)
        return;
    captureID_ = id;
    // An empty id passes an empty list, not a list holding an empty id.
    ContextLibrary::shared().showCaptures(this, id.isEmpty() ? QStringList() : QStringList{id});
    facts_ = NoteFacts::of(captureID_, host());
    const auto rec = record();
    storedTitle_ = rec ? rec->meta.title : QString();
    title_ = storedTitle_;
    // Needs the facts loaded above: whether the capture is live or enhanced decides the tab when
    // the library asks for none.
    tab_ = firstTab(facts_, state().tab());
    handoffEngine_.reset();
    showTranscript_ = false;
    followDraft();
    // The project chip is found by capture id, which refreshChips() does not compare, so two
    // captures with equal data could otherwise share chips.
    chipsStale_ = true;
    refreshChips();
    // The signals wait until every field belongs to the new capture, so a slot that reads several
    // properties sees no mix of old and new.
    emit captureIDChanged();
    emit titleChanged();
    emit tabChanged();
    emit showTranscriptChanged();
    emit chipsChanged();
    emit changed();
}

// Typing changes what the page offers (enhancing, "Copy my notes").
void CaptureNoteModel::followDraft()
{
    // Without this, typing in the draft of the capture shown before would still emit changed()
    // here.
    disconnect(draftLink_);
    if (const auto rec = record())
        draftLink_ = connect(NoteDraft::of(*rec), &NoteDraft::textChanged, this, &CaptureNoteModel::changed);
}

QString CaptureNoteModel::typedNotes() const
{
    const auto rec = record();
    return rec ? NoteDraft::of(*rec)->text() : QString();
}

void CaptureNoteModel::copy(const QString &text)
{
    const auto &hooks = CapturePageHooks::shared();
    if (hooks.copy)
        hooks.copy(text);
    if (hooks.showNotice)
        hooks.showNotice(QStringLiteral("Copied"));
}

void CaptureNoteModel::enhance()
{
    NotesHost *h = host();
    if (!h || captureID_.isEmpty())
        return;
    // The id is from the facts as last loaded, but the engine is looked up now, so one that has
    // since gone ends the request quietly.
    const auto engine = ContextLibrary::shared().engine(facts_.enhanceEngineID);
    if (!engine)
        return;
    h->engineRuns().handOff(*engine, captureID_);
}

void CaptureNoteModel::showInFolder()
{
    if (const auto rec = record())
        FileReveal::showItems({rec->folder});
}

void CaptureNoteModel::setTab(int tab)
{
    // Clamped so the cast stays within the tabs: -1 becomes 0 and 5 becomes 2.
    const auto next = MeetingNotesTab(qBound(0, tab, 2));
    if (next == tab_)
        return;
    tab_ = next;
    emit tabChanged();
}

void CaptureNoteModel::setTitle(const QString &title)
{
    if (title == title_)
        return;
    // Changes only the text in the field; the library keeps its title until saveTitle() has
    // written the new one.
    title_ = title;
    emit titleChanged();
}

void CaptureNoteModel::setShowTranscript(bool show)
{
    if (show == showTranscript_)
        return;
    showTranscript_ = show;
    emit showTranscriptChanged();
}

std::optional<CaptureRecord> CaptureNoteModel::record() const
{
    if (captureID_.isEmpty())
        return std::nullopt;
    // Looked up on each call, so callers get the library's present version, or nothing once the
    // capture has gone.
    return ContextLibrary::shared().record(captureID_);
}

void CaptureNoteModel::reload()
{
    facts_ = NoteFacts::of(captureID_, host());
    // A title stored elsewhere (or put back after a failed save) replaces the field.
    const auto rec = record();
    // Compared with the title last stored, not with the field, so a reload for another reason
    // keeps half-typed text. With "Sync" stored and "Sync w" typed, the field stays while the
    // library says "Sync" and is replaced once it says "Standup".
    if (rec && rec->meta.title != storedTitle_) {
        storedTitle_ = rec->meta.title;
        setTitle(storedTitle_);
    }
    if (refreshChips())
        emit chipsChanged();
    emit changed();
}

TranscriptLinesKnown &TranscriptLinesKnown::shared()
{
    // A QObject belongs to the thread that creates it, so the first call decides where the queued
    // answers below run.
    static TranscriptLinesKnown known;
    return known;
}

std::optional<bool> TranscriptLinesKnown::hasLines(const QString &folder)
{
    const QFileInfo file(folder + QStringLiteral("/transcript.json"));
    // Size and modification time stand for the content without opening the file. A missing file
    // gets size -1, which keeps it apart from an empty one.
    const Stamp stamp{file.exists() ? file.size() : -1, file.lastModified()};
    Known &known = known_[folder];
    if (known.answered && known.answeredFor == stamp)
        return known.hasLines;
    // The stamp asked for is kept apart from the one answered, so repeated calls while the worker
    // is busy do not queue the same read again, but a file that changed meanwhile does.
    if (!known.asked || known.askedFor != stamp) {
        known.asked = true;
        known.askedFor = stamp;
        // At the 257th folder every entry but this one is dropped. That clears the hash, so the
        // reference known must not be used after this point; the asked mark is set before it so
        // the kept copy carries it.
        if (known_.size() > 256)
            forgetOthers(folder);
        // The file is parsed on a worker; the answer comes with learned().
        Workers::pool()->start([this, folder, stamp] {
            const auto lines = ContextLibrary::readTranscript(folder);
            // A transcript that cannot be read and one without lines give the same answer, false.
            const bool hasLines = lines && !lines->isEmpty();
            // Goes back to this object's thread, so known_ is touched only there and needs no
            // lock.
            QMetaObject::invokeMethod(this, [this, folder, stamp, hasLines] {
                auto it = known_.find(folder);
                // An entry dropped by forgetOthers() during the read has nowhere to put the answer
                // either; its folder is asked about again on the next hasLines().
                if (it == known_.end() || it->askedFor != stamp)
                    return;  // the file changed again meanwhile
                it->answered = true;
                it->answeredFor = stamp;
                it->hasLines = hasLines;
                emit learned(folder);
            }, Qt::QueuedConnection);
        });
    }
    return std::nullopt;
}

bool TranscriptLinesKnown::lastAnswer(const QString &folder) const
{
    const auto it = known_.constFind(folder);
    // Does not compare stamps, so it may speak of an older version of the file. A folder not yet
    // answered gives false.
    return it != known_.constEnd() && it->answered && it->hasLines;
}

void TranscriptLinesKnown::forgetOthers(const QString &folder)
{
    // Copied out first, because clear() destroys the entry along with the rest.
    const Known kept = known_.value(folder);
    known_.clear();
    known_.insert(folder, kept);
}

bool CaptureNoteModel::transcriptHasLines(const QString &folder)
{
    // While the file is read after a change, the answer before holds.
    TranscriptLinesKnown &known = TranscriptLinesKnown::shared();
    // The first question about a folder has no earlier answer and gives false until learned()
    // makes the page ask again.
    return known.hasLines(folder).value_or(known.lastAnswer(folder));
}

bool CaptureNoteModel::canEnhance(const CaptureRecord &record, const NoteFacts &facts, const QString &typed,
                                  const std::optional<QString> &finishingID)
{
    // The tests on loaded data come first and the transcript last, since that one looks at the
    // disk and may start a read.
    if (record.meta.kind != CaptureKind::meeting || facts.live || facts.enhancing())
        return false;
    // Holds back just the capture the host is still finishing; others can be enhanced meanwhile.
    if (finishingID && *finishingID == record.id())
        return false;
    if (facts.enhanced)
        return false;
    // Typed notes are enough by themselves, so a meeting without a transcript can still be
    // enhanced.
    if (!typed.isEmpty())
        return true;
    return transcriptHasLines(record.folder);
}

bool CaptureNoteModel::canEnhance() const
{
    const auto rec = record();
    if (!rec)
        return false;
    NotesHost *h = host();
    // Takes the draft's present text, so the answer can change with each key; the link made in
    // followDraft() tells the page to ask again.
    return canEnhance(*rec, facts_, NoteDraft::of(*rec)->text(), h ? h->finishingCaptureID() : std::nullopt);
}

MeetingNotesTab CaptureNoteModel::firstTab(const NoteFacts &facts, LibraryTab requested)
{
    // An explicit request wins even while recording. After that a live meeting opens on the user's
    // own notes, even if enhanced notes exist.
    if (requested == LibraryTab::handoffs)
        return MeetingNotesTab::handoffs;
    if (facts.live)
        return MeetingNotesTab::mine;
    return facts.enhanced ? MeetingNotesTab::enhanced : MeetingNotesTab::mine;
}

void CaptureNoteModel::takeLibraryTab()
{
    LibraryState &s = state();
    if (s.tab() != LibraryTab::handoffs)
        return;
    handoffEngine_.reset();
    tab_ = MeetingNotesTab::handoffs;
    // Uses up the request, so the next capture does not open on the handoffs tab as well. The
    // tabChanged this causes comes back into this method, which then returns at the test above.
    s.setTab(LibraryTab::transcript);
    emit tabChanged();
}

void CaptureNoteModel::focusChanged()
{
    const auto &focus = state().focus();
    // A request for another capture is ignored. The focus is left in place, and only the
    // transcript is opened for it.
    if (focus && !captureID_.isEmpty() && focus->captureID == captureID_)
        setShowTranscript(true);
}

void CaptureNoteModel::appeared()
{
    if (const auto rec = record())
        NoteDraft::of(*rec)->refresh();
    // A tab or focus requested before this model was listening sent its signal unheard, so both
    // are picked up here.
    takeLibraryTab();
    focusChanged();
}

bool CaptureNoteModel::saveTitle()
{
    const QString trimmed = trimmedTitle(title_);
    const auto current = record();
    // False means there was nothing to save: blank text, no such capture, or the title it already
    // has. True means only that a save was started, not that it succeeded.
    if (trimmed.isEmpty() || !current || trimmed == current->meta.title)
        return false;
    CaptureRecord changedRecord = *current;
    changedRecord.meta.title = trimmed;
    // The title is stored once meta.json holds it; until then the field
    // shows what was typed and the library the title it had.
    ContextLibrary::shared().saveWhenWritten(
        changedRecord, this, [this, trimmed, before = current->meta.title, id = captureID_](bool ok, const QString &error) {
            // The page has moved on, and the title field now belongs to another capture.
            if (id != captureID_)
                return;
            if (!ok) {
                AppLog::write(QStringLiteral("ERROR"), QStringLiteral("notes"),
                              QStringLiteral("could not rename ") + id + QStringLiteral(": ") + error);
                // Puts back the title from before the save, which also discards anything typed
                // since.
                storedTitle_ = before;
                setTitle(storedTitle_);
                return;
            }
            // Kept equal to the library's new title, so the next reload() sees no outside change
            // and leaves the field alone.
            storedTitle_ = trimmed;
            // Tidies the field only if it still holds the saved title: after saving "Plan", " Plan
            // " becomes "Plan", but "Plan B" typed meanwhile stays.
            if (trimmedTitle(title_) == trimmed)
                setTitle(trimmed);
        });
    return true;
}

QString CaptureNoteModel::trimmedTitle(const QString &title)
{
    return TextUtils::trimSpacesAndTabs(title);
}

std::optional<QString> CaptureNoteModel::app(const CaptureMeta &meta, const QList<PrepEvent> &upcoming)
{
    // The app noted with the capture wins. Otherwise it is derived from the link of the event with
    // the same id, which works only while that event is in the upcoming list.
    if (meta.callApp)
        return meta.callApp;
    if (!meta.eventID)
        return std::nullopt;
    for (const auto &event : upcoming) {
        if (event.id == *meta.eventID)
            return event.link ? MeetingLink::app(*event.link) : std::nullopt;
    }
    return std::nullopt;
}

QList<CaptureNoteChip> CaptureNoteModel::attendeeChips(const CaptureMeta &meta, const PersonLookup &person)
{
    QList<CaptureNoteChip> chips;
    const QStringList names = meta.attendees.value_or(QStringList());
    const QStringList emails = meta.attendeeEmails.value_or(QStringList());
    // Names and emails match by position only when the lists are equally long. Otherwise an email
    // could go with the wrong person, so the lookup gets the name alone.
    const bool paired = emails.size() == names.size();
    // Five names give three chips and then "+2"; exactly three give no extra chip.
    for (qsizetype i = 0; i < qMin<qsizetype>(3, names.size()); ++i) {
        CaptureNoteChip chip{QStringLiteral("attendee"), QStringLiteral("person"), names.at(i), {}, {}};
        if (person) {
            // Without a match the chip still shows the name but has no target, so openChip()
            // ignores it.
            if (const auto match = person({names.at(i), paired ? emails.at(i) : QString()})) {
                chip.help = QStringLiteral("Open ") + match->name;
                chip.opens = SidebarItem::person(match->id);
            }
        }
        chips << chip;
    }
    if (names.size() > 3)
        chips << CaptureNoteChip{QStringLiteral("more"), {}, QStringLiteral("+%1").arg(names.size() - 3), {}, {}};
    return chips;
}

QList<CaptureNoteChip> CaptureNoteModel::chips() const
{
    const auto rec = record();
    if (!rec)
        return {};
    const CaptureMeta &meta = rec->meta;
    QList<CaptureNoteChip> list;
    // A capture tied to an event, or one made as preparation, shows the calendar app's icon beside
    // its date.
    const bool fromCalendar = meta.eventID.has_value() || meta.kind == CaptureKind::prep;
    list << CaptureNoteChip{QStringLiteral("date"), QStringLiteral("calendar"),
                            NoteTexts::day(meta.startedAt) + QLatin1Char(' ') + CaptureDates::shortTime(meta.startedAt),
                            {}, {},
                            fromCalendar ? AppIcon::Source::app(QStringLiteral("Calendar")).token() : QString()};
    // A lookup set on the model replaces the usual one.
    list << attendeeChips(meta, personLookup ? personLookup : PersonLookup(&MeetingPrep::person));
    if (const auto name = app(meta, MeetingPrep::shared().upcoming())) {
        const auto icon = AppIcons::meeting(name, meta.callAppBundleID);
        list << CaptureNoteChip{QStringLiteral("app"), QStringLiteral("video"), *name, {}, {},
                                icon ? icon->token() : QString()};
    }
    if (const auto entity = MemoryStore::shared().projectOfCapture(captureID_))
        list << CaptureNoteChip{QStringLiteral("project"), QStringLiteral("folder"), entity->name,
                                QStringLiteral("Open ") + entity->name, SidebarItem::project(entity->id)};
    return list;
}

bool CaptureNoteModel::refreshChips() const
{
    const auto rec = record();
    // Only what the chips show: the start, the kind, the attendees, the
    // meeting and the call app (not the title, the end or the memory marks).
    std::optional<CaptureMeta> meta;
    // Copied into an otherwise default value, so the comparison below ignores the rest, such as an
    // edited title. A new field used by chips() must be copied here too, or its changes go
    // unnoticed.
    if (rec) {
        meta.emplace();
        meta->kind = rec->meta.kind;
        meta->startedAt = rec->meta.startedAt;
        meta->attendees = rec->meta.attendees;
        meta->attendeeEmails = rec->meta.attendeeEmails;
        meta->eventID = rec->meta.eventID;
        meta->callApp = rec->meta.callApp;
        meta->callAppBundleID = rec->meta.callAppBundleID;
    }
    if (!chipsStale_ && meta == chipsMeta_)
        return false;
    chipsStale_ = false;
    chipsMeta_ = meta;
    QVariantList maps;
    for (const auto &chip : chips())
        maps << chip.toMap();
    // A rebuild can end in the same chips, for example when an unrelated person was renamed;
    // returning false then spares the page a signal.
    if (maps == chipMaps_)
        return false;
    chipMaps_ = maps;
    return true;
}

QVariantList CaptureNoteModel::chipMaps() const
{
    // Cheap to call often: the chips are rebuilt only when the stale flag is set or the compared
    // data changed.
    refreshChips();
    return chipMaps_;
}

void CaptureNoteModel::openChip(int index)
{
    // Builds the list again to reach the targets, which the maps leave out. The index counts in
    // the order of chips(), so both must keep the same order.
    const auto list = chips();
    if (index < 0 || index >= list.size() || !list.at(index).opens)
        return;
    if (NotesHost *h = host())
        h->openPage(*list.at(index).opens);
}

QString CaptureNoteModel::lengthText(const CaptureMeta &meta, bool enhancing)
{
    // Without an end time there is no length to work out, so the text falls back to a fixed word.
    const QString text = meta.endedAt ? NoteTexts::minutes(meta.startedAt.secsTo(*meta.endedAt)) : QStringLiteral("Saved");
    return enhancing ? QStringLiteral("Saved · ") + text : text;
}

QString CaptureNoteModel::lengthText() const
{
    const auto rec = record();
    return rec ? lengthText(rec->meta, enhancing()) : QString();
}

QString CaptureNoteModel::transcriptText(const QList<TranscriptSegment> &lines)
{
    QStringList out;
    for (const auto &line : ContextLibrary::merged(lines)) {
        // Rounded down to whole seconds: 3725.9 becomes 3725, which is 1 hour, 2 minutes and 5
        // seconds, written as [01:02:05].
        const qint64 s = qint64(std::floor(line.start));
        // Speaker and text go in through one arg() call, which fills both in a single pass, so
        // "%5" in the spoken text is not taken for a placeholder.
        out << QStringLiteral("[%1:%2:%3] %4: %5")
                   .arg(s / 3600, 2, 10, QLatin1Char('0'))
                   .arg((s % 3600) / 60, 2, 10, QLatin1Char('0'))
                   .arg(s % 60, 2, 10, QLatin1Char('0'))
                   .arg(line.speaker == Speaker::me ? QStringLiteral("Me") : QStringLiteral("Them"), line.text);
    }
    return out.join(QLatin1Char('\n'));
}

void CaptureNoteModel::transcriptTextOf(const CaptureRecord &record, const RecordingSession *session, QObject *context,
                                        std::function<void(const QString &)> then)
{
    // The live lines are taken here, where the recording lives; the saved
    // file is read, and either is merged and written out, on the worker.
    std::optional<QList<TranscriptSegment>> live;
    if (session)
        live = session->transcriptSoFar();
    // Owned by the context: if that is destroyed first, the watcher goes with it and the callback
    // is not run.
    auto *watcher = new QFutureWatcher<QString>(context);
    // Connected before setFuture(), so a task that finishes at once is still noticed.
    QObject::connect(watcher, &QFutureWatcher<QString>::finished, context, [watcher, then = std::move(then)] {
        watcher->deleteLater();
        then(watcher->result());
    });
    // The worker gets its own copies of the lines and the folder, because the record and the
    // session may be gone by the time it runs.
    watcher->setFuture(QtConcurrent::run(Workers::pool(), [live = std::move(live), folder = record.folder] {
        return transcriptText(live ? *live : ContextLibrary::readTranscript(folder).value_or(QList<TranscriptSegment>()));
    }));
}

void CaptureNoteModel::copyTranscript()
{
    const auto rec = record();
    if (!rec) {
        copy(QString());
        return;
    }
    // While the capture is live its session's lines are used; otherwise the saved file is read.
    // The copy is made later, when the text is ready.
    transcriptTextOf(*rec, facts_.live, this, [this](const QString &text) { copy(text); });
}

QList<float> CaptureNoteModel::recentLevels(const QList<float> &levels)
{
    // Keeps the newest seven, taken from the end: with ten levels, mid(3) gives those at 3 to 9.
    // Shorter lists come back unchanged, without padding.
    return levels.size() <= 7 ? levels : levels.mid(levels.size() - 7);
}
