/*
 * Turns the app's navigation state into what the window shows: the page, its key, the top bar and
 * the sidebar. State signals and selectionChanged() lead to announcePage(), which flushes typed
 * text when the place moved and then tells QML. QML answers with pageBuilt() and
 * setSidebarReady(), in either order, and logPage() writes its line once both fit the current
 * place. Requests go the other way, through the hooks and LibraryState. Until appeared() has run,
 * selection changes are not recorded in the history and nothing is logged.
 */
#include "ui/library_window/library_view_model.h"

#include "library/app_log.h"
#include "library/context_library.h"
#include "library/settings.h"
#include "library/text_utils.h"
#include "memory/memory_store.h"
#include "ui/kit/text_commits.h"

#include <QColor>

#include <QQuickWindow>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {

struct KindName
{
    SidebarItem::Kind kind;
    const char *name;
    bool takesID;  // the place names one item: "<kind>/<id>"
};

// Read in both directions by kindName() and kindFromName(), and listed by places(). A kind without
// a row here would get an empty name, and open() would ignore it.
constexpr KindName kindNames[] = {
    {SidebarItem::Kind::today, "today", false},      {SidebarItem::Kind::ask, "ask", false},
    {SidebarItem::Kind::capture, "capture", true},   {SidebarItem::Kind::person, "person", true},
    {SidebarItem::Kind::project, "project", true},   {SidebarItem::Kind::promises, "promises", false},
    {SidebarItem::Kind::ideas, "ideas", false},      {SidebarItem::Kind::engines, "engines", false},
    {SidebarItem::Kind::people, "people", false},    {SidebarItem::Kind::companies, "companies", false},
    {SidebarItem::Kind::company, "company", true},
};

// Tab is tested by itself because Unicode files it under control characters, not space separators.
// Line breaks do not count as blank here.
bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

const QString LibraryViewModel::settingKey = QStringLiteral("librarySidebarShown");

LibraryViewModel &LibraryViewModel::shared()
{
    static auto *instance = new LibraryViewModel(LibraryState::shared());  // lives as long as the process
    return *instance;
}

LibraryViewModel::LibraryViewModel(LibraryState &state, QObject *parent)
    : QObject(parent)
    , state_(state)
{
    // Set directly rather than through setSidebarVisible(), so construction neither saves the
    // setting nor emits.
    sidebarVisible_ = Settings::shared().value(settingKey).toBool();
    // These signals may fire without the place having moved; announcePage() compares the places
    // itself.
    const auto pageMoved = [this] { announcePage(); };
    connect(&state_, &LibraryState::showResultsChanged, this, pageMoved);
    connect(&state_, &LibraryState::searchChanged, this, pageMoved);
    // Both directions are passed on as one signal, since canGoBack and canGoForward share it as
    // their notifier.
    connect(&state_, &LibraryState::backChanged, this, &LibraryViewModel::historyChanged);
    connect(&state_, &LibraryState::forwardChanged, this, &LibraryViewModel::historyChanged);
    // A capture, person or project that appears or goes changes its page.
    connect(&ContextLibrary::shared(), &ContextLibrary::capturesChanged, this, pageMoved);
    connect(&MemoryStore::shared(), &MemoryStore::peopleChanged, this, pageMoved);
    connect(&MemoryStore::shared(), &MemoryStore::projectsChanged, this, pageMoved);
}

bool LibraryViewModel::hasSearch(const QString &search)
{
    // all_of is true for an empty range, so empty text counts as blank just like " \t", while " a"
    // is a search.
    return !std::all_of(search.begin(), search.end(), isHorizontalSpace);
}

QString LibraryViewModel::trimmedSearch(const QString &search)
{
    return TextUtils::trimSpacesAndTabs(search);
}

LibraryPage LibraryViewModel::pageFor(const std::optional<SidebarItem> &selection, bool showResults,
                                      const QString &search)
{
    using Kind = SidebarItem::Kind;
    // Results win over any selection, but only with text to search for: with showResults set and a
    // search of two spaces, the selection still decides.
    if (showResults && hasSearch(search))
        return LibraryPage::results;
    if (!selection)
        return LibraryPage::today;
    switch (selection->kind) {
    case Kind::today:
        return LibraryPage::today;
    case Kind::ask:
        return LibraryPage::ask;
    case Kind::capture: {
        // Looked up on every call, so a capture that is deleted while selected turns into notFound
        // at the next capturesChanged.
        const auto record = ContextLibrary::shared().record(selection->id);
        if (!record)
            return LibraryPage::notFound;
        return record->meta.kind == CaptureKind::meeting ? LibraryPage::captureNote : LibraryPage::captureDetail;
    }
    case Kind::person:
        return MemoryStore::shared().entity(MemoryEntity::Kind::person, selection->id) ? LibraryPage::person
                                                                                        : LibraryPage::notFound;
    case Kind::project:
        return MemoryStore::shared().entity(MemoryEntity::Kind::project, selection->id) ? LibraryPage::project
                                                                                         : LibraryPage::notFound;
    // Unlike a person or project, a company is not looked up first, so this never gives notFound.
    case Kind::company:
        return LibraryPage::company;
    case Kind::promises:
        return LibraryPage::promises;
    case Kind::ideas:
        return LibraryPage::ideas;
    case Kind::engines:
        return LibraryPage::engines;
    case Kind::people:
        return LibraryPage::people;
    case Kind::companies:
        return LibraryPage::companies;
    }
    // Reached only by a value outside the enum. The switch has no default, which lets a compiler
    // warn when a new kind has no case.
    return LibraryPage::today;
}

