#pragma once
#include "speech/speech_analyzer.h"
#include "recording/transcription_session.h"

#include <QObject>

#include <memory>
#include <mutex>
#include <optional>

// The live transcriber of one speaker. Buffers fed from the audio thread go to
// the current analyzer's input; its results become partial text and final
// segments whose start is in seconds since the first fed buffer, across
// restarts. It repairs itself: when the analyzer's results end or fail, or a
// watchdog sees 45 s of loud audio without any result, the analyzer is
// replaced, with growing pauses between failed launches, and after five
// failures in a row it gives up (the recording itself goes on).
//
// Everything but feed() runs on the main thread.
class LiveTranscriber : public QObject, public TranscriptionSession
{
    Q_OBJECT
public:
    static constexpr double kWatchdogPeriod = 10;
    static constexpr float kLoudLevel = 0.4f;
    static constexpr double kStallSeconds = 45;
    static constexpr int kMaxFailures = 5;
    static constexpr double kFinishWait = 2;
    static const QString kGaveUpMessage;

    // Null engine and clock mean the shared engine and the system clock.
    explicit LiveTranscriber(Speaker speaker, std::shared_ptr<SpeechEngine> engine = nullptr,
                             TranscriberClock *clock = nullptr, QObject *parent = nullptr);
    ~LiveTranscriber() override;

    Speaker speaker() const { return speaker_; }

    void open(const AudioFormat &format) override;
    void start(const QString &locale,
               std::function<void(std::optional<AudioFormat> format, const QString &error)> done) override;
    void feed(const AudioBuffer &buffer, float level) override;
    void finish(std::function<void()> done) override;
    void cancel() override;

    double secondsFed() const;
    int failuresInARow() const { return failuresInARow_; }
    // Frames written into an input that has not been read yet.
    qint64 queuedFrames() const;

private:
    using LaunchDone = std::function<void(std::optional<AudioFormat> format, const QString &error)>;
    struct ResultsLink;
    struct Restart;

    void launch(LaunchDone done);
    void handle(const QString &text, double start, bool isFinal, int generation);
    void ended(int generation, const QString &reason);
    void scheduleWatchdog();
    void checkForStall(std::function<void()> done);
    void recover(const QString &reason, bool isStall, std::function<void()> done);
    void attempt(std::shared_ptr<Restart> restart);
    void leave(std::shared_ptr<Restart> restart);
    void closeInput();
    void log(const QString &level, const QString &message) const;

    const Speaker speaker_;
    std::shared_ptr<SpeechEngine> engine_;
    TranscriberClock *clock_;

    // Shared with the audio thread.
    mutable std::mutex lock_;
    std::shared_ptr<SpeechInput> continuation_;
    double secondsFed_ = 0;
    double loudSecondsSinceResult_ = 0;

    // Main thread only.
    std::optional<QString> locale_;
    std::optional<AudioFormat> format_;
    std::shared_ptr<SpeechAnalyzer> analyzer_;
    std::shared_ptr<ResultsLink> results_;
    quint64 watchdogToken_ = 0;
    int generation_ = 0;
    int failuresInARow_ = 0;
    bool finishing_ = false;
    bool recovering_ = false;
    std::optional<TranscriptSegment> pendingVolatile_;
    std::shared_ptr<SpeechInput> openStream_;
};
