/*
 * Runs the form for one engine: it takes edits into a draft, derives what the form shows, and
 * saves, deletes or tries the engine. Setters change draft_ and end in edited(), which emits
 * changed(); the getters work their values out anew from the draft and the shared services. save()
 * writes in the background and comes back through endSave(), which either makes the saved file the
 * new baseline or keeps newer typing. A try runs the unsaved draft as a conversation in
 * AskService, and tryThread_ is the key by which its state, error and answer are looked up.
 */
#include "ui/engines/engine_editor.h"

#include "agents/connectors.h"
#include "library/context_library.h"
#include "library/text_utils.h"
#include "memory/memory_store.h"
#include "ui/core/ask_service.h"
#include "ui/engines/engine_apps.h"
#include "ui/kit/file_reveal.h"
#include "ui/kit/markdown_inline.h"
#include "ui/kit/newest_result.h"
#include "ui/core/library_state.h"

#include <QFileInfo>

namespace {

// A file that can't be read counts as empty text.
QString fileText(const QString &path) { return TextUtils::readUtf8(path).value_or(QString()); }

QString upperFirst(const QString &text) { return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1); }

} // namespace

EngineEditor::EngineEditor(const Engine &engine, bool isNew, QObject *parent)
    : QObject(parent)
    , engine_(engine)
    , isNew_(isNew)
    , draft_(engine, fileText(engine.url))
{
    // Taken from written() and not from the file text, so that edited() compares two results of
    // the same step.
    lastWritten_ = draft_.written(draft_.original);
    ContextLibrary &library = ContextLibrary::shared();
    // The clash note, voice names, app list and try target are worked out from these shared
    // objects when read, so their signals are passed on as changed(). The newest meeting is the
    // exception: it is kept in a field and has its own refresh.
    connect(&library, &ContextLibrary::enginesChanged, this, &EngineEditor::changed);
    connect(&library, &ContextLibrary::systemEnginesChanged, this, &EngineEditor::changed);
    connect(&library, &ContextLibrary::capturesChanged, this, &EngineEditor::refreshNewestMeeting);
    // Fills the field the first time; the connection above covers later changes only.
    refreshNewestMeeting();
    connect(&library, &ContextLibrary::voicesChanged, this, &EngineEditor::changed);
    connect(&AskService::shared(), &AskService::changed, this, &EngineEditor::changed);
    connect(&MemoryStore::shared(), &MemoryStore::peopleChanged, this, &EngineEditor::changed);
    connect(&MemoryStore::shared(), &MemoryStore::companiesChanged, this, &EngineEditor::changed);
    connect(&Connectors::shared(), &Connectors::allChanged, this, &EngineEditor::changed);
}

const QStringList &EngineEditor::iconList()
{
    static const QStringList icons{
        QStringLiteral("doc.text"),        QStringLiteral("envelope"),
        QStringLiteral("sparkles"),        QStringLiteral("checklist"),
        QStringLiteral("list.bullet"),     QStringLiteral("bolt"),
        QStringLiteral("calendar"),        QStringLiteral("clock.arrow.circlepath"),
        QStringLiteral("lightbulb"),       QStringLiteral("quote.bubble"),
        QStringLiteral("questionmark.bubble"), QStringLiteral("ear"),
        QStringLiteral("person.crop.circle"),  QStringLiteral("building.2"),
        QStringLiteral("arrowshape.turn.up.right"), QStringLiteral("wand.and.stars"),
    };
    return icons;
}

QString EngineEditor::scopeLabel(EngineScope scope)
{
    switch (scope) {
    case EngineScope::meeting:
        return QStringLiteral("One meeting");
    case EngineScope::library:
        return QStringLiteral("Across meetings");
    case EngineScope::person:
        return QStringLiteral("A person");
    case EngineScope::company:
        return QStringLiteral("A company");
    case EngineScope::selection:
        return QStringLiteral("Selected text");
    }
    return {};
}

// --- Editing -------------------------------------------------------------------

void EngineEditor::edited()
{
    // Compares what would be written, not what was typed. A blank added at the end of the name is
    // trimmed away, so a message such as "Saved" stays; a real change clears it. changed() is
    // emitted in both cases, as the field itself did change.
    const QString written = draft_.written(draft_.original);
    if (written != lastWritten_) {
        lastWritten_ = written;
        message_.reset();
    }
    emit changed();
}

