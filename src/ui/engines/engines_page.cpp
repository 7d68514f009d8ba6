/*
 * Drives the engine list and the editor laid over it. The card side is derived on each read:
 * shown() filters all engines, sections() groups them, and changed() tells QML to read again. The
 * editor side runs through LibraryState: open(), newEngine() and close() set or clear the id
 * there, and follow() answers the resulting signal by making or retiring the EngineEditor. Two
 * pieces of state bridge gaps: afterDiscard_ holds the action waiting on a discard question, and
 * leftUnsaved() carries edits from a destroyed page to the next one.
 */
#include "ui/engines/engines_page.h"

#include "assistants/engine_inbox.h"
#include "library/context_library.h"
#include "library/text_utils.h"
#include "ui/engines/engine_apps.h"
#include "ui/engines/engine_editor.h"
#include "ui/engines/engine_usage.h"
#include "ui/core/library_state.h"
#include "ui/kit/newest_result.h"
#include "ui/kit/type_ahead.h"

#include <QFileInfo>

namespace {

struct Group
{
    EngineScope scope;
    QString title;
    QString note;
};

// Sections appear in this order. Each scope stands here once, so an engine makes at most one card.
const QList<Group> &groups()
{
    static const QList<Group> list{
        {EngineScope::meeting, QStringLiteral("On one meeting"), QStringLiteral("Shows in a meeting's Ask")},
        {EngineScope::library, QStringLiteral("Across meetings"), QStringLiteral("Shows on Home, people and companies")},
        {EngineScope::person, QStringLiteral("About a person"), QStringLiteral("Shows on people pages")},
        {EngineScope::company, QStringLiteral("About a company"), QStringLiteral("Shows on company pages")},
        {EngineScope::selection, QStringLiteral("On selected text"),
         QStringLiteral("Select text in any app → Control+Alt+R")},
    };
    return list;
}

QString fileName(const Engine &engine) { return QFileInfo(engine.url).fileName(); }

// Edits left unsaved in the editor when its page went off screen: the page
// that comes on screen next opens that engine's editor with them.
struct Unsaved
{
    QString id;
    EngineDraft draft;
    bool shortcutEdited = false;
    bool isNew = false;
};
// One slot for the whole process, kept outside the page because it must survive the page's
// destruction.
std::optional<Unsaved> &leftUnsaved()
{
    static std::optional<Unsaved> edits;
    return edits;
}

} // namespace

EnginesPage::EnginesPage(QObject *parent)
    : QObject(parent)
{
    ContextLibrary &library = ContextLibrary::shared();
    connect(&library, &ContextLibrary::enginesChanged, this, &EnginesPage::follow);
    connect(&library, &ContextLibrary::systemEnginesChanged, this, &EnginesPage::follow);
    connect(&library, &ContextLibrary::engineWarningsChanged, this, &EnginesPage::changed);
    connect(&EngineInbox::shared(), &EngineInbox::runningChanged, this, &EnginesPage::changed);
    connect(&LibraryState::shared(), &LibraryState::engineEditorChanged, this, &EnginesPage::follow);
    // Opens the editor at once if LibraryState still names an engine, as it can after a page left
    // with unsaved edits; this call is also what takes up those edits.
    follow();
    // Edits left by the last page go to its engine's editor, made just now, or nowhere.
    leftUnsaved().reset();
}

EnginesPage::~EnginesPage()
{
    // Leaving the screen closes the editor without asking, as close() does;
    // edits not saved are kept, with the engine under edit, for the page's
    // next showing.
    disconnect(&LibraryState::shared(), nullptr, this, nullptr);
    if (editor_ && editor_->unsaved()) {
        // The id in LibraryState is not cleared on this path, which lets the next page's
        // constructor reopen the editor.
        leftUnsaved() = Unsaved{editor_->engineID(), editor_->draft(), editor_->shortcutEdited(),
                                createdID_ && *createdID_ == editor_->engineID()};
        return;
    }
    // close() clears the id in LibraryState; that signal was cut above so that it can't bring
    // follow() into a page being destroyed.
    if (editor_)
        close();
}

QStringList EnginesPage::filters()
{
    return {QStringLiteral("All"), QStringLiteral("Built in"), QStringLiteral("Mine")};
}

