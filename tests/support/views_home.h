#pragma once
// A fresh home with its library started, for tests that act in the views:
// the Ask chats and the Library's open editors start empty, and the Ask
// chats are dropped again at the end.
#include "library/context_library.h"
#include "testsupport.h"
#include "ui/core/ask_service.h"
#include "ui/core/library_state.h"

namespace TestSupport {

class ViewsHome : public TempHome
{
public:
    ViewsHome()
    {
        ContextLibrary::shared().bootstrap();
        AskService::resetShared();
        LibraryState::shared().setEngineEditor(std::nullopt);
        LibraryState::shared().setAskThread(std::nullopt);
    }
    ~ViewsHome() { AskService::resetShared(); }
    QString asks() const { return root() + "/asks"; }
};

} // namespace TestSupport