void EngineEditor::resume(const EngineDraft &draft, bool shortcutEdited)
{
    // The draft brings its own baseline along, so unsaved() goes on comparing with the text that
    // draft was made from.
    draft_ = draft;
    shortcutEdited_ = shortcutEdited;
    lastWritten_ = draft_.written(draft_.original);
    emit changed();
}

void EngineEditor::setName(const QString &name)
{
    if (name == draft_.name)
        return;
    draft_.name = name;
    // For a new engine the shortcut follows the name until the user sets one; for an existing
    // engine it stays as it is.
    if (isNew_ && !shortcutEdited_)
        draft_.shortcut = TextUtils::slugified(name);
    edited();
}

void EngineEditor::setShortcut(const QString &shortcut)
{
    // Set before the comparison: entering the shortcut that is already there also ends its
    // following of the name.
    shortcutEdited_ = true;
    if (shortcut == draft_.shortcut)
        return;
    draft_.shortcut = shortcut;
    edited();
}

void EngineEditor::setIcon(const QString &icon)
{
    if (icon == draft_.icon)
        return;
    draft_.icon = icon;
    edited();
}

void EngineEditor::setDescription(const QString &description)
{
    if (description == draft_.description)
        return;
    draft_.description = description;
    edited();
}

void EngineEditor::setScope(const QString &scope)
{
    const auto parsed = EngineScopes::fromRaw(scope);
    if (!parsed || *parsed == draft_.scope)
        return;
    // This can also change the ticked places, auto-run and the output, not just the scope.
    draft_.changeScope(*parsed);
    edited();
}

void EngineEditor::setOutput(const QString &output)
{
    // A word that names no output is ignored and leaves the draft as it is.
    const auto parsed = EngineDraft::outputFrom(output);
    if (!parsed || *parsed == draft_.output)
        return;
    draft_.output = *parsed;
    edited();
}

void EngineEditor::setApp(const QString &app)
{
    if (app == draft_.app)
        return;
    draft_.app = app;
    edited();
}

void EngineEditor::setAutoRun(bool on)
{
    if (on == draft_.autoRun)
        return;
    draft_.autoRun = on;
    edited();
}

void EngineEditor::setModel(const QString &model)
{
    if (model == draft_.model)
        return;
    draft_.model = model;
    edited();
}

void EngineEditor::setVoice(bool on)
{
    if (on == draft_.voice)
        return;
    draft_.voice = on;
    edited();
}

void EngineEditor::setPrompt(const QString &prompt)
{
    if (prompt == draft_.prompt)
        return;
    draft_.prompt = prompt;
    edited();
}

void EngineEditor::setPlace(const QString &place, bool on)
{
    if (on == draft_.suggest.contains(place))
        return;
    // The set holds no order; fields() settles it when the text is written.
    if (on)
        draft_.suggest.insert(place);
    else
        draft_.suggest.remove(place);
    edited();
}

// --- What the form shows -------------------------------------------------------------

QString EngineEditor::title() const
{
    return draft_.name.isEmpty() ? QStringLiteral("Untitled engine") : draft_.name;
}

// Works on the written text, so typing something and then undoing it counts as no change.
bool EngineEditor::unsaved() const { return draft_.written(draft_.original) != draft_.original; }

bool EngineEditor::valid() const
{
    // Line breaks count as empty for the prompt, so a prompt of blank lines is not valid.
    return !TextUtils::trimSpacesAndTabs(draft_.name).isEmpty() && !draft_.prompt.trimmed().isEmpty();
}

std::optional<Engine> EngineEditor::clash() const
{
    // Slashes and blanks at the ends and letter case don't count, so "/Recap " is looked up as
    // "recap".
    const QString key = TextUtils::trimSet(draft_.shortcut, QStringLiteral("/ ")).toLower();
    // Without this, engines that have no shortcut would clash with each other.
    if (key.isEmpty())
        return std::nullopt;
    const ContextLibrary &library = ContextLibrary::shared();
    // The library's own list is searched before the system engines, and the first match is
    // returned. The engine being edited is skipped by its id, or it would clash with itself.
    for (const QList<Engine> *list : {&library.engines(), &library.systemEngines()})
        for (const Engine &other : *list)
            if (other.id != engine_.id && other.shortcut.toLower() == key)
                return other;
    return std::nullopt;
}

