#pragma once
#include "ui/core/sidebar_item.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

enum class LibraryTab { transcript, handoffs };

// A request to show one moment of a capture's transcript; a fresh id per
// request, so asking twice for the same moment is still a change.
struct TranscriptFocus
{
    QString captureID;
    double time = 0;
    QUuid id = QUuid::createUuid();
    bool operator==(const TranscriptFocus &) const = default;
};

// Where the user is in the Library window, apart from the selected place
// itself (the app model's selection): the capture page's tab, the sidebar
// search and whether its results show, a pending transcript focus, the open
// conversation, action run, engine and new project, and a back and forward
// history of at most 50 places. One instance for the process, main thread
// only. Each field has its own change signal, and assigning the value a field
// already holds signals nothing.
class LibraryState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int tab READ tabIndex WRITE setTabIndex NOTIFY tabChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(bool showResults READ showResults WRITE setShowResults NOTIFY showResultsChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY backChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY forwardChanged)

public:
    static constexpr int historyLimit = 50;

    static LibraryState &shared();
    explicit LibraryState(QObject *parent = nullptr);

    // The selection lives in the app model; it hands these in. Until then
    // nothing is selected and going back or forward selects nothing.
    std::function<std::optional<SidebarItem>()> selection;
    std::function<void(const std::optional<SidebarItem> &)> select;
    // Shows a place in the Library window (the app hands it in); unset, nothing shows.
    std::function<void(const SidebarItem &)> show;

    LibraryTab tab() const { return tab_; }
    void setTab(LibraryTab tab);
    const QString &search() const { return search_; }
    // A changed text shows the results exactly when it is not blank.
    void setSearch(const QString &search);
    bool showResults() const { return showResults_; }
    void setShowResults(bool show);
    const std::optional<TranscriptFocus> &focus() const { return focus_; }
    void setFocus(const std::optional<TranscriptFocus> &focus);
    const std::optional<QString> &askThread() const { return askThread_; }
    void setAskThread(const std::optional<QString> &id);
    const std::optional<QString> &openRun() const { return openRun_; }
    void setOpenRun(const std::optional<QString> &id);
    const std::optional<QString> &engineEditor() const { return engineEditor_; }
    void setEngineEditor(const std::optional<QString> &id);
    const std::optional<QString> &namingProject() const { return namingProject_; }
    void setNamingProject(const std::optional<QString> &slug);

    const QList<SidebarItem> &back() const { return back_; }
    const QList<SidebarItem> &forward() const { return forward_; }
    bool canGoBack() const { return !back_.isEmpty(); }
    bool canGoForward() const { return !forward_.isEmpty(); }

    // Called with the old and new selection on every change of it while the
    // Library window exists.
    void record(const std::optional<SidebarItem> &from, const std::optional<SidebarItem> &to);
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void goForward();

    int tabIndex() const { return int(tab_); }
    void setTabIndex(int index) { setTab(index == 1 ? LibraryTab::handoffs : LibraryTab::transcript); }

signals:
    void tabChanged();
    void searchChanged();
    void showResultsChanged();
    void focusChanged();
    void askThreadChanged();
    void openRunChanged();
    void engineEditorChanged();
    void namingProjectChanged();
    void backChanged();
    void forwardChanged();

private:
    void travel(QList<SidebarItem> &from, QList<SidebarItem> &to, void (LibraryState::*fromChanged)(),
                void (LibraryState::*toChanged)());

    LibraryTab tab_ = LibraryTab::transcript;
    QString search_;
    bool showResults_ = false;
    std::optional<TranscriptFocus> focus_;
    std::optional<QString> askThread_;
    std::optional<QString> openRun_;
    std::optional<QString> engineEditor_;
    std::optional<QString> namingProject_;
    QList<SidebarItem> back_;
    QList<SidebarItem> forward_;
    bool travelling_ = false;
};
