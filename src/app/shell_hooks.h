#pragma once
#include "ui/notes/meeting_notes_state.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <utility>

// What the model asks of the windows and the pill. The shell fills these in at
// launch; tests fill them with recorders. Unset hooks do nothing.
struct ShellHooks
{
    std::function<bool()> isPillHovering;
    std::function<void()> pillResignKey;
    std::function<void()> pillBecomeKey;
    std::function<void()> showLibraryWindow;
    std::function<void(const QString &captureID, MeetingNotesTab tab, bool activate)> showNotes;
    std::function<void(const QString &captureID)> closeNotes;
    std::function<void(const QString &runID)> openRunResult;  // false when the run is unknown
    std::function<void(const QUrl &url)> openUrl;

    // Calls a hook when it is set.
    template<typename F, typename... Args>
    static void call(const F &hook, Args &&...args)
    {
        if (hook)
            hook(std::forward<Args>(args)...);
    }
};