void EnginesPage::setFilter(const QString &filter)
{
    // A name outside filters() is ignored, so shown() can compare with the fixed texts.
    if (filter == filter_ || !filters().contains(filter))
        return;
    filter_ = filter;
    emit changed();
}

void EnginesPage::setQuery(const QString &query)
{
    if (query == query_)
        return;
    query_ = query;
    emit changed();
}

QList<Engine> EnginesPage::allEngines()
{
    const ContextLibrary &library = ContextLibrary::shared();
    return library.engines() + library.systemEngines();
}

QList<Engine> EnginesPage::shown() const
{
    const QSet<QString> builtIn = ContextLibrary::shared().builtInEngineFiles();
    const QString search = TextUtils::trimSpacesAndTabs(query_).toLower();

    QList<Engine> list;
    for (const Engine &engine : allEngines()) {
        // Built-in engines are told apart by file name, not by id.
        const bool isBuiltIn = builtIn.contains(fileName(engine));
        if ((filter_ == QStringLiteral("Built in") && !isBuiltIn) || (filter_ == QStringLiteral("Mine") && isBuiltIn))
            continue;
        if (!search.isEmpty() && !engine.matches(search) && !engine.description.toLower().contains(search))
            continue;
        list << engine;
    }
    return list;
}

QString EnginesPage::resultTag(const Engine &engine)
{
    if (EngineInbox::shared().running().contains(engine.id))
        return QStringLiteral("Working on a file…");
    return engine.resultLabel();
}

QVariantList EnginesPage::sections() const
{
    const QList<Engine> engines = shown();
    // Until the worker's counts are in, the hash is empty and value() gives 0 uses for each card.
    const QHash<QString, int> counts = usage_.value_or(QHash<QString, int>());
    QVariantList sections;
    for (const Group &group : groups()) {
        QVariantList cards;
        for (const Engine &engine : engines) {
            if (engine.scope != group.scope)
                continue;
            cards << QVariantMap{
                {QStringLiteral("id"), engine.id},
                {QStringLiteral("name"), engine.name},
                {QStringLiteral("icon"), engine.icon},
                {QStringLiteral("description"), engine.description},
                {QStringLiteral("shortcut"), engine.shortcut},
                {QStringLiteral("scopeTag"), EngineEditor::scopeLabel(engine.scope)},
                {QStringLiteral("resultTag"), resultTag(engine)},
                {QStringLiteral("uses"), counts.value(engine.id)},
            };
        }
        if (!cards.isEmpty())
            sections << QVariantMap{{QStringLiteral("title"), group.title},
                                    {QStringLiteral("note"), group.note},
                                    {QStringLiteral("engines"), cards}};
    }
    return sections;
}

QString EnginesPage::emptyText() const
{
    if (!shown().isEmpty())
        return {};
    if (query_.isEmpty())
        return QStringLiteral("No engines here yet.");
    return QStringLiteral("No engines match “") + query_ + QStringLiteral("”.");
}

QStringList EnginesPage::warnings() const { return ContextLibrary::shared().engineWarnings(); }

QStringList EnginesPage::explainerNames() const
{
    const QList<Engine> engines = allEngines();
    const QStringList first{QStringLiteral("followup"), QStringLiteral("todos"), QStringLiteral("next-meeting")};
    QStringList names;
    for (const QString &id : first)
        for (const Engine &engine : engines)
            if (engine.id == id) {
                names << engine.name;
                break;
            }
    for (const Engine &engine : engines)
        if (!first.contains(engine.id) && !engine.autoRun)
            names << engine.name;
    return names.mid(0, 3);
}

QString EnginesPage::enginesFolder() const { return EngineApps::tilde(ContextLibrary::shared().enginesFolder()); }

std::optional<Engine> EnginesPage::editing() const
{
    const auto &id = LibraryState::shared().engineEditor();
    if (!id)
        return std::nullopt;
    for (const Engine &engine : allEngines())
        if (engine.id == *id)
            return engine;
    return std::nullopt;
}

