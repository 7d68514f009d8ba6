#pragma once
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

// Tells when a vdir calendar tree changes: it watches the root and every
// calendar folder in it (folders added later too) and, while the root does not
// exist, the nearest folder above it, so that a root made later is seen. A
// burst of changes (a sync writing many files) comes out as one changed()
// about half a second after the first of them.
class VdirCalendarWatcher : public QObject
{
    Q_OBJECT
public:
    explicit VdirCalendarWatcher(const QString &root, QObject *parent = nullptr);

    // The folders watched now (tests).
    QStringList watched() const { return watcher_.directories(); }

signals:
    void changed();

private:
    void rewatch();

    QString root_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
};
