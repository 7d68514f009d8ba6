#pragma once
#include "speech/audio_converter.h"
#include "speech/sound_server.h"
#include "speech/speech_analyzer.h"
#include "speech/dictation_types.h"
#include "speech/startup_buffer.h"
#include "speech/wav_writer.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// What one session's microphone delivered, and where its recovery recording
// went (the location asked for, whether or not it was written).
struct CaptureInputStats
{
    qint64 buffers = 0;
    qint64 frames = 0;
    qint64 copyFailures = 0;
    qint64 conversionFailures = 0;
    qint64 audioWriteFailures = 0;
    QString audioFile;
};

// The microphone side of one dictation session: a record stream from the
// chosen input source through the sound server. Every buffer is counted,
// written (as 16 kHz mono) to the recovery recording when one was asked for,
// measured for the input level, and handed, converted to the analyzer's
// format, to the analyzer's input; until the analyzer attaches, buffers wait
// in the startup buffer. Trouble with recognition never stops the recording.
//
// Buffers arrive on the sound server's thread; every field is guarded by one
// mutex, which the engine's calls take too. Made fresh for every session.
class SpeechCaptureInput
{
public:
    // Picks the input source: the one named `preferredDeviceUID` among the
    // server's non-monitor sources, else the server's default, else the first
    // one. Nothing (and `error` filled) when there is no input source at all.
    static std::unique_ptr<SpeechCaptureInput> make(SoundServer &server, const std::optional<QString> &preferredDeviceUID,
                                                    const QString &audioFile, bool emitAnalyzerInput,
                                                    std::function<void(float)> onLevel, DictationError *error);
    ~SpeechCaptureInput();

    // Opens the record stream; false (the analyzer input finished) on failure.
    bool start(DictationError *error);
    // Stops taking buffers and ends the analyzer input; never waits (the
    // main thread may call it), not even for a buffer being taken, which
    // goes on to the recording alone. stop() does the rest.
    void halt();
    // Stops taking buffers, closes the stream, ends the analyzer input and
    // the recording; the same counts when called again. Closing waits for
    // the sound server and the disk: never on the main thread.
    CaptureInputStats stop();
    // Hands the buffered startup audio to the analyzer in `format` and from
    // now on every buffer; false while not capturing or when live
    // recognition is off for the session.
    bool attachAnalyzer(const AudioFormat &format);
    // No live recognition for this session: the analyzer input ends; the
    // recording goes on.
    void disableAnalyzerInput();
    std::shared_ptr<SpeechInput> stream() const { return stream_; }
    QString captureDescription() const;

    // One buffer from the source (the stream's callback; tests call it).
    void deliver(const AudioBuffer &buffer);

    // The input level of a buffer, from its first channel: -55 dBFS and
    // below give 0, -10 dBFS and above give 1, linear in decibels between.
    static float level(const AudioBuffer &buffer);

private:
    SpeechCaptureInput(SoundServer &server) : server_(server) {}
    std::optional<AudioBuffer> convertForAnalyzer(const AudioBuffer &buffer);
    void writeAudio(const AudioBuffer &buffer);

    SoundServer &server_;
    // Set by halt(), read without the mutex: taking a buffer holds it while
    // the recording is written.
    std::atomic<bool> halted_{false};
    mutable std::mutex mutex_;
    std::shared_ptr<SpeechInput> stream_ = std::make_shared<SpeechInput>();
    std::unique_ptr<CaptureStream> capture_;
    SoundSource device_;
    QString source_;  // "selected", "fallbackDefault" or "systemDefault"
    QString fallbackReason_;
    std::function<void(float)> onLevel_;
    std::optional<AudioFormat> analyzerFormat_;
    QString audioFile_;
    bool emitAnalyzerInput_ = false;
    bool analyzerReady_ = false;
    SpeechStartupBuffer startupAudio_;
    CaptureInputStats stats_;
    std::unique_ptr<AudioConverter> converter_;
    std::unique_ptr<PcmWavWriter> audioWriter_;
    std::unique_ptr<AudioConverter> audioWriterConverter_;
    bool audioWriteDisabled_ = false;
    bool acceptingSamples_ = false;
    bool stopped_ = false;
};
