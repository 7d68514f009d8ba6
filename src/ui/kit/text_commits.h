#pragma once
#include <QObject>

// Typed text the views hold and have not written yet. Every field that keeps
// a value (CommitOnLeave.qml) listens here, so that whoever is about to act
// on the files (a recording's stop, the app's end, a window closing) has the
// fields write what was typed into them first. Main thread only.
class TextCommits : public QObject
{
    Q_OBJECT
public:
    static TextCommits &shared();
    // Every shown field writes what differs from its file; the writes are
    // done when this returns.
    static void flush();
    // The same, from a view about to send what its fields hold.
    Q_INVOKABLE void commitAll() { flush(); }

signals:
    void commitRequested();
};
