#pragma once
#include "library/engine.h"
#include "ui/core/sidebar_item.h"

#include <QList>
#include <QString>

#include <optional>

// What a question is about: one capture (by folder name), person or project
// (by slug), company (by domain), or the whole library.
struct AskScope
{
    enum class Kind { capture, person, company, project, library };
    Kind kind = Kind::library;
    QString id;

    static AskScope library() { return {}; }
    static AskScope capture(const QString &id) { return {Kind::capture, id}; }
    static AskScope person(const QString &slug) { return {Kind::person, slug}; }
    static AskScope company(const QString &domain) { return {Kind::company, domain}; }
    static AskScope project(const QString &slug) { return {Kind::project, slug}; }
    bool operator==(const AskScope &) const = default;

    // The stored form: "capture:<folder>", "person:<slug>", "company:<domain>",
    // "project:<slug>" or "library".
    QString token() const;
    // The reverse; none for anything else (blanks at either end are allowed).
    static std::optional<AskScope> fromToken(const QString &token);
    // The display name: the capture's title (none when the library has no such
    // capture), the page or company name (else the slug or domain); none for
    // the library.
    std::optional<QString> title() const;
    // Where the scope's suggested engines come from: "live" for the capture
    // being recorded (`recordingID`), "notes" for other captures, "person",
    // "company", and "home" for projects and the library.
    QString suggestPlace(const QString &recordingID = {}) const;
    // The scope's section of the Ask prompt; empty for the library and for a
    // capture that cannot be found.
    QString contextBlock() const;

    // --- Engine pickers (ui/engines/engine_pickers.cpp) --------------------------
    // The engine scopes that may run here: meeting engines on a capture,
    // person or company engines besides library ones on those pages, library
    // engines elsewhere. Selection engines never run in an ask box.
    QList<EngineScope> engineScopes() const;
    // The slash list for the typed text ("/sum"): the visible engines allowed
    // here that match it (slashes and spaces at either end stripped), in
    // library order; with a search text, those whose shortcut or id starts
    // with it first, then those whose name does, then the rest. Hand-off
    // engines are left out while this capture is being recorded.
    QList<Engine> slashEngines(const QString &typed, const QString &recordingID = {}) const;
    // The chips: the engines suggested at this scope's place and allowed here,
    // in library order; for a capture, engines that run after every meeting
    // and already left their hand-off in it are not offered again.
    QList<Engine> chipEngines(const QString &recordingID = {}) const;
};

// A source cited by an answer.
struct AskSource
{
    QString title;
    SidebarItem item;
    bool operator==(const AskSource &) const = default;
};

// A finished answer handed to callers.
struct AskAnswer
{
    QString question;
    QString text;
    QList<AskSource> sources;
    QString thread;
    std::optional<QString> action;
    bool operator==(const AskAnswer &) const = default;

    // The text shown above a review card: without the event lines when the
    // answer proposes an action and holds an event.
    QString displayText() const;
};
