/*
 * Carries microphone buffers from a record stream to three places: a WAV recording, an analyzer's
 * input and a level callback. make() picks the source and start() opens the stream; from then on
 * deliver() handles each buffer under the mutex, writing the recording before it turns to the
 * analyzer. attachAnalyzer() replays what was held since the start and switches to direct writing,
 * while disableAnalyzerInput() ends that branch and leaves the recording running. stop() ends
 * everything, whereas halt() takes no mutex and only raises a flag and finishes the analyzer's
 * input. Neither is ever undone, so an object serves one capture.
 */
#include "speech/capture_input.h"

#include "speech/microphone_devices.h"
#include "speech/speech_log.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

// The recording has this format whatever the source delivers. writeAudio() spells the same two
// numbers out in its log line, so a change here needs one there.
const AudioFormat recordingFormat{16000, 1};

QString channelsText(int channels)
{
    return QString::number(channels);
}

} // namespace

std::unique_ptr<SpeechCaptureInput> SpeechCaptureInput::make(SoundServer &server,
                                                             const std::optional<QString> &preferredDeviceUID,
                                                             const QString &audioFile, bool emitAnalyzerInput,
                                                             std::function<void(float)> onLevel, DictationError *error)
{
    std::vector<SoundSource> candidates;
    for (const SoundSource &s : server.sources())
        if (!s.isMonitor)
            candidates.push_back(s);
    // The pointers this returns lead into `candidates`, which must not change after this point;
    // the chosen entry is copied into device_ before the vector goes.
    auto byName = [&](const QString &name) -> const SoundSource * {
        for (const SoundSource &s : candidates)
            if (s.name == name)
                return &s;
        return nullptr;
    };
    // Stays null only when there are no candidates: a default that is unset, or is a monitor and
    // so was filtered out, gives way to the first candidate.
    const SoundSource *fallback = nullptr;
    if (const auto name = server.defaultSourceName())
        fallback = byName(*name);
    if (!fallback && !candidates.empty())
        fallback = &candidates.front();

    std::unique_ptr<SpeechCaptureInput> input(new SpeechCaptureInput(server));
    const SoundSource *chosen = nullptr;
    if (preferredDeviceUID && !preferredDeviceUID->isEmpty()) {
        chosen = byName(*preferredDeviceUID);
        if (chosen) {
            input->source_ = QStringLiteral("selected");
        } else if (fallback) {
            chosen = fallback;
            SpeechLog::error("Selected microphone unavailable uid=" + *preferredDeviceUID + "; using default name="
                             + chosen->description + " uid=" + chosen->name);
            input->source_ = QStringLiteral("fallbackDefault");
            input->fallbackReason_ = QStringLiteral("selectedUnavailable");
        } else {
            SpeechLog::error("Selected microphone unavailable and no input source exists uid=" + *preferredDeviceUID);
        }
    } else {
        chosen = fallback;
        input->source_ = QStringLiteral("systemDefault");
        if (!chosen)
            SpeechLog::error(QStringLiteral("No input source is available"));
    }
    if (!chosen) {
        if (error)
            *error = DictationError{DictationError::Kind::captureDeviceUnavailable, {}};
        return nullptr;
    }
    input->device_ = *chosen;
    input->audioFile_ = audioFile;
    input->emitAnalyzerInput_ = emitAnalyzerInput;
    input->onLevel_ = std::move(onLevel);
    input->stats_.audioFile = audioFile;
    return input;
}

SpeechCaptureInput::~SpeechCaptureInput()
{
    stop();
}

bool SpeechCaptureInput::start(DictationError *error)
{
    // A 48 kHz source gives 48000 / 20 = 2400 frames a buffer; a rate under 5120 Hz would come out
    // below 256 and is raised to it.
    CaptureRequest request;
    request.source = device_.name;
    request.streamName = QStringLiteral("Dictation");
    // The source's own format: the session converts for the analyzer and the
    // recording itself. 50 ms buffers keep the level lively.
    request.framesPerBuffer = std::max(256, device_.format.sampleRate / 20);
    request.onBuffer = [this](const AudioBuffer &buffer) { deliver(buffer); };
    {
        // Buffers can arrive before openCapture() returns, so taking them is allowed first;
        // otherwise the first words could be dropped. The mutex is let go before that call, since
        // deliver() needs it.
        std::lock_guard lock(mutex_);
        acceptingSamples_ = true;
    }
    CaptureFailure failure;
    auto capture = server_.openCapture(request, &failure);
    // `capture` is declared before this lock, so on return the lock is released first and a stream
    // that was not kept closes outside the mutex.
    std::lock_guard lock(mutex_);
    if (!capture) {
        acceptingSamples_ = false;
        stream_->finish();
        if (error)
            *error = DictationError{DictationError::Kind::captureConfigurationFailed,
                                    "The microphone " + device_.description + " did not start: " + failure.message};
        return false;
    }
    if (stopped_ || halted_) {
        // Stopped while the stream opened: it closes at once.
        acceptingSamples_ = false;
    } else {
        capture_ = std::move(capture);
    }
    SpeechLog::info("Capture started " + captureDescription());
    return true;
}

