#pragma once
#include "ui/core/library_state.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

// The page of the Library window's page area.
enum class LibraryPage {
    results,        // the search results
    today,
    ask,
    captureNote,    // a meeting: its notes page
    captureDetail,  // any other capture
    notFound,       // a capture, person or project that is not there
    person,
    project,
    company,
    promises,
    ideas,
    engines,
    people,
    companies,
};

// What the Library window needs of the app, handed in by it (tests hand in
// their own). Unset members do nothing.
struct LibraryViewHooks
{
    std::function<void(const SidebarItem &, LibraryTab)> navigate;
    std::function<void()> newNote;
    std::function<bool()> recording;
    std::function<void()> showSettings;
    std::function<void()> quit;
};

// The logic of the Library window's root view, its top bar, results bar and
// sidebar, kept apart from QML so it can be tested without a window. The
// selected place is the app's (LibraryState::selection / select); this model
// picks the page for it, feeds every change of it into the history, and
// holds whether the user wants the sidebar (the setting
// "librarySidebarShown"). The QML singleton "LibraryViewModel". Main thread only.
class LibraryViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString page READ pageName NOTIFY pageChanged)
    // The capture folder name, slug or domain of an item page; a new value
    // builds a new page, which takes it once as it is made (a page never
    // follows this to the next place).
    Q_PROPERTY(QString pageKey READ pageKey NOTIFY pageChanged)
    Q_PROPERTY(QString selectionKind READ selectionKind NOTIFY pageChanged)
    Q_PROPERTY(bool onItemPage READ onItemPage NOTIFY pageChanged)
    Q_PROPERTY(bool sidebarVisible READ sidebarVisible WRITE setSidebarVisible NOTIFY sidebarVisibleChanged)
    Q_PROPERTY(bool sidebarShown READ sidebarShown NOTIFY sidebarShownChanged)
    // "backHome", "showButtons" or "" (the sidebar carries its own buttons).
    Q_PROPERTY(QString topBarLeading READ topBarLeading NOTIFY sidebarShownChanged)
    Q_PROPERTY(bool resultsBarShown READ resultsBarShown NOTIFY pageChanged)
    Q_PROPERTY(QString resultsBarText READ resultsBarText NOTIFY pageChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)
    Q_PROPERTY(QString newNoteHelp READ newNoteHelp NOTIFY recordingChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY historyChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY historyChanged)

public:
    static constexpr int sidebarWidth = 232;
    static constexpr int minimumWidth = 960;
    static constexpr int minimumHeight = 600;
    static const QString settingKey;  // "librarySidebarShown"

    static LibraryViewModel &shared();
    explicit LibraryViewModel(LibraryState &state, QObject *parent = nullptr);

    LibraryViewHooks hooks;

    // The page for a place, as the page switch picks it.
    static LibraryPage pageFor(const std::optional<SidebarItem> &selection, bool showResults,
                               const QString &search);
    static QString pageName(LibraryPage page);
    // Every page, as pageName() names them.
    static QStringList pageNames();
    // Every place the window navigates to, as `--open` and the log name them
    // ("today", "capture", …), and whether it names one item ("capture/<id>").
    struct Place
    {
        QString kind;
        bool takesID = false;
    };
    static QList<Place> places();
    static QString kindName(SidebarItem::Kind kind);
    static std::optional<SidebarItem::Kind> kindFromName(const QString &name);
    // A search text that is not blank (horizontal white space trimmed).
    static bool hasSearch(const QString &search);
    static QString trimmedSearch(const QString &search);

    LibraryPage page() const;
    QString pageName() const { return pageName(page()); }
    QString pageKey() const;
    QString selectionKind() const;
    bool onItemPage() const;
    bool sidebarVisible() const { return sidebarVisible_; }
    void setSidebarVisible(bool visible);
    bool sidebarShown() const { return sidebarVisible_ && !onItemPage(); }
    QString topBarLeading() const;
    bool resultsBarShown() const;
    QString resultsBarText() const;
    bool recording() const { return hooks.recording && hooks.recording(); }
    QString newNoteHelp() const;
    bool canGoBack() const { return state_.canGoBack(); }
    bool canGoForward() const { return state_.canGoForward(); }

    // The app calls these when its selection or recording changed.
    void selectionChanged();
    void recordingStateChanged();

    // The window appeared: nothing selected becomes Today, outside the history.
    // `view` is the window's root: the fields of its window write what was
    // typed into them as the place changes.
    Q_INVOKABLE void appeared(QQuickItem *view = nullptr);
    // The window built the page of the current place (pages are built a piece
    // per frame, so this comes a few frames after the place changed).
    Q_INVOKABLE void pageBuilt();
    // Whether the sidebar is built (it too is built a piece per frame, each
    // time it shows). A page is logged once the sidebar beside it is there.
    Q_INVOKABLE void setSidebarReady(bool ready);
    // Opens a place ("today", "capture", … and its id) on the transcript tab.
    Q_INVOKABLE void open(const QString &kind, const QString &id = QString());
    Q_INVOKABLE void goHome();
    // The top bar's back: back in the history, else Today.
    Q_INVOKABLE void backOrHome();
    // The shortcuts: do nothing while their list is empty.
    Q_INVOKABLE void goBack() { state_.goBack(); }
    Q_INVOKABLE void goForward() { state_.goForward(); }
    // Shows the sidebar and asks the window to open and focus its search
    // field; on an item page it only sets the sidebar to show once left.
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void showResultsAgain() { state_.setShowResults(true); }
    Q_INVOKABLE void clearSearch() { state_.setSearch(QString()); }
    // Return in the search field: results shown exactly when the text is not blank.
    Q_INVOKABLE void submitSearch();
    Q_INVOKABLE void newNote();
    Q_INVOKABLE void showSettings();
    // Ends the app (Ctrl+Q), saving a recording first.
    Q_INVOKABLE void quit();
    // Whether a sidebar row or tool is on for the current selection.
    Q_INVOKABLE bool isSelected(const QString &kind, const QString &id = QString()) const;
    Q_INVOKABLE bool toolOn(const QString &kind) const;

signals:
    void pageChanged();
    void sidebarVisibleChanged();
    void sidebarShownChanged();
    void recordingChanged();
    void historyChanged();
    // The window opens the sidebar's search field, then focuses it.
    void searchRequested();

private:
    std::optional<SidebarItem> selection() const;
    // The current place as the log names it: the page and its key.
    QString shownPage() const;
    // Notes the page shown in the log, once per change, once the window built
    // it and the sidebar beside it (where it shows).
    void logPage();
    // Notes in the log whether "New note" is greyed, once per change, while the window exists.
    void logNewNote();
    // Tells the window the page moved (or changed); when the place did,
    // the fields of this window write what was typed into them first, while
    // the page shown until now is whole. Fields of other windows stay as
    // they are.
    void announcePage();
    LibraryState &state_;
    QPointer<QQuickItem> view_;
    QString announcedPlace_;
    QString loggedPage_;
    std::optional<bool> loggedRecording_;
    bool sidebarVisible_ = true;
    bool appeared_ = false;
    QString builtPage_;  // the place whose page was built last
    bool sidebarReady_ = false;
    std::optional<SidebarItem> last_;
};