QString EngineEditor::clashNote() const
{
    const auto other = clash();
    if (!other)
        return {};
    return QLatin1Char('/') + draft_.shortcut + QStringLiteral(" is also ") + other->name
           + QStringLiteral(". \"/\" runs the first match.");
}

QVariantList EngineEditor::scopeOptions() const
{
    QVariantList options;
    for (EngineScope scope : EngineScopes::all())
        options << QVariantMap{{QStringLiteral("value"), EngineScopes::raw(scope)},
                               {QStringLiteral("label"), scopeLabel(scope)}};
    return options;
}

QVariantList EngineEditor::outputOptions() const
{
    static const QHash<EngineDraft::Output, QString> labels{
        {EngineDraft::Output::chat, QStringLiteral("Answer in chat")},
        {EngineDraft::Output::handoff, QStringLiteral("Save a hand-off")},
        {EngineDraft::Output::action, QStringLiteral("Prepare an action")},
    };
    QVariantList options;
    for (EngineDraft::Output output : EngineDraft::outputs())
        options << QVariantMap{{QStringLiteral("value"), EngineDraft::outputWord(output)},
                               {QStringLiteral("label"), labels.value(output)}};
    return options;
}

// Goes with EngineDraft::changeScope(), which takes the hand-off away under the same condition:
// not a meeting engine and not hidden.
bool EngineEditor::handoffDisabled() const { return draft_.scope != EngineScope::meeting && !draft_.hidden; }

QString EngineEditor::resultNote() const
{
    switch (draft_.output) {
    case EngineDraft::Output::chat:
        return QStringLiteral("Answers in the Ask panel, with sources.");
    case EngineDraft::Output::handoff:
        if (draft_.scope == EngineScope::meeting)
            return QStringLiteral("Saves handoffs/") + draft_.id + QStringLiteral(".md next to the meeting.");
        return QStringLiteral("Corvalint Bar saves it next to the note it runs on.");
    case EngineDraft::Output::action:
        return {};
    }
    return {};
}

QVariantMap EngineEditor::appRow() const
{
    // A key without a matching target still gives a filled row, because app() then returns a
    // placeholder.
    const EngineApps::App app = EngineApps::app(draft_.app);
    return {{QStringLiteral("id"), app.id},
            {QStringLiteral("name"), app.name},
            {QStringLiteral("note"), app.note},
            {QStringLiteral("icon"), app.icon.token()}};
}

QVariantList EngineEditor::apps() const
{
    QVariantList list;
    for (const EngineApps::App &app : EngineApps::all())
        list << QVariantMap{{QStringLiteral("id"), app.id}, {QStringLiteral("name"), app.name}};
    return list;
}

QVariantList EngineEditor::places() const
{
    struct Place
    {
        QString word;
        QString label;
    };
    // Only the places that suit the scope are offered. A place from the file that is not among
    // them is not shown, but it stays in the draft's set and is still written.
    QList<Place> offered;
    const Place ask{QStringLiteral("ask"), QStringLiteral("In the Ask bar")};
    switch (draft_.scope) {
    case EngineScope::meeting:
        offered = {{QStringLiteral("notes"), QStringLiteral("Under a meeting's notes")}, ask,
                   {QStringLiteral("live"), QStringLiteral("During a call")}};
        break;
    case EngineScope::library:
        offered = {{QStringLiteral("home"), QStringLiteral("On Home")}, ask};
        break;
    case EngineScope::person:
        offered = {{QStringLiteral("person"), QStringLiteral("On people pages")}, ask};
        break;
    case EngineScope::company:
        offered = {{QStringLiteral("company"), QStringLiteral("On company pages")}, ask};
        break;
    case EngineScope::selection:
        // An engine for selected text is offered no places, so the list is empty.
        break;
    }
    QVariantList list;
    for (const Place &place : offered)
        list << QVariantMap{{QStringLiteral("word"), place.word},
                            {QStringLiteral("label"), place.label},
                            {QStringLiteral("on"), draft_.suggest.contains(place.word)}};
    return list;
}

