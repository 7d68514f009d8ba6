/*
 * Hands each request to its hook when one is set; otherwise a draft opens itself, a question goes
 * to the Ask service with library scope, and navigation is dropped.
 */
#include "ui/pagekit/page_actions.h"

#include "ui/core/ask_service.h"

PageActions &PageActions::shared()
{
    static PageActions actions;
    return actions;
}

void PageActions::go(const SidebarItem &item, LibraryTab tab, std::optional<double> time)
{
    if (navigate)
        navigate(item, tab, time);
}

bool PageActions::open(const EmailDraft &draft) { return openEmail ? openEmail(draft) : draft.open(); }

QString PageActions::ask(const QString &question)
{
    if (askLibrary)
        return askLibrary(question);
    return AskService::shared().ask(question, std::nullopt, nullptr, std::nullopt, AskScope::library(), std::nullopt);
}
