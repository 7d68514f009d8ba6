/*
 * Lists the ideas kept in memory and starts content from one of them on request. refresh() builds
 * the rows from the store's ideas together with started_, the ids already begun from this page.
 * make() adds to that set, refreshes the rows and only then passes the engine, the capture and the
 * text to the hand-off. started_ is not written to the store here.
 */
#include "ui/pages/ideas_page.h"

#include "library/context_library.h"
#include "library/memory_clock.h"
#include "library/text_utils.h"
#include "memory/memory_store.h"
#include "ui/pages/memory_pages.h"

#include <QLocale>

IdeasPageModel::IdeasPageModel(QObject *parent)
    : QObject(parent)
{
    rows_.setParent(this);
    MemoryPages::follow(this, [this] {
        refresh();
        emit changed();
    });
    refresh();
}

void IdeasPageModel::refresh()
{
    // started_ and the date are copied, so a later change to the set shows only after another
    // refresh(). One date serves all the rows.
    rows_.refresh([ideas = MemoryStore::shared().ideas(), started = started_,
                   today = MemoryClock::now().toLocalTime().date()] {
        QList<KeyedRowsModel::Row> rows;
        rows.reserve(ideas.size());
        for (const IdeaItem &idea : ideas)
            rows.append({idea.id, row(idea, started.contains(idea.id), today)});
        return rows;
    });
}

QVariantMap IdeasPageModel::row(const IdeaItem &idea) const
{
    return row(idea, started_.contains(idea.id), MemoryClock::now().toLocalTime().date());
}

QVariantMap IdeasPageModel::row(const IdeaItem &idea, bool started, const QDate &today)
{
    // Empty both when the idea has no source and when its source names no capture. In the second
    // case the source text is still shown, but the button is off.
    const std::optional<QString> capture = idea.source ? idea.source->captureID() : std::nullopt;
    const QDate day = TextUtils::parseDay(idea.date);
    QString dayText;
    // A date that cannot be read leaves the day text empty, which also turns the separator off, so
    // "from Standup" stands alone.
    if (day.isValid())
        dayText = day == today ? QStringLiteral("Today") : QLocale().toString(day, QStringLiteral("MMM d"));
    return {
        {QStringLiteral("id"), idea.id},
        {QStringLiteral("hook"), idea.hook},
        {QStringLiteral("angle"), idea.angle},
        {QStringLiteral("source"), idea.source ? QStringLiteral("from ") + idea.source->title : QString()},
        {QStringLiteral("sourceTitle"), idea.source ? idea.source->title : QString()},
        {QStringLiteral("captureID"), capture.value_or(QString())},
        {QStringLiteral("day"), dayText},
        {QStringLiteral("separator"), idea.source.has_value() && !dayText.isEmpty()},
        {QStringLiteral("label"), started ? QStringLiteral("Making…") : QStringLiteral("Make content")},
        {QStringLiteral("enabled"), !started && capture.has_value()},
        {QStringLiteral("started"), started},
    };
}

QVariantList IdeasPageModel::rows() const
{
    QVariantList out;
    for (const IdeaItem &idea : MemoryStore::shared().ideas())
        out << row(idea);
    return out;
}

bool IdeasPageModel::empty() const
{
    return MemoryStore::shared().ideas().isEmpty();
}

QString IdeasPageModel::filePath() const
{
    return MemoryStore::shared().ideasPath();
}

std::optional<Engine> IdeasPageModel::contentEngine()
{
    const auto &engines = ContextLibrary::shared().engines();
    // The engine with the id "content" is preferred wherever it stands; otherwise the first one
    // serves. Nothing is returned only when there are no engines.
    for (const Engine &engine : engines) {
        if (engine.id == QLatin1String("content"))
            return engine;
    }
    if (engines.isEmpty())
        return std::nullopt;
    return engines.first();
}

QString IdeasPageModel::focus(const IdeaItem &idea)
{
    return idea.hook + QStringLiteral(" — ") + idea.angle;
}

bool IdeasPageModel::make(const QString &ideaID)
{
    // An idea is handed off once per model; further presses stop here.
    if (started_.contains(ideaID))
        return false;
    const auto &ideas = MemoryStore::shared().ideas();
    const auto idea = std::find_if(ideas.begin(), ideas.end(), [&](const IdeaItem &i) { return i.id == ideaID; });
    if (idea == ideas.end() || !idea->source)
        return false;
    const auto capture = idea->source->captureID();
    if (!capture)
        return false;
    const auto engine = contentEngine();
    if (!engine)
        return false;
    // Set only after every check has passed, so a refused idea can be tried again. It comes before
    // refresh(), which copies the set, so that the row turns to "Making…".
    started_.insert(ideaID);
    refresh();
    emit changed();
    // Tested because it may be unset; the result is true either way, since the idea is already
    // marked as started.
    if (auto &handOff = MemoryPages::shared().handOff)
        handOff(*engine, *capture, focus(*idea), false);
    return true;
}