QString EngineEditor::modelTitle() const { return upperFirst(draft_.model); }

QVariantList EngineEditor::models() const
{
    QStringList words{QStringLiteral("sonnet"), QStringLiteral("opus"), QStringLiteral("haiku")};
    // A model from the file that is not one of the three is put first, so the current choice is
    // always in the list.
    if (!words.contains(draft_.model))
        words.prepend(draft_.model);
    QVariantList list;
    for (const QString &word : words)
        list << QVariantMap{{QStringLiteral("word"), word}, {QStringLiteral("label"), upperFirst(word)}};
    return list;
}

bool EngineEditor::voiceChosen() const
{
    const AskService &ask = AskService::shared();
    // The callback may be unset, so it is tested before it is called.
    return ask.selectedVoice && ask.selectedVoice().has_value();
}

QString EngineEditor::voiceTitle() const
{
    if (!draft_.voice)
        return QStringLiteral("Off");
    const AskService &ask = AskService::shared();
    // With the voice on but none selected, the general title below is shown.
    if (const auto voice = ask.selectedVoice ? ask.selectedVoice() : std::nullopt)
        return voice->name;
    return QStringLiteral("My voice");
}

QString EngineEditor::voiceOnLabel() const
{
    const AskService &ask = AskService::shared();
    if (const auto voice = ask.selectedVoice ? ask.selectedVoice() : std::nullopt)
        return QStringLiteral("Write in ") + voice->name;
    return QStringLiteral("Write in my voice");
}

// --- Footer and commands ----------------------------------------------------------------

QString EngineEditor::path() const { return EngineApps::tilde(draft_.url); }

// An existing engine can be saved without changes, and save() then answers that there is nothing
// to save. A new one needs a change first.
bool EngineEditor::saveEnabled() const { return valid() && (!isNew_ || unsaved()); }

void EngineEditor::setMessage(const QString &text, bool failed)
{
    message_ = text;
    failed_ = failed;
    emit changed();
}

void EngineEditor::setConfirmDelete(bool on)
{
    if (on == confirmDelete_)
        return;
    confirmDelete_ = on;
    emit changed();
}

void EngineEditor::setConfirmDiscard(bool on)
{
    if (on == confirmDiscard_)
        return;
    confirmDiscard_ = on;
    emit changed();
}

QString EngineEditor::deleteTitle() const
{
    return QStringLiteral("Move ") + engine_.name + QStringLiteral(" to the Trash?");
}

QString EngineEditor::deleteMessage() const
{
    // Built-in engines are recognised by file name alone, without the folder.
    if (ContextLibrary::shared().builtInEngineFiles().contains(QFileInfo(engine_.url).fileName()))
        return QStringLiteral("It's built into Corvalint Bar. Corvalint Bar won't add it back, and you can restore "
                              "the file from the Trash.");
    return QStringLiteral("You can restore the file from the Trash.");
}

QString EngineEditor::discardTitle() const
{
    return QStringLiteral("Discard your changes to ") + engine_.name + QLatin1Char('?');
}

void EngineEditor::requestClose()
{
    // Asks only when there is something to lose; otherwise the editor closes at once.
    if (!unsaved()) {
        emit closed();
        return;
    }
    setConfirmDiscard(true);
}

void EngineEditor::discard()
{
    // Set directly and not through setConfirmDiscard(), so no changed() goes out just before
    // closed().
    confirmDiscard_ = false;
    emit closed();
}

void EngineEditor::save()
{
    // The draft written onto its own baseline. endSave() gets this text to tell whether the user
    // typed on during the save.
    const QString written = draft_.written(draft_.original);
    if (written == draft_.original) {
        setMessage(QStringLiteral("No changes to save"), false);
        return;
    }
    // Only a new engine asks for a file name made from its shortcut. An existing one passes none,
    // even when its shortcut was edited.
    std::optional<QString> renameTo;
    if (isNew_)
        renameTo = TextUtils::slugified(draft_.shortcut);
    // The file may have changed since the editor opened, so the edits go onto its present text. If
    // it can't be read, the baseline text stands in.
    const QString fresh = TextUtils::readUtf8(draft_.url).value_or(draft_.original);

    // "Saved" shows once the file is written; the form keeps what was typed
    // until then, and after a failure.
    const QString text = draft_.written(fresh);
    // The callback is given written and not text: text may hold outside changes, and a comparison
    // with the draft's own baseline would then fail.
    ContextLibrary::shared().saveEngineInBackground(text, draft_.url, renameTo, this,
                                                    [this, written](const Engine::ParseResult &result) {
                                                        endSave(result, written);
                                                    });
}

