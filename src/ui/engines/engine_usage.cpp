/*
 * Counts engine uses from two traces: hand-off files in the folders of recent captures and recent
 * Ask turns. source() gathers the lists first, and counts() then works on that copy and the disk
 * alone, without going back to the shared library. Uses that lead to no engine in the source are
 * left out.
 */
#include "ui/engines/engine_usage.h"

#include "library/context_library.h"
#include "ui/core/ask_service.h"

#include <QDir>
#include <QSet>

namespace EngineUsage {

Source source()
{
    ContextLibrary &library = ContextLibrary::shared();
    return {library.engines() + library.systemEngines(), library.captures(), AskService::shared().threads()};
}

QHash<QString, int> counts(const Source &source, int days, const QDateTime &now)
{
    // Widened before the product, as an int would overflow from 24856 days on.
    const QDateTime cutoff = now.addSecs(-qint64(days) * 86400);

    QSet<QString> known;
    QHash<QString, QString> byName;  // lower-case name → id, first engine wins
    for (const Engine &engine : source.engines) {
        known.insert(engine.id);
        const QString key = engine.name.toLower();
        if (!byName.contains(key))
            byName.insert(key, engine.id);
    }

    QHash<QString, int> counts;
    for (const CaptureRecord &capture : source.captures) {
        if (capture.meta.startedAt < cutoff)
            continue;
        const QStringList files = QDir(capture.folder + QStringLiteral("/handoffs")).entryList(QDir::Files);
        for (const QString &file : files) {
            if (!file.endsWith(QStringLiteral(".md")))
                continue;
            const QString id = file.chopped(3);
            if (known.contains(id))
                ++counts[id];
        }
    }

    for (const AskThread &thread : source.threads) {
        for (const AskTurn &turn : thread.turns) {
            if (turn.date < cutoff)
                continue;
            if (turn.engine && known.contains(*turn.engine)) {
                ++counts[*turn.engine];
                // The engine id settles the turn; going on to the question could count it twice.
                continue;
            }
            const auto found = byName.constFind(turn.question.toLower());
            if (found != byName.constEnd())
                ++counts[*found];
        }
    }
    return counts;
}

} // namespace EngineUsage