void SpeechCaptureInput::halt()
{
    halted_ = true;
    // The analyzer's input takes nothing once finished.
    stream_->finish();
}

CaptureInputStats SpeechCaptureInput::stop()
{
    std::unique_ptr<CaptureStream> capture;
    CaptureInputStats stats;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        acceptingSamples_ = false;
        capture = std::move(capture_);
        stream_->finish();
        startupAudio_.clear();
        if (audioWriter_) {
            WavWriterError error;
            if (!audioWriter_->finish(&error)) {
                ++stats_.audioWriteFailures;
                SpeechLog::error("Failed to finish transcription comparison audio writer error=" + error.description());
            }
            audioWriter_.reset();
        }
        // Copied last, so that a failure to finish the recording is already in the counts
        // returned.
        stats = stats_;
    }
    // Closed outside the mutex: a buffer callback running now waits for it.
    capture.reset();
    return stats;
}

bool SpeechCaptureInput::attachAnalyzer(const AudioFormat &format)
{
    // Checked before the mutex so that a halted capture answers at once, even while deliver() is
    // busy writing a buffer to the recording.
    if (halted_)
        return false;
    std::lock_guard lock(mutex_);
    if (!acceptingSamples_ || !emitAnalyzerInput_)
        return false;
    analyzerFormat_ = format;
    // The mutex stays held through the replay, so buffers arriving meanwhile wait in deliver() and
    // reach the analyzer after the held ones, in the order they were spoken.
    std::vector<AudioBuffer> held = std::move(startupAudio_.buffers);
    startupAudio_.clear();
    for (const AudioBuffer &buffer : held) {
        if (auto converted = convertForAnalyzer(buffer))
            stream_->write(*converted);
    }
    analyzerReady_ = true;
    return true;
}

void SpeechCaptureInput::disableAnalyzerInput()
{
    std::lock_guard lock(mutex_);
    emitAnalyzerInput_ = false;
    startupAudio_.clear();
    stream_->finish();
}

QString SpeechCaptureInput::captureDescription() const
{
    // Takes no lock because start() calls this with mutex_ held, and a std::mutex must not be
    // locked twice by one thread. Until attachAnalyzer() sets the format, the analyzer's rate and
    // channels are given as 0.
    QString text = "source=" + source_ + " name=" + device_.description + " uid=" + device_.name
        + " analyzerSampleRate=" + sampleRateText(analyzerFormat_ ? analyzerFormat_->sampleRate : 0)
        + " analyzerChannels=" + QString::number(analyzerFormat_ ? analyzerFormat_->channels : 0)
        + " localSpeech=" + SpeechLog::flag(emitAnalyzerInput_);
    if (!fallbackReason_.isEmpty())
        text += " fallback=" + fallbackReason_;
    if (!audioFile_.isEmpty())
        text += QStringLiteral(" audioCapture=true");
    return text;
}

float SpeechCaptureInput::level(const AudioBuffer &buffer)
{
    const qint64 frames = buffer.frames();
    const int stride = buffer.format.channels;
    if (frames <= 0 || stride <= 0)
        return 0;
    double sum = 0;
    for (qint64 i = 0; i < frames; ++i) {
        // Samples are interleaved, so a step of `stride` stays on the first channel: in stereo,
        // frame 3 is read at index 6.
        const float s = buffer.samples[size_t(i * stride)];
        sum += double(s) * double(s);
    }
    const double rms = std::sqrt(sum / double(frames));
    // The floor of 0.00001 is -100 dB and keeps log10 away from zero, so silence gives (-100 + 55)
    // / 45 = -1, clamped to 0. An rms of 0.1 is -20 dB and gives 35 / 45, about 0.78.
    const double level = (20 * std::log10(std::max(rms, 0.00001)) + 55) / 45;
    return float(std::clamp(level, 0.0, 1.0));
}

