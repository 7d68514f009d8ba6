/*
 * Decides what a note pane shows for one capture: which tab is in front, what fills it, and the
 * words of the status line. Signals from the host, its engine runs and the library lead to reload,
 * which replaces the stored facts as a whole and emits changed; the getters then derive their
 * answers from those facts, the tab and the style. Starting an engine only hands it to the host's
 * runs, and the outcome returns through the same signals. The tab moves by itself when an
 * enhancement finishes while the user's own notes are in front.
 */
#include "ui/notes/note_pane_model.h"

#include "library/context_library.h"
#include "ui/notes/note_draft.h"

#include <QVariantMap>

NotePaneModel::NotePaneModel(QObject *parent)
    : QObject(parent)
{
    connect(&ContextLibrary::shared(), &ContextLibrary::enginesChanged, this, &NotePaneModel::reload);
}

NotesHost *NotePaneModel::host() const
{
    // The QPointer is null when no host was set or the set one was destroyed; the global host then
    // stands in.
    return host_ ? host_.data() : NotesHost::current();
}

void NotePaneModel::setHost(NotesHost *host)
{
    host_ = host;
    follow();
    // Read directly instead of through reload: a change of host could look like an enhancement
    // that just finished and would switch the tab. The parameter hides the method of the same
    // name, hence this->.
    facts_ = NoteFacts::of(captureID_, this->host());
    emit changed();
}

void NotePaneModel::follow()
{
    for (const auto &c : followed_)
        disconnect(c);
    followed_.clear();
    // Without a host the list stays empty, which setCaptureID takes as the sign to try again.
    NotesHost *h = host();
    if (!h)
        return;
    followed_ << connect(h, &NotesHost::sessionChanged, this, &NotePaneModel::reload)
              << connect(&h->engineRuns(), &HandoffRuns::runsChanged, this, &NotePaneModel::reload)
              << connect(&h->engineRuns(), &HandoffRuns::revisionChanged, this, &NotePaneModel::reload);
}

void NotePaneModel::setCaptureID(const QString &id)
{
    if (id == captureID_)
        return;
    captureID_ = id;
    ContextLibrary::shared().showCaptures(this, id.isEmpty() ? QStringList() : QStringList{id});
    // The connections belong to the host, not the capture, so they are made here only if there was
    // no host to follow earlier.
    if (followed_.isEmpty())
        follow();
    facts_ = NoteFacts::of(captureID_, host());  // no automatic switch on first sight
    emit captureIDChanged();
    emit changed();
}

void NotePaneModel::setStyle(int style)
{
    // Any value other than page falls back to window, so 5 gives window.
    const Style next = style == page ? page : window;
    if (next == style_)
        return;
    style_ = next;
    emit changed();
}

void NotePaneModel::setTab(int tab)
{
    // Clamped before the cast, so the enum never holds a value outside its range: -1 becomes 0 and
    // 7 becomes 2.
    const auto next = MeetingNotesTab(qBound(0, tab, 2));
    if (next == tab_)
        return;
    tab_ = next;
    // Two signals, because the tab property notifies through the first, while the content, status
    // and tab row that depend on it notify through the second.
    emit tabChanged();
    emit changed();
}

// Looks the record up on each call, so the result is null as long as the library does not know the
// capture.
NoteDraft *NotePaneModel::draft() const
{
    if (captureID_.isEmpty())
        return nullptr;
    const auto record = ContextLibrary::shared().record(captureID_);
    return record ? NoteDraft::of(*record) : nullptr;
}

void NotePaneModel::reload()
{
    // Must be read before the facts are replaced, or the end of a run could not be noticed. A run
    // that ends without enhanced notes leaves the tab alone.
    const bool wasEnhancing = facts_.enhancing();
    facts_ = NoteFacts::of(captureID_, host());
    // A finished enhancement comes forward only for a user still on their own notes.
    if (wasEnhancing && !facts_.enhancing() && facts_.enhanced && tab_ == MeetingNotesTab::mine)
        setTab(int(MeetingNotesTab::enhanced));
    emit changed();
}

QDateTime NotePaneModel::liveStartedAt() const
{
    return facts_.live ? facts_.live->record().meta.startedAt : QDateTime();
}

bool NotePaneModel::showTabRow() const
{
    return tab_ != MeetingNotesTab::handoffs && (hasEnhanced() || enhancing());
}

QVariantList NotePaneModel::tabItems() const
{
    // While notes are enhanced a second time, the earlier result is still there to read, so the
    // title stays "Enhanced".
    const QString enhancedTitle = !hasEnhanced() && enhancing() ? QStringLiteral("Enhancing…") : QStringLiteral("Enhanced");
    return {QVariantMap{{QStringLiteral("value"), int(MeetingNotesTab::mine)}, {QStringLiteral("title"), QStringLiteral("My notes")}},
            QVariantMap{{QStringLiteral("value"), int(MeetingNotesTab::enhanced)}, {QStringLiteral("title"), enhancedTitle}}};
}

