#pragma once
// The Library window's shared model wired as the app wires it, for tests that
// load the window's view: the selection is kept here, and navigating selects
// the place (results hidden) and its tab. Unwired when it goes.
#include "ui/core/library_state.h"
#include "ui/library_window/library_view_model.h"

#include <optional>

namespace TestSupport {

struct WiredLibrary
{
    std::optional<SidebarItem> selected;

    WiredLibrary()
    {
        auto &state = LibraryState::shared();
        state.selection = [this] { return selected; };
        state.select = [this](const std::optional<SidebarItem> &item) {
            selected = item;
            LibraryViewModel::shared().selectionChanged();
        };
        LibraryViewModel::shared().hooks.navigate = [](const SidebarItem &item, LibraryTab tab) {
            auto &state = LibraryState::shared();
            state.setShowResults(false);
            state.select(item);
            state.setTab(tab);
        };
    }
    ~WiredLibrary()
    {
        LibraryState::shared().selection = nullptr;
        LibraryState::shared().select = nullptr;
        LibraryViewModel::shared().hooks = {};
    }
    WiredLibrary(const WiredLibrary &) = delete;
    WiredLibrary &operator=(const WiredLibrary &) = delete;
};

} // namespace TestSupport