QString LibraryViewModel::pageName(LibraryPage page)
{
    switch (page) {
    case LibraryPage::results: return QStringLiteral("results");
    case LibraryPage::today: return QStringLiteral("today");
    case LibraryPage::ask: return QStringLiteral("ask");
    case LibraryPage::captureNote: return QStringLiteral("captureNote");
    case LibraryPage::captureDetail: return QStringLiteral("captureDetail");
    case LibraryPage::notFound: return QStringLiteral("notFound");
    case LibraryPage::person: return QStringLiteral("person");
    case LibraryPage::project: return QStringLiteral("project");
    case LibraryPage::company: return QStringLiteral("company");
    case LibraryPage::promises: return QStringLiteral("promises");
    case LibraryPage::ideas: return QStringLiteral("ideas");
    case LibraryPage::engines: return QStringLiteral("engines");
    case LibraryPage::people: return QStringLiteral("people");
    case LibraryPage::companies: return QStringLiteral("companies");
    }
    return {};
}

QStringList LibraryViewModel::pageNames()
{
    QStringList names;
    // Counts up until pageName() has no name: results is 0, companies is 13, and 14 ends the list.
    // This needs enumerators without gaps and a name for each; a page missing from pageName()
    // would cut off those after it.
    for (int i = 0;; ++i) {
        const QString name = pageName(LibraryPage(i));
        if (name.isEmpty())
            return names;
        names << name;
    }
}

QList<LibraryViewModel::Place> LibraryViewModel::places()
{
    QList<Place> out;
    for (const auto &entry : kindNames)
        out.append({QLatin1String(entry.name), entry.takesID});
    return out;
}

QString LibraryViewModel::kindName(SidebarItem::Kind kind)
{
    for (const auto &entry : kindNames) {
        if (entry.kind == kind)
            return QLatin1String(entry.name);
    }
    return {};
}

std::optional<SidebarItem::Kind> LibraryViewModel::kindFromName(const QString &name)
{
    for (const auto &entry : kindNames) {
        if (name == QLatin1String(entry.name))
            return entry.kind;
    }
    return std::nullopt;
}

std::optional<SidebarItem> LibraryViewModel::selection() const
{
    // The selection is asked for through a callable on the state; while that is unset, nothing
    // counts as selected.
    return state_.selection ? state_.selection() : std::nullopt;
}

LibraryPage LibraryViewModel::page() const
{
    return pageFor(selection(), state_.showResults(), state_.search());
}

// Does not look at showResults: with a capture selected behind the search results the key is still
// its id, and shownPage() gives "results <id>".
QString LibraryViewModel::pageKey() const
{
    const auto current = selection();
    return current ? current->id : QString();
}

QString LibraryViewModel::selectionKind() const
{
    const auto current = selection();
    return current ? kindName(current->kind) : QString();
}

bool LibraryViewModel::onItemPage() const
{
    if (state_.showResults())
        return false;
    const auto current = selection();
    if (!current)
        return false;
    using Kind = SidebarItem::Kind;
    // A project is not in this list, so its page keeps the sidebar and gets no back button from
    // topBarLeading().
    return current->kind == Kind::capture || current->kind == Kind::person || current->kind == Kind::company;
}

void LibraryViewModel::setSidebarVisible(bool visible)
{
    // Only a change is saved: the search (Ctrl+K) asks for the sidebar each
    // time, and a save is two synchronous disk flushes on the main thread.
    if (visible == sidebarVisible_)
        return;
    Settings::shared().setValue(settingKey, visible);
    sidebarVisible_ = visible;
    emit sidebarVisibleChanged();
    // sidebarShown and topBarLeading are both derived from this value, and both notify through
    // this second signal.
    emit sidebarShownChanged();
}

QString LibraryViewModel::topBarLeading() const
{
    // Tested first because an item page hides the sidebar whatever the user chose, so the way back
    // takes the place of the sidebar buttons.
    if (onItemPage())
        return QStringLiteral("backHome");
    return sidebarVisible_ ? QString() : QStringLiteral("showButtons");
}

bool LibraryViewModel::resultsBarShown() const
{
    // Covers a search that still has text while another page shows; showResultsAgain() brings its
    // results back.
    return !state_.showResults() && hasSearch(state_.search());
}

QString LibraryViewModel::resultsBarText() const
{
    return QStringLiteral("Results for \u201c") + trimmedSearch(state_.search()) + QStringLiteral("\u201d");
}

QString LibraryViewModel::newNoteHelp() const
{
    return recording() ? QStringLiteral("Corvalint Bar is already recording")
                       : QStringLiteral("Start recording and open a new note");
}