void SpeechCaptureInput::deliver(const AudioBuffer &buffer)
{
    std::function<void(float)> onLevel;
    float currentLevel = 0;
    if (halted_)
        return;
    {
        std::lock_guard lock(mutex_);
        if (!acceptingSamples_)
            return;
        // Unusable buffers are counted apart and go no further, so `buffers` and `frames` cover
        // only audio that was passed on.
        if (buffer.frames() < 1 || buffer.format.channels < 1 || buffer.format.sampleRate <= 0) {
            ++stats_.copyFailures;
            return;
        }
        ++stats_.buffers;
        stats_.frames += buffer.frames();
        writeAudio(buffer);
        onLevel = onLevel_;
        currentLevel = level(buffer);
        if (emitAnalyzerInput_) {
            if (!analyzerReady_) {
                // A refused buffer ends live recognition for good: with emitAnalyzerInput_ off, a
                // later attachAnalyzer() returns false and the engine carries on with the
                // recording alone.
                if (!startupAudio_.append(buffer)) {
                    emitAnalyzerInput_ = false;
                    stream_->finish();
                    SpeechLog::error(QStringLiteral(
                        "Speech startup buffer limit reached; live recognition disabled, recovery WAV continues"));
                }
            } else if (auto converted = convertForAnalyzer(buffer)) {
                stream_->write(*converted);
            }
        }
    }
    // The level goes out after the mutex is released: its receiver may take
    // its own locks.
    if (onLevel)
        onLevel(currentLevel);
}

std::optional<AudioBuffer> SpeechCaptureInput::convertForAnalyzer(const AudioBuffer &buffer)
{
    if (!analyzerFormat_ || buffer.format == *analyzerFormat_)
        return buffer;
    if (!converter_ || converter_->from() != buffer.format) {
        converter_ = std::make_unique<AudioConverter>(buffer.format, *analyzerFormat_);
        SpeechLog::info("Capture converter configured sourceSampleRate=" + sampleRateText(buffer.format.sampleRate)
                        + " sourceChannels=" + channelsText(buffer.format.channels) + " analyzerSampleRate="
                        + sampleRateText(analyzerFormat_->sampleRate)
                        + " analyzerChannels=" + channelsText(analyzerFormat_->channels));
    }
    if (!converter_->valid()) {
        ++stats_.conversionFailures;
        return std::nullopt;
    }
    // Nothing back is also the resampler holding its first frames.
    if (const AudioBuffer *out = converter_->convert(buffer))
        return *out;
    return std::nullopt;
}

void SpeechCaptureInput::writeAudio(const AudioBuffer &buffer)
{
    // After one failed create or write the rest of the session is not recorded; without the flag
    // each later buffer would try again and log another error.
    if (audioFile_.isEmpty() || audioWriteDisabled_)
        return;
    // The file is created with the first usable buffer, so a session that delivers none creates no
    // file.
    if (!audioWriter_) {
        WavWriterError error;
        audioWriter_ = PcmWavWriter::create(audioFile_, recordingFormat.sampleRate, recordingFormat.channels, &error);
        if (audioWriter_) {
            SpeechLog::info("Transcription audio writer started path=" + audioFile_
                            + " sampleRate=16000 channels=1 sourceSampleRate=" + sampleRateText(buffer.format.sampleRate)
                            + " sourceChannels=" + channelsText(buffer.format.channels));
        } else {
            ++stats_.audioWriteFailures;
            audioWriteDisabled_ = true;
            SpeechLog::error("Failed to start transcription comparison audio writer path=" + audioFile_
                             + " error=" + error.description());
        }
    }
    if (!audioWriter_) {
        ++stats_.conversionFailures;
        return;
    }
    const AudioBuffer *normalized = &buffer;
    // The recording has a converter of its own, because a resampler carries frames over between
    // calls and the analyzer's target format may differ. A buffer already at 16 kHz mono is
    // written as it is.
    if (buffer.format != recordingFormat) {
        if (!audioWriterConverter_ || audioWriterConverter_->from() != buffer.format)
            audioWriterConverter_ = std::make_unique<AudioConverter>(buffer.format, recordingFormat);
        if (!audioWriterConverter_->valid()) {
            ++stats_.conversionFailures;
            return;
        }
        normalized = audioWriterConverter_->convert(buffer);
        if (!normalized)
            return;  // the resampler holds its first frames
    }
    WavWriterError error;
    if (!audioWriter_->write(*normalized, &error)) {
        ++stats_.audioWriteFailures;
        audioWriteDisabled_ = true;
        SpeechLog::error("Failed to write transcription comparison audio error=" + error.description());
    }
}
