/*
 * Builds the process-wide navigation state on first use and never deletes it.
 */
#include "ui/library_window/library_state.h"

LibraryState &LibraryState::shared()
{
    static LibraryState *instance = new LibraryState();
    return *instance;
}