void EngineEditor::endSave(const Engine::ParseResult &result, const QString &written)
{
    // The draft is left as it was, so the user can correct it and save again.
    if (const auto *error = std::get_if<Engine::LoadError>(&result)) {
        setMessage(QStringLiteral("Not saved: ") + error->message, true);
        return;
    }
    const Engine saved = std::get<Engine>(result);
    failed_ = false;
    message_ = QStringLiteral("Saved");
    // A rename gave the engine another id, so LibraryState is pointed at the new one. Nothing in
    // this object is touched after that call.
    if (saved.id != engine_.id) {
        emit changed();
        LibraryState::shared().setEngineEditor(saved.id);
        return;
    }
    // What was typed while the file was written stays in the form.
    if (draft_.written(draft_.original) == written) {
        // Nothing was typed since the save began, so a draft made from the saved file becomes the
        // new baseline. Otherwise the old baseline stays and the newer typing still counts as
        // unsaved.
        draft_ = EngineDraft(saved, TextUtils::readUtf8(saved.url).value_or(written));
        lastWritten_ = draft_.written(draft_.original);
    }
    emit changed();
}

void EngineEditor::remove()
{
    // No changed() here; the callback below emits either that, through setMessage(), or closed().
    confirmDelete_ = false;
    // The editor closes once the file is in the Trash.
    ContextLibrary::shared().deleteEngine(engine_, this, [this](bool ok, const QString &error) {
        if (!ok) {
            setMessage(QStringLiteral("Couldn't move it to the Trash: ") + error, true);
            return;
        }
        emit closed();
    });
}

void EngineEditor::openInTextEditor() const { FileReveal::open(draft_.url); }

void EngineEditor::showInFolder() const { FileReveal::showItems({draft_.url}); }

void EngineEditor::shown()
{
    // The connectors are refreshed once per editor, however often it is shown.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    Connectors::shared().refresh();
}

// --- Trying ---------------------------------------------------------------------------

std::optional<EngineEditor::TryTarget> EngineEditor::newestMeeting(const CaptureList &captures)
{
    const CaptureRecord *best = nullptr;
    for (const CaptureRecord &capture : captures) {
        // A meeting without an end time is passed over, as are captures of other kinds.
        if (capture.meta.kind != CaptureKind::meeting || !capture.meta.endedAt)
            continue;
        // With equal start times the one earlier in the list is kept. The pointer refers into
        // captures, so what is needed is copied out before returning.
        if (!best || capture.meta.startedAt > best->meta.startedAt)
            best = &capture;
    }
    if (!best)
        return std::nullopt;
    return TryTarget{AskScope::capture(QFileInfo(best->folder).fileName()), best->meta.title};
}

void EngineEditor::refreshNewestMeeting()
{
    // newestMeeting() is static and gets its list by value, so the search itself reads neither the
    // editor nor the library.
    keepNewest(
        this, meetingGeneration_, newestMeeting_,
        [captures = ContextLibrary::shared().captures()] { return newestMeeting(captures); },
        [this] { emit changed(); });
}

std::optional<EngineEditor::TryTarget> EngineEditor::tryTarget() const
{
    // Picks something real to run on, according to the draft's scope: the newest finished meeting,
    // the whole library, or the first person or company in the store. With an empty store, or for
    // selected text, there is no target.
    switch (draft_.scope) {
    case EngineScope::meeting:
        return newestMeeting_;
    case EngineScope::library:
        return TryTarget{AskScope::library(), QStringLiteral("your library")};
    case EngineScope::person: {
        const auto &people = MemoryStore::shared().people();
        if (people.isEmpty())
            return std::nullopt;
        return TryTarget{AskScope::person(people.first().id), people.first().name};
    }
    case EngineScope::company: {
        const auto &companies = MemoryStore::shared().companies();
        if (companies.isEmpty())
            return std::nullopt;
        return TryTarget{AskScope::company(companies.first().domain), companies.first().name};
    }
    case EngineScope::selection:
        return std::nullopt;
    }
    return std::nullopt;
}

