#pragma once
#include "library/capture_list.h"
#include "memory/memory_items.h"
#include "ui/kit/keyed_rows_model.h"

#include <QObject>
#include <QString>

// The sidebar's lines, read from the memory and Ask models as they change: the
// due promises and the memory line (the projects are SidebarProjectsModel's).
// The QML singleton "LibrarySidebarModel".
class LibrarySidebarModel : public QObject
{
    Q_OBJECT
    // Each list has its own signal: the memory line changes twice per
    // capture the librarian takes, and a big memory's projects and due
    // promises are not read again for it.
    Q_PROPERTY(int dueCount READ dueCount NOTIFY dueChanged)
    Q_PROPERTY(QString dueHelp READ dueHelp NOTIFY dueChanged)
    Q_PROPERTY(bool askPending READ askPending NOTIFY askChanged)
    Q_PROPERTY(QString memoryStatus READ memoryStatus NOTIFY memoryStatusChanged)
public:
    static LibrarySidebarModel &shared();
    explicit LibrarySidebarModel(QObject *parent = nullptr);

    // The count as last worked out: it walks every promise, so it is
    // counted on a worker as they change.
    int dueCount() const { return dueCount_; }
    QString dueHelp() const { return dueHelp(dueCount()); }
    static QString dueHelp(int count);
    bool askPending() const;
    QString memoryStatus() const;

    // For each project, the distinct captures its page links that are among
    // `captures` (those still in the library).
    static QList<int> captureCounts(const QList<MemoryEntity> &projects, const CaptureList &captures);
    // {slug, name, initial, color, count} per project, in the order given,
    // keyed by slug. It walks every capture: views take it on a worker.
    static QList<KeyedRowsModel::Row> projectRows(const QList<MemoryEntity> &projects, const CaptureList &captures);
    // "New project": writes it, then marks it for naming and opens it.
    Q_INVOKABLE void newProject();
    // Opens the library folder in the file manager.
    Q_INVOKABLE void openLibraryFolder();

signals:
    void dueChanged();
    void askChanged();
    void memoryStatusChanged();

private:
    void countDue();
    int dueCount_ = 0;
    quint64 dueGeneration_ = 0;
    // The newest "New project" press: only its page opens for naming.
    quint64 newProjects_ = 0;
};

// The sidebar's projects (SidebarProjects in QML), kept by slug so that the
// sidebar builds only the rows on screen and a change redraws its row alone;
// they follow the memory's projects and the library's captures (a count is
// of the captures still in the library).
class SidebarProjectsModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(KeyedRowsModel *rows READ rows CONSTANT)
public:
    explicit SidebarProjectsModel(QObject *parent = nullptr);
    KeyedRowsModel *rows() { return &rows_; }

private:
    void update();
    KeyedRowsModel rows_;
};
