#pragma once
#include <QObject>
#include <QString>
#include <QVariantList>

// The sidebar's lists, read from the memory and Ask models as they change: the
// due promises, the projects with their capture counts and the memory line.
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
    // {slug, name, initial, color, count} per project, in the memory's order.
    Q_PROPERTY(QVariantList projects READ projects NOTIFY projectsChanged)
    Q_PROPERTY(QString memoryStatus READ memoryStatus NOTIFY memoryStatusChanged)
public:
    static LibrarySidebarModel &shared();
    explicit LibrarySidebarModel(QObject *parent = nullptr);

    int dueCount() const;
    QString dueHelp() const { return dueHelp(dueCount()); }
    static QString dueHelp(int count);
    bool askPending() const;
    QVariantList projects() const;
    QString memoryStatus() const;

    // The captures a project's page links, those still in the library.
    static int captureCount(const QString &projectSlug);
    // "New project": writes it, marks it for naming and opens it. Its slug.
    Q_INVOKABLE QString newProject();
    // Opens the library folder in the file manager.
    Q_INVOKABLE void openLibraryFolder();

signals:
    void dueChanged();
    void askChanged();
    void projectsChanged();
    void memoryStatusChanged();
};