QString EngineEditor::tryLabel() const
{
    // A library run needs no name in its label. For the other scopes the label is empty when there
    // is no target.
    if (draft_.scope == EngineScope::library)
        return QStringLiteral("Try it now");
    const auto target = tryTarget();
    return target ? QStringLiteral("Try on ") + target->title : QString();
}

bool EngineEditor::tryEnabled() const
{
    if (!valid())
        return false;
    // Blocks a second try while the last one is still pending; once that has ended, another can
    // start.
    return !(tryThread_ && AskService::shared().pending().contains(*tryThread_));
}

void EngineEditor::tryOn()
{
    const auto target = tryTarget();
    // Built from the draft, so the try uses what the form shows now, saved or not. It is empty
    // when that text does not parse.
    const auto built = draft_.engine();
    if (!target || !built) {
        setMessage(QStringLiteral("Add a name and a prompt first."), true);
        return;
    }
    // Kept apart from tryTarget(), which may change while the answer is on its way, for example
    // when a newer meeting ends.
    tryTitle_ = target->title;
    // The id of a new try replaces the one before, so the state, error and answer below then refer
    // to the new run.
    tryThread_ = AskService::shared().ask(built->name, std::nullopt, nullptr, std::nullopt, target->scope, *built);
    emit changed();
}

void EngineEditor::stopTry()
{
    // The id is kept after cancelling, which lets tryState() report "stopped" and not "none".
    if (tryThread_)
        AskService::shared().cancel(*tryThread_);
}

void EngineEditor::openInAsk()
{
    if (!tryThread_)
        return;
    // Set before the page is shown, so that the Ask page already finds this conversation chosen.
    LibraryState::shared().setAskThread(*tryThread_);
    if (LibraryState::shared().show)
        LibraryState::shared().show(SidebarItem::page(SidebarItem::Kind::ask));
}

QString EngineEditor::tryState() const
{
    if (!tryThread_)
        return QStringLiteral("none");
    const AskService &ask = AskService::shared();
    // The order decides: a pending run shows as running even if an error or earlier turns exist,
    // and an error comes before an answer. A run with none of these counts as stopped.
    if (ask.pending().contains(*tryThread_))
        return QStringLiteral("running");
    if (ask.errors().contains(*tryThread_))
        return QStringLiteral("error");
    const auto thread = ask.thread(*tryThread_);
    if (thread && !thread->turns.isEmpty())
        return QStringLiteral("answer");
    return QStringLiteral("stopped");
}

QString EngineEditor::tryError() const
{
    // A conversation without an error gives an empty string.
    return tryThread_ ? AskService::shared().errors().value(*tryThread_) : QString();
}

QString EngineEditor::tryAnswer() const
{
    if (!tryThread_)
        return {};
    const auto thread = AskService::shared().thread(*tryThread_);
    if (!thread || thread->turns.isEmpty())
        return {};
    // Only the latest turn is shown, with its Markdown turned into rich text.
    return MarkdownInline::toRichText(MarkdownInline::parse(thread->turns.last().answer));
}

QString EngineEditor::tryReady() const
{
    if (!tryThread_)
        return {};
    const auto thread = AskService::shared().thread(*tryThread_);
    // The check for turns has to come before last(), which must not be called on an empty list.
    if (!thread || thread->turns.isEmpty() || !thread->turns.last().action)
        return {};
    // The action holds an app key, which name() turns into its display form: "mail" reads "Ready
    // for Email".
    return QStringLiteral("Ready for ") + EngineApps::name(*thread->turns.last().action)
           + QStringLiteral(". Review it in Ask; nothing runs until you confirm.");
}

QString EngineEditor::runningText() const
{
    return QStringLiteral("Running ") + draft_.name + QStringLiteral(" without saving…");
}
