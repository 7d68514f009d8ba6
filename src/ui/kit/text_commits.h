#pragma once
#include <QObject>

class QWindow;

// Typed text the views hold and have not written yet. Every field that keeps
// a value (CommitOnLeave.qml) listens here, so that whoever is about to act
// on the files (a recording's stop, the app's end, a window closing, the
// Library moving to another place) has the fields write what was typed into
// them first. Main thread only.
class TextCommits : public QObject
{
    Q_OBJECT
public:
    static TextCommits &shared();
    // Every shown field, in every window, writes what differs from its file;
    // the writes are done when this returns.
    static void flush();
    // The same for the fields of one window alone: a window closing, or
    // moving to another page, leaves a field half-typed in another window
    // as it is. Nothing without a window.
    static void flush(const QWindow *window);
    // The window a view's object is shown in (through the items it sits
    // in): its fields write. Nothing when it is in no window.
    static void flushWindowOf(const QObject *viewObject);
    // The fields of the window a view is shown in, from a view about to
    // send what they hold.
    Q_INVOKABLE void commitAll(QObject *view) { flushWindowOf(view); }

signals:
    // `window` null: every window.
    void commitRequested(QObject *window);
};