QString NotePaneModel::engineMenuLabel() const
{
    const auto engine = ContextLibrary::shared().engine(facts_.enhanceEngineID);
    return engine ? engine->name : QStringLiteral("Notes");
}

QVariantList NotePaneModel::menuEngines() const
{
    QVariantList list;
    for (const Engine &engine : ContextLibrary::shared().engines(EngineScope::meeting)) {
        // Offers only engines that produce a hand-off, without the one that made the enhanced
        // notes; regenerate covers that one.
        if (engine.result.kind != EngineResult::Kind::handoff || engine.id == facts_.enhanceEngineID)
            continue;
        list.append(QVariantMap{{QStringLiteral("id"), engine.id}, {QStringLiteral("name"), engine.name}});
    }
    return list;
}

bool NotePaneModel::showStatus() const
{
    return tab_ != MeetingNotesTab::handoffs && (live() || facts_.run || hasEnhanced());
}

QString NotePaneModel::statusKind() const
{
    if (live())
        return QStringLiteral("live");
    // A run outranks finished notes: after a failed second enhancement the status reads "failed"
    // although the earlier enhanced text is still shown.
    if (facts_.run)
        return facts_.run->failed ? QStringLiteral("failed") : QStringLiteral("enhancing");
    if (tab_ == MeetingNotesTab::enhanced && hasEnhanced())
        return QStringLiteral("enhanced");
    return QStringLiteral("notes");
}

QString NotePaneModel::liveWords() const
{
    return style_ == window ? QStringLiteral("Corvalint Bar is listening ·") : QStringLiteral("Recording ·");
}

QString NotePaneModel::liveTrailer() const
{
    if (!facts_.live)
        return {};
    // The newest transcript line in quotes, or a hint until there is one.
    if (const auto line = NoteTexts::latestLine(*facts_.live))
        return QStringLiteral("· “") + *line + QStringLiteral("”");
    return QStringLiteral("· Write what matters. Corvalint Bar hears the rest.");
}

QString NotePaneModel::statusText() const
{
    const QString kind = statusKind();
    if (kind == QLatin1String("live"))
        return liveWords() + QLatin1Char(' ') + liveTrailer();
    if (kind == QLatin1String("enhancing"))
        return QStringLiteral("Enhancing from your notes and the transcript…");
    // The run can be read without a check, as statusKind answers "failed" only when there is one.
    if (kind == QLatin1String("failed"))
        return QStringLiteral("Couldn't enhance: ") + facts_.run->message;
    if (kind == QLatin1String("enhanced"))
        return QStringLiteral("Your words in black. Corvalint Bar's additions in gray.");
    return hasEnhanced() ? QStringLiteral("Your notes, exactly as typed. Enhancing never changes them.")
                         : QStringLiteral("Your notes, exactly as typed.");
}

QString NotePaneModel::content() const
{
    switch (tab_) {
    case MeetingNotesTab::mine: return QStringLiteral("editor");
    case MeetingNotesTab::handoffs: return QStringLiteral("handoffs");
    case MeetingNotesTab::enhanced: break;
    }
    // For the enhanced tab: finished text first, even while a new run is under way, then the
    // placeholder during a first run. With neither, the editor keeps the pane from being blank.
    if (hasEnhanced())
        return QStringLiteral("enhanced");
    return enhancing() ? QStringLiteral("placeholder") : QStringLiteral("editor");
}

void NotePaneModel::regenerate()
{
    NotesHost *h = host();
    const auto engine = ContextLibrary::shared().engine(facts_.enhanceEngineID);
    // Runs the same engine again and leaves the tab as it is; the new text arrives through reload.
    if (h && engine && !captureID_.isEmpty())
        h->engineRuns().handOff(*engine, captureID_);
}

void NotePaneModel::runEngine(const QString &engineID)
{
    NotesHost *h = host();
    const auto engine = ContextLibrary::shared().engine(engineID);
    // An unknown engine, no host or no capture leaves the tab unchanged, so the user is not taken
    // to a hand-off that never started.
    if (!h || !engine || captureID_.isEmpty())
        return;
    h->engineRuns().handOff(*engine, captureID_);
    setTab(int(MeetingNotesTab::handoffs));
}

void NotePaneModel::backToNotes()
{
    // Returns to the enhanced notes when there are some, not to the tab the user came from.
    setTab(int(hasEnhanced() ? MeetingNotesTab::enhanced : MeetingNotesTab::mine));
}
