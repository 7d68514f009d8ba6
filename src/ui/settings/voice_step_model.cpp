/*
 * Keeps the name and samples being typed and whether they are saved, and offers the library's
 * voices as two parallel lists. A save goes through the library in the background; its answer
 * selects the new voice and sets the saved mark, which later edits take away. The chosen voice is
 * read and set through the static selectedID and select hooks, which may be unset.
 */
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
    // An edit can only clear the mark; setting it is left to a finished save.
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
    // An id no longer in the library gives -1 here and falls back to the first voice.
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

void VoiceStepModel::save()
{
    // "Saved" once the file is there; a failed write changes nothing.
    const QString name = name_;
    const QString samples = samples_;
    // The callback holds its own copies, since the fields can be edited while the write runs.
    library_.saveVoiceInBackground(name, samples, this, [this, name, samples](const std::optional<Voice> &voice) {
        if (!voice)
            return;
        if (select)
            select(voice->id);
        // Text typed during the write differs from what was written, so an unsaved step stays
        // unsaved.
        saved_ = saved_ || (name_ == name && samples_ == samples);
        savedName_ = name;
        savedSamples_ = samples;
        emit changed();
    });
}

bool VoiceStepModel::commit()
{
    // Blank samples count as nothing to lose and give true; ten characters give false.
    if (saved_ || !canSave())
        return saved_ || samples_.trimmed().isEmpty();
    save();
    // True means the save was started, not that it succeeded.
    return true;
}
