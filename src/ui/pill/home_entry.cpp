/*
 * Builds the tiles of the home list and applies its rules on which entry is current, where the
 * arrows lead and where headings fall. The list functions keep no state: each takes the entries
 * and the selected id and works out the answer anew. An entry without an action can be shown but
 * is skipped by both current() and move().
 */
#include "ui/pill/home_entry.h"

#include "library/text_utils.h"

namespace {

QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b), 1.0f);
}

QString glyphName(HomeTile::Glyph glyph)
{
    switch (glyph) {
    case HomeTile::Glyph::symbol: return QStringLiteral("symbol");
    case HomeTile::Glyph::app: return QStringLiteral("app");
    case HomeTile::Glyph::mark: return QStringLiteral("mark");
    case HomeTile::Glyph::record: return QStringLiteral("record");
    case HomeTile::Glyph::spinner: return QStringLiteral("spinner");
    }
    return {};
}

} // namespace

HomeTile HomeTile::ofSymbol(const QString &name, const QColor &tint, std::optional<QColor> status)
{
    HomeTile tile;
    tile.glyph = Glyph::symbol;
    tile.symbol = name;
    tile.tint = tint;
    tile.status = status;
    return tile;
}

HomeTile HomeTile::ofApp(const AppIcon::Source &source, const QColor &tint)
{
    HomeTile tile;
    tile.glyph = Glyph::app;
    tile.app = source;
    tile.tint = tint;
    return tile;
}

HomeTile HomeTile::of(Glyph glyph, const QColor &tint)
{
    HomeTile tile;
    tile.glyph = glyph;
    tile.tint = tint;
    return tile;
}

QColor HomeTile::capture()
{
    static const QColor c = rgb(0.04, 0.52, 1.0);
    return c;
}

QColor HomeTile::calendar()
{
    static const QColor c = rgb(0.49, 0.48, 1.0);
    return c;
}

QColor HomeTile::pelko()
{
    static const QColor c = rgb(0.75, 0.35, 0.95);
    return c;
}

QColor HomeTile::memory()
{
    static const QColor c = rgb(1.0, 0.84, 0.04);
    return c;
}

QColor HomeTile::other()
{
    static const QColor c = rgb(0.56, 0.56, 0.58);
    return c;
}

// QML gets the same keys for every tile: without a status the colour is transparent and hasStatus
// is false, and the app token is empty unless the glyph is app.
QVariantMap HomeTile::toMap() const
{
    return {{QStringLiteral("glyph"), glyphName(glyph)},
            {QStringLiteral("symbol"), symbol},
            {QStringLiteral("app"), glyph == Glyph::app ? app.token() : QString()},
            {QStringLiteral("tint"), tint},
            {QStringLiteral("hasStatus"), status.has_value()},
            {QStringLiteral("status"), status.value_or(QColor(Qt::transparent))}};
}

namespace HomeList {

// The pointer leads into `entries`, so it lasts only as long as that list is unchanged. A selected
// id that has gone, or lost its action, falls back to the first entry with one.
const HomeEntry *current(const QList<HomeEntry> &entries, const std::optional<QString> &selected)
{
    if (selected) {
        for (const HomeEntry &e : entries) {
            if (e.id == *selected && e.hasAction())
                return &e;
        }
    }
    for (const HomeEntry &e : entries) {
        if (e.hasAction())
            return &e;
    }
    return nullptr;
}

std::optional<QString> move(int step, const QList<HomeEntry> &entries, const std::optional<QString> &selected)
{
    QStringList ids;
    for (const HomeEntry &e : entries) {
        if (e.hasAction())
            ids << e.id;
    }
    if (ids.isEmpty())
        return std::nullopt;
    const HomeEntry *now = current(entries, selected);
    // Without a selection the first entry counts as current, so with a, b, c a step of 1 gives b.
    // From c the same step gives 2 + 1 = 3, clamped to 2: c again, no wrapping.
    const int at = now ? std::max<int>(0, int(ids.indexOf(now->id))) : 0;
    return ids[std::clamp<int>(at + step, 0, int(ids.size()) - 1)];
}

bool asking(const QString &draft)
{
    return !TextUtils::trimSpacesAndTabs(draft).isEmpty();
}

// `index` must be valid. Only the entry directly before is compared, so sections A, A, none, A
// start at 0 and 3.
bool startsSection(const QList<HomeEntry> &entries, int index)
{
    const HomeEntry &e = entries[index];
    if (!e.section)
        return false;
    return index == 0 || entries[index - 1].section != e.section;
}

bool nothingNeedsYou(const QList<HomeEntry> &entries)
{
    // Also true for an empty list.
    return std::none_of(entries.begin(), entries.end(), [](const HomeEntry &e) { return e.section.has_value(); });
}

} // namespace HomeList
