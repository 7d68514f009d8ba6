/*
 * Broadcasts commit requests through one shared signal, for a single window or for all.
 */
#include "ui/kit/text_commits.h"

#include <QQuickItem>
#include <QQuickWindow>

TextCommits &TextCommits::shared()
{
    static TextCommits commits;
    return commits;
}

void TextCommits::flush()
{
    emit shared().commitRequested(nullptr);
}

void TextCommits::flush(const QWindow *window)
{
    // Null is dropped here, since in the signal it would mean every window.
    if (window)
        emit shared().commitRequested(const_cast<QWindow *>(window));
}

void TextCommits::flushWindowOf(const QObject *viewObject)
{
    for (const QObject *up = viewObject; up; up = up->parent()) {
        if (const auto *item = qobject_cast<const QQuickItem *>(up))
            return flush(item->window());
    }
}
