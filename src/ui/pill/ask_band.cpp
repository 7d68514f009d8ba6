/*
 * Feeds the pill's question field, scope chip and voice button. The band keeps no copy of what it
 * shows: draft and scope are read from the pill's model, the voice flags through the functions in
 * voice_, and a change in either arrives as the one changed() signal. Without a pill the draft and
 * scope are empty and submit() and close() do nothing, but the voice button still works.
 */
#include "ui/pill/ask_band.h"

#include "dictation/bar_dictation.h"
#include "library/context_library.h"
#include "ui/ask/ask_dictation.h"
#include "ui/pill/pill_view_model.h"

#include <QTimer>

AskBandModel::AskBandModel(QObject *parent) : QObject(parent)
{
    auto &voice = AskDictation::shared();
    // These functions capture nothing and ask for the shared object at each call, so they don't
    // depend on the band's lifetime.
    voice_.listening = [] { return AskDictation::shared().isListening(); };
    voice_.finishing = [] { return AskDictation::shared().isFinishing(); };
    // Started on the next turn of the main loop, like a task.
    voice_.start = [] { QTimer::singleShot(0, &AskDictation::shared(), [] { AskDictation::shared().start(); }); };
    voice_.stop = [] { AskDictation::shared().stop(); };
    voice_.finishAndSend = [] { AskDictation::shared().finishAndSend(); };
    connect(&voice, &AskDictation::changed, this, &AskBandModel::changed);
}

void AskBandModel::setVoice(Voice voice)
{
    // All five functions must be set: they are called unchecked, and calling an empty
    // std::function throws.
    voice_ = std::move(voice);
    emit changed();
}

QString AskBandModel::placeholderFor(bool listening, bool hasScope)
{
    if (listening)
        return QStringLiteral("Listening…");
    if (hasScope)
        return QStringLiteral("Ask about this meeting");
    return QStringLiteral("Type, or hold ") + BarDictation::holdKeyLabel() + QStringLiteral(" to speak");
}

QString AskBandModel::hintFor(bool listening, bool finishing)
{
    // Finishing goes first, so "sending…" shows even if listening is still reported.
    if (finishing)
        return QStringLiteral("sending…");
    if (listening)
        return QStringLiteral("pause to send");
    return QStringLiteral("esc");
}

QString AskBandModel::voiceSymbolFor(bool listening)
{
    return listening ? QStringLiteral("waveform") : QStringLiteral("mic");
}

void AskBandModel::setPill(PillViewModel *pill)
{
    if (pill_ == pill)
        return;
    // Without this the former pill would go on triggering changed(). The early return above keeps
    // the same pill from being connected twice.
    if (pill_)
        disconnect(pill_, nullptr, this, nullptr);
    pill_ = pill;
    if (pill_)
        connect(pill_, &PillViewModel::askChanged, this, &AskBandModel::changed);
    emit changed();
}

QString AskBandModel::draft() const
{
    return pill_ ? pill_->askDraft() : QString();
}

void AskBandModel::setDraft(const QString &text)
{
    // Only a real difference is written, so a field that echoes the draft it was just given
    // doesn't count as an edit.
    if (pill_ && text != draft())
        pill_->setAskDraftFromView(text);
}

bool AskBandModel::hasScope() const
{
    // An id alone isn't enough: the library must still hold the record, or the placeholder would
    // speak of a meeting that can't be found.
    return pill_ && !pill_->askScopeID().isEmpty() && pill_->library().record(pill_->askScopeID()).has_value();
}

QString AskBandModel::scopeTitle() const
{
    if (!pill_ || pill_->askScopeID().isEmpty())
        return {};
    const auto record = pill_->library().record(pill_->askScopeID());
    return record ? record->meta.title : QString();
}

QString AskBandModel::scopeHelp() const
{
    if (!pill_ || pill_->askScopeID().isEmpty())
        return {};
    const auto record = pill_->library().record(pill_->askScopeID());
    return record ? QStringLiteral("Asking about this ") + CaptureKinds::noun(record->meta.kind) : QString();
}

QString AskBandModel::placeholder() const
{
    return placeholderFor(voice_.listening(), hasScope());
}

QString AskBandModel::voiceSymbol() const
{
    return voiceSymbolFor(voice_.listening());
}

bool AskBandModel::voiceTinted() const
{
    return voice_.listening();
}

QString AskBandModel::hint() const
{
    return hintFor(voice_.listening(), voice_.finishing());
}

void AskBandModel::submit()
{
    if (pill_)
        pill_->submitAsk();
}

void AskBandModel::close()
{
    if (pill_)
        pill_->closeAsk();
}

void AskBandModel::keyDown()
{
    // Finishing counts too, so a key pressed after the speech has ended still stops it.
    if (voice_.listening() || voice_.finishing())
        voice_.stop();
}

void AskBandModel::toggleVoice()
{
    if (voice_.listening())
        voice_.finishAndSend();
    else
        voice_.start();
}
