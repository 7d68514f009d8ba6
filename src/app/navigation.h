#pragma once
#include "app/app_types.h"
#include "app/pill_state.h"
#include "app/shell_hooks.h"
#include "library/voices.h"
#include "ui/core/library_state.h"

#include <QObject>

#include <optional>

// Where the user is taken: the place selected in the Library window, the
// pages and windows opened from the pill and its inbox, and the chosen
// writing voice (kept in the setting "selectedVoiceID"). Main thread only.
class Navigation : public QObject
{
    Q_OBJECT
public:
    Navigation(PillState &pill, const ShellHooks &hooks, QObject *parent = nullptr);

    const std::optional<SidebarItem> &selection() const { return selection_; }
    void setSelection(const std::optional<SidebarItem> &item);
    std::optional<QString> selectedVoiceID() const { return selectedVoiceID_; }
    void setSelectedVoiceID(const std::optional<QString> &id);
    // The chosen writing voice, else the library's first; none without voices.
    std::optional<Voice> selectedVoice() const;

    void navigate(const SidebarItem &item, LibraryTab tab, std::optional<double> focus = std::nullopt);
    void openLibrary();
    void openNotes(const QString &captureID, std::optional<MeetingNotesTab> tab = std::nullopt);
    void openResult(const QString &captureID, const std::optional<QString> &engineID);
    void openPrep(const QString &captureID);
    void openRun(const QString &runID);
    void openRunResult(const QString &runID);
    void openThread(const std::optional<QString> &threadID);
    void openPromises();
    void openInboxItem(const InboxItem &item);

signals:
    void selectionChanged();
    void selectedVoiceIDChanged();

private:
    PillState &pill_;
    const ShellHooks &hooks_;
    std::optional<SidebarItem> selection_;
    std::optional<QString> selectedVoiceID_;
};
