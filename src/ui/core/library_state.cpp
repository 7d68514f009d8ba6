/*
 * Keeps the Library window's navigation state and signals its changes. The simple setters run
 * through assign(). For the history, record() files the place just left, while goBack() and
 * goForward() use travel() to move places between the two lists and then call select. The
 * travelling_ flag ties the two together: it stops a move through the history from being recorded
 * as a new visit.
 */
#include "ui/core/library_state.h"

#include <algorithm>

namespace {

template <typename T, typename Signal>
void assign(LibraryState *self, T &field, const T &value, Signal changed)
{
    if (field == value)
        return;
    // Stored before the signal, so a slot that reads the getter sees the new value.
    field = value;
    emit(self->*changed)();
}

// Spaces of every kind and tabs, not line breaks.
bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

bool isBlank(const QString &text)
{
    // Empty text counts as blank too, so clearing the search hides the results.
    return std::all_of(text.begin(), text.end(), isHorizontalSpace);
}

} // namespace

LibraryState &LibraryState::shared()
{
    static LibraryState *instance = new LibraryState();
    return *instance;
}

LibraryState::LibraryState(QObject *parent) : QObject(parent) {}

void LibraryState::setTab(LibraryTab tab) { assign(this, tab_, tab, &LibraryState::tabChanged); }

void LibraryState::setSearch(const QString &search)
{
    if (search_ == search)
        return;
    search_ = search;
    emit searchChanged();
    setShowResults(!isBlank(search_));
}

void LibraryState::setShowResults(bool show) { assign(this, showResults_, show, &LibraryState::showResultsChanged); }
void LibraryState::setFocus(const std::optional<TranscriptFocus> &focus) { assign(this, focus_, focus, &LibraryState::focusChanged); }
void LibraryState::setAskThread(const std::optional<QString> &id) { assign(this, askThread_, id, &LibraryState::askThreadChanged); }
void LibraryState::setOpenRun(const std::optional<QString> &id) { assign(this, openRun_, id, &LibraryState::openRunChanged); }
void LibraryState::setEngineEditor(const std::optional<QString> &id)
{
    assign(this, engineEditor_, id, &LibraryState::engineEditorChanged);
}
void LibraryState::setNamingProject(const std::optional<QString> &slug)
{
    assign(this, namingProject_, slug, &LibraryState::namingProjectChanged);
}

void LibraryState::record(const std::optional<SidebarItem> &from, const std::optional<SidebarItem> &to)
{
    // This change came from travel(), which has already updated both lists. The flag covers one
    // call only.
    if (travelling_) {
        travelling_ = false;
        return;
    }
    if (!from || (to && *to == *from))
        return;
    back_.append(*from);
    if (back_.size() > historyLimit)
        back_.removeFirst();
    emit backChanged();
    // A new move starts a new branch, so the places ahead no longer apply.
    if (!forward_.isEmpty()) {
        forward_.clear();
        emit forwardChanged();
    }
}

void LibraryState::travel(QList<SidebarItem> &from, QList<SidebarItem> &to, void (LibraryState::*fromChanged)(),
                          void (LibraryState::*toChanged)())
{
    if (from.isEmpty())
        return;
    // With back [A, B] and C selected, going back leaves back [A], forward [C] and selects B.
    const SidebarItem place = from.takeLast();
    emit(this->*fromChanged)();
    if (const auto current = selection ? selection() : std::nullopt) {
        to.append(*current);
        emit(this->*toChanged)();
    }
    // Raised before select(), because the selection change may call record() from within it.
    travelling_ = true;
    setShowResults(false);
    if (select)
        select(place);
}

void LibraryState::goBack() { travel(back_, forward_, &LibraryState::backChanged, &LibraryState::forwardChanged); }
void LibraryState::goForward() { travel(forward_, back_, &LibraryState::forwardChanged, &LibraryState::backChanged); }
