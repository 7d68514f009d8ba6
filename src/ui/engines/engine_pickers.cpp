/*
 * Gives each ask box its engine lists and keyboard highlight. A change of scope, draft, recording
 * or library ends in AskBoxEngines::refresh(), which asks the scope for both lists and signals
 * only if one differs. The highlight is an index into the slash list, and EnginePickers holds the
 * row arithmetic and the one recording id that the boxes share.
 */
#include "ui/engines/engine_pickers.h"

#include "library/context_library.h"
#include "library/text_utils.h"

#include <QFileInfo>

#include <algorithm>

// --- EnginePickers -----------------------------------------------------------------

EnginePickers &EnginePickers::shared()
{
    static auto *instance = new EnginePickers();  // lives as long as the process
    return *instance;
}

void EnginePickers::setRecordingID(const QString &id)
{
    if (recordingID_ == id)
        return;
    recordingID_ = id;
    emit recordingIDChanged();
}

void EnginePickers::openEnginesPage() const
{
    if (openEngines)
        openEngines();
}

int EnginePickers::rowsShown(qsizetype count)
{
    // With 12 engines this gives 7, with 3 it gives 3; the minimum is taken before the narrowing
    // to int.
    return int(std::min<qsizetype>(count, menuRows));
}

int EnginePickers::moveHighlight(int highlighted, int delta, qsizetype count)
{
    const int rows = rowsShown(count);
    // Without rows the upper bound below would be -1, and std::clamp is undefined when it lies
    // under the lower one. With 12 engines, row 6 and +1 stay at row 6.
    if (rows == 0)
        return 0;
    return std::clamp(highlighted + delta, 0, rows - 1);
}

std::optional<Engine> EnginePickers::pick(const QList<Engine> &engines, int highlighted)
{
    if (engines.isEmpty())
        return std::nullopt;
    // A highlight can outlast its list: row 5 with two engines left picks the first.
    if (highlighted < 0 || highlighted >= engines.size())
        return engines.first();
    return engines[highlighted];
}

QVariantMap EnginePickers::entry(const Engine &engine)
{
    return {
        {QStringLiteral("id"), engine.id},
        {QStringLiteral("name"), engine.name},
        {QStringLiteral("icon"), engine.icon},
        {QStringLiteral("description"), engine.description},
        {QStringLiteral("shortcut"), engine.shortcut},
        {QStringLiteral("resultLabel"), engine.resultLabel()},
    };
}

// --- AskBoxEngines -----------------------------------------------------------------

AskBoxEngines::AskBoxEngines(QObject *parent) : QObject(parent)
{
    auto &library = ContextLibrary::shared();
    connect(&library, &ContextLibrary::enginesChanged, this, &AskBoxEngines::refresh);
    connect(&library, &ContextLibrary::capturesChanged, this, &AskBoxEngines::refresh);
    connect(&EnginePickers::shared(), &EnginePickers::recordingIDChanged, this, &AskBoxEngines::refresh);
    refresh();
}

void AskBoxEngines::setScopeToken(const QString &token)
{
    const AskScope scope = AskScope::fromToken(token).value_or(AskScope::library());
    if (scope == scope_)
        return;
    scope_ = scope;
    emit scopeChanged();
    refresh();
}

void AskBoxEngines::setDraft(const QString &draft)
{
    if (draft == draft_)
        return;
    draft_ = draft;
    emit draftChanged();
    refresh();
    // Back to row 0 after an edit, as the old row may now stand for another engine.
    setHighlighted(0);
}

QString AskBoxEngines::query() const
{
    // Drops the first character whatever it is, so the result has meaning only in slash mode: "/
    // to do " gives "to do".
    return draft_.mid(1).trimmed();
}

QVariantList AskBoxEngines::slashEntries() const
{
    QVariantList list;
    for (const Engine &e : slash_)
        list << EnginePickers::entry(e);
    return list;
}

QVariantList AskBoxEngines::chipEntries() const
{
    QVariantList list;
    for (const Engine &e : chips_)
        list << EnginePickers::entry(e);
    return list;
}

void AskBoxEngines::setHighlighted(int row)
{
    if (row == highlighted_)
        return;
    highlighted_ = row;
    emit highlightedChanged();
}

void AskBoxEngines::moveHighlight(int delta)
{
    setHighlighted(EnginePickers::moveHighlight(highlighted_, delta, slash_.size()));
}

QString AskBoxEngines::pickHighlighted() const
{
    const auto engine = EnginePickers::pick(slash_, highlighted_);
    return engine ? engine->id : QString();
}

void AskBoxEngines::refresh()
{
    const QString recording = EnginePickers::shared().recordingID();
    QList<Engine> slash = slashMode() ? scope_.slashEngines(draft_, recording) : QList<Engine>();
    QList<Engine> chips = scope_.chipEngines(recording);
    // Equal lists end here, so a library change that leaves this box's engines alone doesn't make
    // QML read the rows again.
    if (slash == slash_ && chips == chips_)
        return;
    slash_ = std::move(slash);
    chips_ = std::move(chips);
    emit listsChanged();
}
