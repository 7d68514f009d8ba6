#include "ui/library_window/library_sidebar_model.h"

#include "library/context_library.h"
#include "library/memory_clock.h"
#include "memory/memory_store.h"
#include "ui/core/ask_service.h"
#include "ui/core/library_state.h"
#include "ui/kit/file_reveal.h"
#include "ui/kit/newest_result.h"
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

int LibrarySidebarModel::captureCount(const QString &projectSlug)
{
    const auto project = MemoryStore::shared().entity(MemoryEntity::Kind::project, projectSlug);
    if (!project)
        return 0;
    QSet<QString> ids;
    for (const TimelineEntry &entry : project->timeline) {
        if (!entry.source)
            continue;
        const QStringList parts = entry.source->target.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.size() >= 2 && parts[0] == QLatin1String("captures") && ContextLibrary::shared().record(parts[1]))
            ids.insert(parts[1]);
    }
    return int(ids.size());
}

QVariantList LibrarySidebarModel::projects()
{
    QVariantList rows;
    int index = 0;
    for (const MemoryEntity &project : MemoryStore::shared().projects()) {
        rows.append(QVariantMap{{QStringLiteral("slug"), project.id},
                                {QStringLiteral("name"), project.name},
                                {QStringLiteral("initial"), ProjectDot::initial(project.name)},
                                {QStringLiteral("color"), ProjectDot::color(index)},
                                {QStringLiteral("count"), captureCount(project.id)}});
        ++index;
    }
    return rows;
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
    // order: the newest press is the one opened for naming.
    const quint64 press = ++newProjects_;
    MemoryStore::shared().createProject(QStringLiteral("New project")).then(this, [this, press](const QString &slug) {
        if (slug.isEmpty() || press != newProjects_)
            return;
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
    QList<KeyedRowsModel::Row> rows;
    for (const QVariant &project : LibrarySidebarModel::projects()) {
        const QVariantMap values = project.toMap();
        rows.append({values.value(QStringLiteral("slug")).toString(), values});
    }
    rows_.setRows(KeyedRowsModel::uniqueKeys(std::move(rows)));
}
