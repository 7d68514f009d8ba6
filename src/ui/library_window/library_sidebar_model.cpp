#include "ui/library_window/library_sidebar_model.h"

#include "library/capture_index.h"
#include "library/context_library.h"
#include "library/memory_clock.h"
#include "memory/memory_store.h"
#include "ui/core/ask_service.h"
#include "ui/core/library_state.h"
#include "ui/kit/file_reveal.h"
#include "ui/kit/newest_result.h"
#include "ui/kit/type_ahead.h"
#include "ui/library_window/library_view_model.h"
#include "ui/pagekit/page_kit.h"

#include <QSet>

#include <utility>

LibrarySidebarModel &LibrarySidebarModel::shared()
{
    static auto *instance = new LibrarySidebarModel();  // lives as long as the process
    return *instance;
}

LibrarySidebarModel::LibrarySidebarModel(QObject *parent)
    : QObject(parent)
{
    auto &memory = MemoryStore::shared();
    connect(&memory, &MemoryStore::promisesChanged, this, &LibrarySidebarModel::countDue);
    connect(&memory, &MemoryStore::statusChanged, this, &LibrarySidebarModel::memoryStatusChanged);
    connect(&AskService::shared(), &AskService::changed, this, &LibrarySidebarModel::askChanged);
    countDue();
}

void LibrarySidebarModel::countDue()
{
    takeNewest(
        this, dueGeneration_,
        [all = MemoryStore::shared().promises(), day = MemoryClock::now().date()] {
            return int(MemoryStore::dueAmong(all, day, false).size());
        },
        [this](int count) {
            if (std::exchange(dueCount_, count) != count)
                emit dueChanged();
        });
}

QString LibrarySidebarModel::dueHelp(int count)
{
    return count == 1 ? QStringLiteral("1 promise due") : QString::number(count) + QStringLiteral(" promises due");
}

bool LibrarySidebarModel::askPending() const
{
    return !AskService::shared().pending().isEmpty();
}

QList<int> LibrarySidebarModel::captureCounts(const QList<MemoryEntity> &projects, const CaptureList &captures)
{
    // One look-up over the captures and one walk of each page's timeline:
    // with hundreds of projects and ten thousand captures, a look-up of each
    // project and each capture by a walk grew with their product.
    const CaptureIndex present(captures);
    QList<int> counts;
    counts.reserve(projects.size());
    for (const MemoryEntity &project : projects) {
        int linked = 0;
        for (const TimelineEntry::CaptureLink &link : TimelineEntry::firstPerCapture(project.timeline))
            linked += present.placeOf(link.captureID) >= 0 ? 1 : 0;
        counts.append(linked);
    }
    return counts;
}

QList<KeyedRowsModel::Row> LibrarySidebarModel::projectRows(const QList<MemoryEntity> &projects,
                                                            const CaptureList &captures)
{
    const QList<int> counts = captureCounts(projects, captures);
    QList<KeyedRowsModel::Row> rows;
    rows.reserve(projects.size());
    for (qsizetype i = 0; i < projects.size(); ++i) {
        const MemoryEntity &project = projects.at(i);
        rows.append({project.id,
                     {{QStringLiteral("slug"), project.id},
                      {QStringLiteral("name"), project.name},
                      {QStringLiteral("initial"), ProjectDot::initial(project.name)},
                      {QStringLiteral("color"), ProjectDot::color(int(i))},
                      {QStringLiteral("count"), counts.at(i)}}});
    }
    return KeyedRowsModel::uniqueKeys(std::move(rows));
}

QString LibrarySidebarModel::memoryStatus() const
{
    return MemoryStore::shared().status().value_or(QString());
}

void LibrarySidebarModel::newProject()
{
    // The page is written and read back off this thread; it opens once the
    // memory holds it. A page that could not be written opens nothing (the
    // store tells why). Pages pressed for in a row are read back in any
    // order: the newest press is the one opened for naming. What is typed
    // meanwhile waits for its name field (the row holds it), or, when no
    // page could be written, goes where the keyboard is.
    const quint64 press = ++newProjects_;
    MemoryStore::shared().createProject(QStringLiteral("New project")).then(this, [this, press](const QString &slug) {
        if (press != newProjects_)
            return;
        if (slug.isEmpty()) {
            TypeAhead::shared().letGo();
            return;
        }
        LibraryState::shared().setNamingProject(slug);
        LibraryViewModel::shared().open(QStringLiteral("project"), slug);
    });
}

void LibrarySidebarModel::openLibraryFolder()
{
    FileReveal::open(ContextLibrary::shared().root());
}


SidebarProjectsModel::SidebarProjectsModel(QObject *parent)
    : QObject(parent)
{
    rows_.setParent(this);
    connect(&MemoryStore::shared(), &MemoryStore::projectsChanged, this, &SidebarProjectsModel::update);
    connect(&ContextLibrary::shared(), &ContextLibrary::capturesChanged, this, &SidebarProjectsModel::update);
    update();
}

void SidebarProjectsModel::update()
{
    // Every capture and every project's timeline is walked: on a worker,
    // from the lists as they are now (copies that share their items).
    rows_.refresh([projects = MemoryStore::shared().projects(), captures = ContextLibrary::shared().captures()] {
        return LibrarySidebarModel::projectRows(projects, captures);
    });
}
