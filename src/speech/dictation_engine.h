#pragma once
#include "speech/speech_analyzer.h"
#include "speech/capture_input.h"
#include "speech/dictation_types.h"

#include <QElapsedTimer>
#include <QObject>
#include <QUuid>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class SoundServer;

// One spoken utterance at a time, from the microphone to a finished
// transcript, over the shared speech engine. begin, end and cancel queue up
// and run one after another in the order they were asked for; each runs
// whole before the next starts, and none blocks the main thread: their
// answers come back through callbacks on the main thread. Once the
// microphone runs, trouble with recognition never fails a session: it goes on
// recording only, and end returns whatever text there is.
//
// Main thread only, except the stop signal (any thread) and onLevel (called
// on the sound server's thread).
class DictationEngine : public QObject
{
    Q_OBJECT
public:
    static constexpr quint64 fastFinalizationGraceNanoseconds = 750'000'000;
    static constexpr quint64 localPrimaryFinalizationNanoseconds = 3'000'000'000;
    static constexpr quint64 emptyTranscriptFinalizationNanoseconds = 2'500'000'000;
    static constexpr quint64 teardownTimeoutNanoseconds = 8'000'000'000;

    enum class State { idle, starting, recording, finishing, cancelling };

    // Null arguments mean the shared sound server and the system clock.
    explicit DictationEngine(SoundServer *server = nullptr, TranscriberClock *clock = nullptr, QObject *parent = nullptr);
    ~DictationEngine() override;

    // Called once per captured buffer with a level in 0...1, on the sound
    // server's thread. Set it before begin, which hands it to the capture.
    std::function<void(float)> onLevel;

    void setPreferredInputDeviceUID(const std::optional<QString> &uid) { preferredInputDeviceUID_ = uid; }

    // Starts the microphone and, when `runLocalSpeechTranscriber`, live
    // recognition. `captureAudioTo` (empty = none) gets a recovery recording.
    // `done` gets nothing on success, else why it failed.
    void begin(const QUuid &sessionID, const QStringList &asrVocabulary, const QString &captureAudioTo,
               bool runLocalSpeechTranscriber, std::shared_ptr<DictationCaptureStopSignal> stopSignal,
               std::function<void(std::optional<DictationError>)> done);
    // Stops the session and returns its transcript; an empty one for another
    // or no session.
    void end(const QUuid &sessionID, bool waitForLocalFinalization, std::function<void(TranscriptionResult)> done);
    // Stops the session and discards it (the recovery recording is deleted).
    void cancel(const QUuid &sessionID, std::function<void()> done = {});

    State state() const { return state_; }
    QString stateText() const;
    // The finals in time order, then the volatile text, trimmed.
    QString currentTranscript() const;
    // Whether an operation runs or waits.
    bool isBusy() const { return running_ || !queue_.empty(); }

    // Session identifiers as the log writes them: upper-case, no braces.
    static QString idText(const QUuid &id);

private:
    using Release = std::function<void()>;
    void enqueue(std::function<void(Release)> operation);
    void runNext();

    void doBegin(const QUuid &id, const QString &audioFile, bool runLocal,
                 std::shared_ptr<DictationCaptureStopSignal> stopSignal,
                 std::function<void(std::optional<DictationError>)> done, Release release);
    void captureStarted(const QUuid &id, bool runLocal, std::shared_ptr<DictationCaptureStopSignal> stopSignal,
                        std::shared_ptr<SpeechCaptureInput> input, std::optional<DictationError> error,
                        std::function<void(std::optional<DictationError>)> done,
                        Release release);
    void startupFailure(const QUuid &id, const QString &error, std::function<void(std::optional<DictationError>)> done,
                        Release release);
    void failBegin(const QUuid &id, const DictationError &error,
                   std::function<void(std::optional<DictationError>)> done, Release release);
    void enterRecordingOnly(const QUuid &id);

    void takeResult(const QUuid &id, quint64 generation, const SpeechResult &result);
    void resultsEnded(const QUuid &id, quint64 generation, const QString &error);

    // Lets the analyzer finish for a bounded time; answers whether it did.
    void finishAnalyzer(std::shared_ptr<SpeechAnalyzer> analyzer, const QString &reason, quint64 timeoutNanoseconds,
                        bool extendIfTranscriptEmpty, std::function<void(bool completed)> done);
    void teardownUtterance(const QString &reason, bool discardTranscript, bool forceGraphReset,
                           std::optional<quint64> finalizationGraceNanoseconds,
                           std::function<void(TranscriptionResult)> done);
    // The rest of the tear-down, once the microphone's input has stopped.
    void captureStopped(const QString &reason, bool discardTranscript, bool forceGraphReset,
                        std::optional<quint64> finalizationGraceNanoseconds, std::optional<CaptureInputStats> stats,
                        std::function<void(TranscriptionResult)> done);

    SoundServer *server_;  // null: the shared one, looked up at each begin
    TranscriberClock &clock_;
    std::optional<QString> preferredInputDeviceUID_;
    std::shared_ptr<SpeechCaptureInput> captureInput_;
    std::shared_ptr<SpeechAnalyzer> analyzer_;
    bool capturing_ = false;
    std::map<qint64, QString> finals_;
    QString volatile_;
    State state_ = State::idle;
    QUuid sessionID_;
    // Results count while their generation is current; dropping the results
    // reader moves it on.
    quint64 resultsGeneration_ = 0;
    bool resultsActive_ = false;
    // The analyzer's end, for the finisher waiting on it.
    bool analyzerEnded_ = false;
    std::function<void()> onAnalyzerEnded_;

    std::deque<std::function<void(Release)>> queue_;
    bool running_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
