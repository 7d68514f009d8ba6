#include "ui/settings/voice_step_model.h"

#include "library/context_library.h"
#include "library/text_utils.h"

VoiceStepModel::VoiceStepModel(QObject *parent) : VoiceStepModel(ContextLibrary::shared(), parent) {}

VoiceStepModel::VoiceStepModel(ContextLibrary &library, QObject *parent) : QObject(parent), library_(library)
{
    connect(&library_, &ContextLibrary::voicesChanged, this, &VoiceStepModel::changed);
}

void VoiceStepModel::setName(const QString &name)
{
    if (name == name_)
        return;
    name_ = name;
    saved_ = saved_ && name_ == savedName_;
    emit changed();
}

void VoiceStepModel::setSamples(const QString &samples)
{
    if (samples == samples_)
        return;
    samples_ = samples;
    saved_ = saved_ && samples_ == savedSamples_;
    emit changed();
}

bool VoiceStepModel::canSave() const
{
    return TextUtils::graphemeCount(samples_.trimmed()) >= minimumSampleLength;
}

QStringList VoiceStepModel::voiceIDs() const
{
    QStringList ids;
    for (const Voice &voice : library_.voices())
        ids << voice.id;
    return ids;
}

QStringList VoiceStepModel::voiceNames() const
{
    QStringList names;
    for (const Voice &voice : library_.voices())
        names << voice.name;
    return names;
}

int VoiceStepModel::chosenIndex() const
{
    const QStringList ids = voiceIDs();
    if (ids.isEmpty())
        return -1;
    const auto id = selectedID ? selectedID() : std::nullopt;
    const int index = id ? int(ids.indexOf(*id)) : -1;
    return index >= 0 ? index : 0;
}

void VoiceStepModel::choose(int index)
{
    const QStringList ids = voiceIDs();
    if (index < 0 || index >= ids.size() || !select)
        return;
    select(ids.at(index));
    emit changed();
}

bool VoiceStepModel::save()
{
    const auto voice = library_.saveVoice(name_, samples_);
    if (!voice)
        return false;
    if (select)
        select(voice->id);
    saved_ = true;
    savedName_ = name_;
    savedSamples_ = samples_;
    emit changed();
    return true;
}

bool VoiceStepModel::commit()
{
    if (saved_ || !canSave())
        return saved_ || samples_.trimmed().isEmpty();
    return save();
}
