/*
 * Makes the header texts for a saved capture and the list of engines to hand it to. ChooserModel
 * stores no rows: engines() builds them from the shared library at each read, and enginesChanged
 * tells QML to read again.
 */
#include "ui/pill/chooser_page.h"

#include "library/context_library.h"

#include <cmath>

namespace ChooserPage {

QString savedTitle(const std::optional<CaptureRecord> &record)
{
    QString noun = CaptureKinds::noun(record ? record->meta.kind : CaptureKind::meeting);
    // Needs a noun of at least one character.
    noun[0] = noun[0].toUpper();
    return noun + QStringLiteral(" saved");
}

QString subtitle(const std::optional<CaptureRecord> &record)
{
    if (!record)
        return {};
    QStringList parts;
    if (!record->meta.title.isEmpty())
        parts << record->meta.title;
    if (record->meta.endedAt) {
        const double seconds = double(record->meta.startedAt.msecsTo(*record->meta.endedAt)) / 1000.0;
        // Rounded to the nearest minute, then raised to 1: 20 seconds round to 0 and show as 1, 90
        // seconds show as 2.
        const long long minutes = std::max(1LL, std::llround(seconds / 60.0));
        parts << QString::number(minutes) + QStringLiteral(" min");
    }
    return parts.join(QStringLiteral(" · "));
}

QList<Engine> offered(const ContextLibrary &library)
{
    // mid() copes with a shorter list; the library's order decides which engines are kept.
    return library.handoffEngines().mid(0, maxEngines);
}

} // namespace ChooserPage

ChooserModel::ChooserModel(QObject *parent)
    : QObject(parent)
{
    ContextLibrary &library = ContextLibrary::shared();
    connect(&library, &ContextLibrary::enginesChanged, this, &ChooserModel::changed);
}

QVariantList ChooserModel::engines() const
{
    QVariantList rows;
    for (const Engine &engine : ChooserPage::offered(ContextLibrary::shared()))
        rows << QVariantMap{{QStringLiteral("id"), engine.id},
                            {QStringLiteral("symbol"), engine.icon},
                            {QStringLiteral("title"), engine.name},
                            {QStringLiteral("detail"), engine.description}};
    return rows;
}
