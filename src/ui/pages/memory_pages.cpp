#include "ui/pages/memory_pages.h"

#include "library/context_library.h"
#include "memory/memory_store.h"
#include "ui/file_reveal.h"
#include "ui/pages/obsidian.h"

#include <QColor>
#include <QFileInfo>
#include <QTextBoundaryFinder>

MemoryPages &MemoryPages::shared()
{
    static MemoryPages *instance = new MemoryPages;
    return *instance;
}

void MemoryPages::follow(QObject *receiver, const std::function<void()> &changed)
{
    auto &store = MemoryStore::shared();
    for (auto signal : {&MemoryStore::peopleChanged, &MemoryStore::projectsChanged, &MemoryStore::promisesChanged,
                        &MemoryStore::ideasChanged, &MemoryStore::companiesChanged})
        QObject::connect(&store, signal, receiver, changed);
    auto &library = ContextLibrary::shared();
    QObject::connect(&library, &ContextLibrary::capturesChanged, receiver, changed);
    QObject::connect(&library, &ContextLibrary::enginesChanged, receiver, changed);
    QObject::connect(&LibraryState::shared(), &LibraryState::namingProjectChanged, receiver, changed);
    QObject::connect(&shared(), &MemoryPages::upcomingChanged, receiver, changed);
}

void MemoryPages::go(const SidebarItem &item) const
{
    if (navigate)
        navigate(item, LibraryTab::transcript);
}

void MemoryPages::runEngine(const QString &engineID, const QString &scopeToken) const
{
    const auto engine = ContextLibrary::shared().engine(engineID);
    const auto scope = AskScope::fromToken(scopeToken);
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

QVariantList MemoryPages::tint(const QString &name) const
{
    static const QColor pairs[5][2] = {
        {QColor::fromRgbF(0.925f, 0.922f, 0.965f), QColor::fromRgbF(0.416f, 0.373f, 0.757f)},
        {QColor::fromRgbF(0.898f, 0.953f, 0.925f), QColor::fromRgbF(0.184f, 0.541f, 0.357f)},
        {QColor::fromRgbF(0.992f, 0.933f, 0.886f), QColor::fromRgbF(0.690f, 0.392f, 0.078f)},
        {QColor::fromRgbF(0.890f, 0.933f, 0.984f), QColor::fromRgbF(0.184f, 0.435f, 0.749f)},
        {QColor::fromRgbF(0.984f, 0.906f, 0.933f), QColor::fromRgbF(0.722f, 0.275f, 0.431f)},
    };
    quint64 sum = 0;
    for (const char32_t c : name.toLower().toUcs4())
        sum += c;
    const auto &pair = pairs[sum % 5];
    return {pair[0], pair[1]};
}

QString MemoryPages::letter(const QString &name) const
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = finder.toNextBoundary();
    return trimmed.left(end > 0 ? end : 1).toUpper();
}
