#pragma once
#include <QString>

// A place in the Library window.
struct SidebarItem
{
    enum class Kind { today, ask, capture, person, project, promises, ideas, engines, people, companies, company };
    Kind kind = Kind::today;
    QString id;  // capture id, person/project slug or company domain; empty for the fixed pages

    static SidebarItem page(Kind kind) { return {kind, {}}; }
    static SidebarItem capture(const QString &id) { return {Kind::capture, id}; }
    static SidebarItem person(const QString &slug) { return {Kind::person, slug}; }
    static SidebarItem project(const QString &slug) { return {Kind::project, slug}; }
    static SidebarItem company(const QString &domain) { return {Kind::company, domain}; }
    bool operator==(const SidebarItem &) const = default;
};
