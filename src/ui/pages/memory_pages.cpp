/*
 * Gives the memory pages one shared object through which they hear of changes and pass on the
 * user's actions. follow() ties a page's callback to the signals of the store, the library, the
 * library state and this object's own calendar relay. The invokable methods hand a view's request
 * to the store, FileReveal, Obsidian or the runEngineAndShow handler, which has to be set before
 * engines can run.
 */
#include "ui/pages/memory_pages.h"

#include "library/context_library.h"
#include "memory/memory_store.h"
#include "ui/kit/file_reveal.h"
#include "ui/pages/obsidian.h"

#include <QFileInfo>

MemoryPages &MemoryPages::shared()
{
    // Made at the first call and never deleted, so no destructor runs at exit while other static
    // objects are going away.
    static MemoryPages *instance = new MemoryPages;
    return *instance;
}

void MemoryPages::follow(QObject *receiver, const std::function<void()> &changed)
{
    auto &store = MemoryStore::shared();
    // The receiver is the connection's context, so its destruction ends the connection. Each call
    // to follow() connects anew, so a page calls it once or its callback runs several times per
    // change.
    for (auto signal : {&MemoryStore::peopleChanged, &MemoryStore::projectsChanged, &MemoryStore::promisesChanged,
                        &MemoryStore::ideasChanged, &MemoryStore::companiesChanged})
        QObject::connect(&store, signal, receiver, changed);
    auto &library = ContextLibrary::shared();
    QObject::connect(&library, &ContextLibrary::capturesChanged, receiver, changed);
    QObject::connect(&library, &ContextLibrary::enginesChanged, receiver, changed);
    QObject::connect(&LibraryState::shared(), &LibraryState::namingProjectChanged, receiver, changed);
    QObject::connect(&shared(), &MemoryPages::upcomingChanged, receiver, changed);
}

void MemoryPages::runEngine(const QString &engineID, const QString &scopeToken) const
{
    const auto engine = ContextLibrary::shared().engine(engineID);
    const auto scope = AskScope::fromToken(scopeToken);
    // An unknown engine, a token that gives no scope or an unset handler makes the call do
    // nothing.
    if (engine && scope && runEngineAndShow)
        runEngineAndShow(*engine, *scope);
}

void MemoryPages::setPromiseDone(const QString &id, bool done) const
{
    MemoryStore::shared().setPromise(id, done);
}

void MemoryPages::editFile(const QString &path) const
{
    FileReveal::open(path);
}

bool MemoryPages::obsidianInstalled() const
{
    return Obsidian::installed();
}

void MemoryPages::openInObsidian(const QString &path)
{
    // The other outcomes mean the file has already been handed on for opening, so only this one
    // needs the view.
    if (Obsidian::open(path) == Obsidian::Outcome::askToAddVault)
        emit addVaultRequested(Obsidian::alertMessage(), Obsidian::alertText(ContextLibrary::shared().root()));
}

QString MemoryPages::fileName(const QString &path) const
{
    return QFileInfo(path).fileName();
}

void MemoryPages::openObsidianApp() const
{
    Obsidian::openAppAndReveal(ContextLibrary::shared().root());
}