void LibraryViewModel::selectionChanged()
{
    const auto now = selection();
    // Before the window appears a change only moves last_, so the starting place does not become a
    // step in the history. Comparing with last_ also drops repeated calls for the same place.
    if (appeared_ && now != last_)
        state_.record(last_, now);
    last_ = now;
    announcePage();
}

void LibraryViewModel::announcePage()
{
    if (const QString place = shownPage(); place != announcedPlace_) {
        // Stored before the flush, so if flushing leads back here the place counts as unchanged
        // and no second flush starts.
        announcedPlace_ = place;
        if (view_)
            TextCommits::flush(view_->window());
    }
    // Sent even when the place is the same: typing in the search changes resultsBarText without
    // moving the page.
    emit pageChanged();
    emit sidebarShownChanged();
}

QString LibraryViewModel::shownPage() const
{
    // A meeting with id "abc" gives "captureNote abc"; a place without an id gives just the page
    // name, with no trailing space.
    return pageName() + (pageKey().isEmpty() ? QString() : QLatin1Char(' ') + pageKey());
}

void LibraryViewModel::logPage()
{
    const QString shown = shownPage();
    // Run after each of appeared(), pageBuilt() and setSidebarReady(), so whichever comes last
    // writes the line. A place left before its page was built is not logged, and going back from
    // it to the place logged last writes nothing new.
    if (!appeared_ || shown != builtPage_ || (sidebarShown() && !sidebarReady_) || shown == loggedPage_)
        return;
    loggedPage_ = shown;
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("library"), QStringLiteral("page ") + shown);
}

void LibraryViewModel::recordingStateChanged()
{
    emit recordingChanged();
    logNewNote();
}

void LibraryViewModel::logNewNote()
{
    const bool now = recording();
    // loggedRecording_ starts empty, which equals neither true nor false, so the first call after
    // the window appears logs either state.
    if (!appeared_ || loggedRecording_ == now)
        return;
    loggedRecording_ = now;
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("library"),
                  now ? QStringLiteral("new note greyed (recording)") : QStringLiteral("new note available"));
}

void LibraryViewModel::appeared(QQuickItem *view)
{
    if (view)
        view_ = view;
    // Runs while appeared_ is still false, so a selectionChanged() caused by this select records
    // nothing. A later appearance leaves the selection alone.
    if (!appeared_ && !selection() && state_.select)
        state_.select(SidebarItem::page(SidebarItem::Kind::today));
    // Read again after the select, so the next change is recorded as coming from the place really
    // shown.
    last_ = selection();
    appeared_ = true;
    logPage();
    logNewNote();
}

void LibraryViewModel::pageBuilt()
{
    builtPage_ = shownPage();
    logPage();
}

void LibraryViewModel::setSidebarReady(bool ready)
{
    sidebarReady_ = ready;
    logPage();
}

void LibraryViewModel::open(const QString &kind, const QString &id)
{
    const auto found = kindFromName(kind);
    // An unknown kind is dropped silently. The id is not checked here; a capture, person or
    // project that does not exist ends up as notFound in pageFor().
    if (found && hooks.navigate)
        hooks.navigate(SidebarItem{*found, id}, LibraryTab::transcript);
}

void LibraryViewModel::goHome()
{
    open(QStringLiteral("today"));
}

void LibraryViewModel::backOrHome()
{
    if (state_.canGoBack())
        state_.goBack();
    else
        goHome();
}

void LibraryViewModel::openSearch()
{
    // Must come before the test below, since sidebarShown() reads the value set here.
    setSidebarVisible(true);
    // On the page of a single item the sidebar stays hidden: only the setting
    // changes, and no search waits to open when the sidebar shows again.
    if (sidebarShown())
        emit searchRequested();
}

void LibraryViewModel::submitSearch()
{
    state_.setShowResults(hasSearch(state_.search()));
}

void LibraryViewModel::newNote()
{
    // Checked here too, so a request made while recording does nothing whatever the button shows.
    // Without a recording hook, recording() is false and the request goes through.
    if (!recording() && hooks.newNote)
        hooks.newNote();
}

void LibraryViewModel::showSettings()
{
    if (hooks.showSettings)
        hooks.showSettings();
}

void LibraryViewModel::quit()
{
    if (hooks.quit)
        hooks.quit();
}

bool LibraryViewModel::isSelected(const QString &kind, const QString &id) const
{
    const auto current = selection();
    const auto wanted = kindFromName(kind);
    // The ids must match exactly, so "person" with an empty id is not on while one person is
    // selected; toolOn() covers that case.
    return current && wanted && current->kind == *wanted && current->id == id;
}

bool LibraryViewModel::toolOn(const QString &kind) const
{
    const auto current = selection();
    if (!current)
        return false;
    using Kind = SidebarItem::Kind;
    if (kind == QLatin1String("engines"))
        return current->kind == Kind::engines;
    // The list's tool stays on while one of its items is open, so a single person keeps "people"
    // on, and a company keeps "companies" on.
    if (kind == QLatin1String("people"))
        return current->kind == Kind::people || current->kind == Kind::person;
    if (kind == QLatin1String("companies"))
        return current->kind == Kind::companies || current->kind == Kind::company;
    return false;
}
