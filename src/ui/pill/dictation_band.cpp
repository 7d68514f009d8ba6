/*
 * Turns a snapshot of the dictation's state into the icon, status, level bars and texts of the
 * band. current() takes the snapshot from BarDictation and of() does the conversion, adding the
 * hold key and the mouse setting, which aren't part of the state. The model announces any change
 * as one signal.
 */
#include "ui/pill/dictation_band.h"

#include "library/settings.h"
#include "ui/kit/app_icons.h"

namespace {

std::optional<AppIcon::Source> sourceOf(const std::optional<WindowInfo> &target)
{
    if (!target)
        return std::nullopt;
    // The window's class is preferred and its instance is the fallback; with neither there is no
    // source, rather than one with an empty name.
    const QString identity = !target->appClass.isEmpty() ? target->appClass : target->instance;
    if (identity.isEmpty())
        return std::nullopt;
    return AppIcon::Source::bundle(identity);
}

} // namespace

QString DictationBand::targetName(const std::optional<WindowInfo> &target)
{
    if (!target)
        return {};
    const auto source = sourceOf(target);
    return source ? AppIcons::name(*source, target->appName()) : target->appName();
}

DictationBand DictationBand::of(const State &state)
{
    DictationBand band;
    // The icon stays empty unless an image exists for it.
    if (const auto source = sourceOf(state.target); source && AppIcons::hasImage(*source))
        band.icon = source->token();
    const QString name = targetName(state.target);
    band.listening = state.phase == BarDictation::Phase::listening;
    // Listening leaves the status empty; any phase besides listening and starting reads as
    // finishing.
    if (!band.listening)
        band.status = state.phase == BarDictation::Phase::starting ? QStringLiteral("Starting…")
                                                                   : QStringLiteral("Finishing…");
    // Keeps the last meterBars levels. With fewer levels than bars the difference is negative, and
    // max() makes the start 0, so all are kept.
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
    // The list compiles only while the four signals have the same signature, as auto must find one
    // type for them.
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
