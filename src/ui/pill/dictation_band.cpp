#include "ui/pill/dictation_band.h"

#include "library/settings.h"
#include "ui/pill/app_icons.h"

DictationBand DictationBand::of(const State &state)
{
    DictationBand band;
    QString name;
    if (state.target) {
        const QString identity = !state.target->appClass.isEmpty() ? state.target->appClass : state.target->instance;
        if (!identity.isEmpty()) {
            const AppIcon::Source source = AppIcon::Source::bundle(identity);
            if (!AppIcons::image(source).isNull())
                band.icon = source.token();
            name = AppIcons::name(source, state.target->appName());
        } else {
            name = state.target->appName();
        }
    }
    band.listening = state.phase == BarDictation::Phase::listening;
    if (!band.listening)
        band.status = state.phase == BarDictation::Phase::starting ? QStringLiteral("Starting…")
                                                                   : QStringLiteral("Finishing…");
    band.levels = state.levels.mid(std::max<qsizetype>(0, state.levels.size() - meterBars));
    band.accessibleName = QStringLiteral("Dictating to ") + (name.isEmpty() ? QStringLiteral("current app") : name);
    const bool mouse = Settings::shared().flag(QStringLiteral("dictationMiddleButton"));
    band.help = QStringLiteral("Release ") + BarDictation::holdKeyLabel()
                + (mouse ? QStringLiteral(" or middle mouse") : QString())
                + QStringLiteral(" to insert. Esc cancels. Click to open Corvalint Bar.");
    return band;
}

DictationBand::State DictationBand::current()
{
    const BarDictation &d = BarDictation::shared();
    return {d.phase(), d.target(), d.levels(), d.startedAt()};
}

DictationBandModel::DictationBandModel(QObject *parent)
    : QObject(parent)
{
    const BarDictation *d = &BarDictation::shared();
    for (auto signal : {&BarDictation::phaseChanged, &BarDictation::targetChanged, &BarDictation::levelsChanged,
                        &BarDictation::startedAtChanged})
        connect(d, signal, this, &DictationBandModel::changed);
}

void DictationBandModel::setSource(std::function<DictationBand::State()> source)
{
    source_ = std::move(source);
    emit changed();
}

QVariantList DictationBandModel::levels() const
{
    QVariantList list;
    for (float level : band().levels)
        list << double(level);
    return list;
}
