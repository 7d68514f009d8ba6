#pragma once
#include "library/engine.h"
#include "library/prep_event.h"
#include "ui/core/ask_types.h"
#include "ui/core/library_state.h"
#include "ui/core/sidebar_item.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

// What the memory pages (people, companies, projects, promises, ideas) need of
// the app beyond moving to a place (PageActions), handed in by it (tests hand
// in recorders), and the few actions their views share. The QML singleton
// "MemoryPages".
class MemoryPages : public QObject
{
    Q_OBJECT
public:
    static MemoryPages &shared();

    // Runs an engine on a page's scope and shows its result.
    std::function<void(const Engine &, const AskScope &)> runEngineAndShow;
    // Runs an engine on a capture as a hand-off, focused on a text.
    std::function<void(const Engine &, const QString &captureID, const std::optional<QString> &focus, bool quiet)>
        handOff;
    // The calendar's upcoming meetings with other people; unset: none.
    std::function<QList<PrepEvent>()> upcoming;

    // Calls `changed` on the receiver's thread whenever the memory, the
    // library's captures or engines, or the naming of a project changes.
    static void follow(QObject *receiver, const std::function<void()> &changed);

    QList<PrepEvent> upcomingEvents() const { return upcoming ? upcoming() : QList<PrepEvent>(); }

    // --- For the views (places are opened through PageActions) ----------------
    // Runs a chip's engine on a scope token ("person:<slug>", …).
    Q_INVOKABLE void runEngine(const QString &engineID, const QString &scopeToken) const;
    // Ticks or unticks a promise.
    Q_INVOKABLE void setPromiseDone(const QString &id, bool done) const;
    // "Edit" and "Open file": the file in its default application.
    Q_INVOKABLE void editFile(const QString &path) const;
    // Asked each time a header is built.
    Q_INVOKABLE bool obsidianInstalled() const;
    // "Open in Obsidian"; may ask for the add-vault alert.
    Q_INVOKABLE void openInObsidian(const QString &path);
    Q_INVOKABLE QString fileName(const QString &path) const;
    // The add-vault alert's "Open Obsidian".
    Q_INVOKABLE void openObsidianApp() const;

signals:
    // The upcoming meetings changed (the app relays the calendar's signal).
    void upcomingChanged();
    // The add-vault alert is due: a modal dialog with these texts.
    void addVaultRequested(const QString &message, const QString &text);

private:
    MemoryPages() = default;
};
