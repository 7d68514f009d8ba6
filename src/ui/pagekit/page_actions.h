#pragma once
#include "agents/email_draft.h"
#include "ui/core/library_state.h"
#include "ui/core/sidebar_item.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// What the Library window's pages ask of the app: moving to another place
// (which also hides the search results) and handing a mail draft to the mail
// program. The app fills the hooks in; unset, moving does nothing and drafts
// open through the desktop's mail handler. Main thread only.
class PageActions : public QObject
{
    Q_OBJECT
public:
    static PageActions &shared();

    std::function<void(const SidebarItem &, LibraryTab, std::optional<double> time)> navigate;
    std::function<bool(const EmailDraft &)> openEmail;
    // Asks a question over the whole library on a new thread; returns its id.
    // Unset: the shared Ask service.
    std::function<QString(const QString &question)> askLibrary;

    void go(const SidebarItem &item, LibraryTab tab = LibraryTab::transcript, std::optional<double> time = {});
    bool open(const EmailDraft &draft);
    QString ask(const QString &question);

    Q_INVOKABLE void openCapture(const QString &id) { go(SidebarItem::capture(id)); }
    Q_INVOKABLE void openPerson(const QString &slug) { go(SidebarItem::person(slug)); }
    Q_INVOKABLE void openProject(const QString &slug) { go(SidebarItem::project(slug)); }
    Q_INVOKABLE void openCompany(const QString &domain) { go(SidebarItem::company(domain)); }
    Q_INVOKABLE void openPromises() { go(SidebarItem::page(SidebarItem::Kind::promises)); }
    Q_INVOKABLE void openIdeas() { go(SidebarItem::page(SidebarItem::Kind::ideas)); }

signals:
    // A recording started or stopped (the app relays it): rows that show the
    // live capture or offer to join a call redraw.
    void recordingChanged();

private:
    PageActions() = default;
};