// Keeps the editor in step with the engine under edit: a new editor for a
// new id, none when no loaded engine is named.
void EnginesPage::follow()
{
    const auto engine = editing();
    const QString id = engine ? engine->id : QString();
    QPointer<EngineEditor> retired;
    // With the same id the editor object stays, even when the engines were loaded again. An id of
    // no loaded engine leaves `id` empty, which retires the editor.
    if (editor_ && editor_->engineID() != id) {
        retired = editor_;
        editor_ = nullptr;
    }
    const bool made = engine && !editor_;
    if (made) {
        // Emptied whether or not the id fits, so old edits can't turn up in a later editor.
        auto unsaved = std::exchange(leftUnsaved(), std::nullopt);
        if (unsaved && unsaved->id != engine->id)
            unsaved.reset();
        // Restores the mark of a new engine before the constructor call reads it; close() needs it
        // too, to discard an engine that is still the template.
        if (unsaved && unsaved->isNew)
            createdID_ = engine->id;
        editor_ = new EngineEditor(*engine, createdID_ && *createdID_ == engine->id, this);
        if (unsaved)
            editor_->resume(unsaved->draft, unsaved->shortcutEdited);
        connect(editor_, &EngineEditor::closed, this, &EnginesPage::close);
        // Edits kept at the question: nothing else opens.
        connect(editor_, &EngineEditor::changed, this, [this] {
            if (editor_ && !editor_->confirmDiscard())
                afterDiscard_ = nullptr;
        });
    }
    if (retired || made)
        emit editorChanged();
    // The view lets go of the old editor in this same turn; it goes after.
    if (retired)
        retired->deleteLater();
    emit changed();
}

void EnginesPage::appeared()
{
    // Counted on a worker: a folder listing per recent capture and a walk
    // over every Ask turn would hold the page's first frame.
    if (usage_ || usageAsked_)
        return;
    // Set before the work starts: coming on screen again while the count runs asks for no second
    // one.
    usageAsked_ = true;
    // The init-capture calls source() here, on the main thread, while the lambda is built; only
    // counts() is left for the worker.
    takeNewest(this, usageGeneration_,
               [source = EngineUsage::source()] { return EngineUsage::counts(source, 30); },
               [this](QHash<QString, int> counts) {
                   usage_ = std::move(counts);
                   emit changed();
               });
}

bool EnginesPage::askBeforeLeaving(std::function<void()> next)
{
    if (!editor_ || !editor_->unsaved())
        return false;
    // Stored before requestClose(), so that a close within that call already finds it.
    afterDiscard_ = std::move(next);
    editor_->requestClose();
    return true;
}

void EnginesPage::newEngine()
{
    // On discard, close() calls this method again after clearing the editor id.
    if (askBeforeLeaving([this] { newEngine(); }))
        return;
    // The editor opens once the new file is there; what is typed meanwhile
    // waits for its name field.
    TypeAhead::shared().holdFocused();
    ContextLibrary::shared().createEngineInBackground(this, [this](const std::optional<Engine> &engine) {
        if (!engine) {
            // Without an engine there is no name field to wait for, so the held typing is let go.
            TypeAhead::shared().letGo();
            return;
        }
        // Goes before setEngineEditor(), whose signal leads to follow(), where this id decides
        // whether the editor is made for a new engine.
        createdID_ = engine->id;
        LibraryState::shared().setEngineEditor(engine->id);
    });
}

void EnginesPage::open(const QString &id)
{
    if (editor_ && editor_->engineID() == id)
        return;
    if (askBeforeLeaving([this, id] { open(id); }))
        return;
    LibraryState::shared().setEngineEditor(id);
}

void EnginesPage::close()
{
    // Only the engine marked as new can be discarded here. The loop runs over a copy of the list,
    // so `engine` stays valid if the library drops it.
    if (createdID_) {
        for (const Engine &engine : allEngines())
            if (engine.id == *createdID_) {
                ContextLibrary::shared().discardIfTemplate(engine);
                break;
            }
    }
    createdID_.reset();
    LibraryState::shared().setEngineEditor(std::nullopt);
    // Runs last, once the editor id is cleared, and is taken out of the member first, because
    // open() or newEngine() may store a new action there.
    if (const auto next = std::exchange(afterDiscard_, {}))
        next();
}
