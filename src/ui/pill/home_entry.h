#pragma once
#include "ui/kit/app_icons.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The small square at the start of a home row: a glyph on its tint at 20 %
// (an app's icon on a clear ground) and, when there is one, a status dot on
// its lower right corner.
struct HomeTile
{
    enum class Glyph { symbol, app, mark, record, spinner };
    Glyph glyph = Glyph::symbol;
    QString symbol;          // symbol: the symbol's name
    AppIcon::Source app;     // app: whose icon
    QColor tint;
    std::optional<QColor> status;

    static HomeTile ofSymbol(const QString &name, const QColor &tint, std::optional<QColor> status = std::nullopt);
    static HomeTile ofApp(const AppIcon::Source &source, const QColor &tint);
    static HomeTile of(Glyph glyph, const QColor &tint);

    // The named tints.
    static QColor capture();
    static QColor calendar();
    static QColor pelko();
    static QColor memory();
    static QColor other();

    // {glyph: "symbol"|"app"|"mark"|"record"|"spinner", symbol, app (an icon
    // token), tint, hasStatus, status}
    QVariantMap toMap() const;
};

// A further button of a home entry; its title is its identity in the entry.
struct HomeExtra
{
    QString title;
    std::function<void()> action;
};

// One entry of the pill's home list: plain values, its actions closures
// over what they act on. Built afresh whenever the page's sources change.
struct HomeEntry
{
    QString id;
    std::optional<QString> section;
    HomeTile tile;
    QString title;
    bool untitled = false;
    std::optional<QString> detail;
    std::optional<QString> trailing;
    std::optional<QDateTime> elapsedSince;
    std::optional<QString> primary;
    std::function<void()> action;
    QList<HomeExtra> extras;
    bool pinExtras = false;
    std::function<void()> dismiss;

    bool hasAction() const { return bool(action); }
};

// The page's rules over a list of entries: which one is current, where the
// arrows move, what Return does, and how the list is laid out.
namespace HomeList {

// With a selected id, the entry of that id when it has an action; else the
// first entry with an action; none when no entry has one.
const HomeEntry *current(const QList<HomeEntry> &entries, const std::optional<QString> &selected);
// The id selected after moving by `step` among the entries with an action,
// clamped to the first and last; none when no entry has an action.
std::optional<QString> move(int step, const QList<HomeEntry> &entries, const std::optional<QString> &selected);
// The field holds something other than spaces and tabs.
bool asking(const QString &draft);
// Whether entry `index` starts a section (its heading is shown).
bool startsSection(const QList<HomeEntry> &entries, int index);
// No entry has a section: the list ends with "Nothing needs you right now.".
bool nothingNeedsYou(const QList<HomeEntry> &entries);

} // namespace HomeList
