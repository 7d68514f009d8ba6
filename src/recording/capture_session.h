#pragma once
#include "library/scheduler.h"
#include "library/capture_record.h"
#include "library/context_library.h"
#include "speech/sound_server.h"
#include "recording/mic_source.h"
#include "speech/speech_assets.h"
#include "recording/recording_session.h"
#include "recording/system_audio_source.h"
#include "recording/track_pipeline.h"
#include "recording/transcription_session.h"

#include <QFuture>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// Speech as a recording uses it: settling the model's locale and format, and
// one live transcriber per speaker.
struct SessionSpeech
{
    using Warmed = SpeechAssets::Warmed;
    using WarmDone = std::function<void(std::optional<Warmed>)>;

    // Settles the locale and the analyzer's format; `done` runs on the main
    // thread, with nothing while no speech model is installed. Unset: none.
    std::function<void(WarmDone done)> warm;
    std::function<std::unique_ptr<TranscriptionSession>(Speaker speaker)> makeTranscriber;

    // The installed speech model with live transcribers.
    static SessionSpeech standard();
};

// One running recording of one capture: the microphone feeds the "Me" track,
// system audio (meetings only) the "Them" track; each track has a live
// transcriber whose final lines become the transcript. Keeps the partial text
// of each speaker and a level history for the meter, writes the transcript
// every 8 s while it changes, and on stop finishes everything and starts
// packing the tracks. Main thread only; its files are written by the
// background writer, and its track files opened and closed on the sound
// work's threads, so the main thread never waits on the disk or the sound
// server.
class CaptureSession : public QObject, public RecordingSession
{
    Q_OBJECT
public:
    static constexpr int kLevelBars = 24;
    static constexpr double kLevelInterval = 1.0 / 12.0;
    static constexpr double kSaveInterval = 8.0;

    static const QString kNoModelNotice;
    static const QString kMicOnlyNotice;
    static const QString kTranscriptOffPrefix;
    static const QString kNotSavingPrefix;

    // What a session runs on. Unset members mean the shared sound server, Qt
    // timers and SessionSpeech::standard().
    struct Services
    {
        SoundServer *server = nullptr;
        Scheduler *scheduler = nullptr;
        std::optional<SessionSpeech> speech;
    };

    CaptureSession(const CaptureRecord &record, bool includeSystemAudio);
    CaptureSession(const CaptureRecord &record, bool includeSystemAudio, Services services, QObject *parent = nullptr);
    ~CaptureSession() override;

    // --- RecordingSession ----------------------------------------------------
    CaptureRecord record() const override { return record_; }
    bool isCall() const override { return isCall_; }
    void setIsCall(bool isCall) override { isCall_ = isCall; }
    void start(std::function<void(std::optional<QString> error)> done) override;
    void halt() override;
    void stop(std::function<void(const CaptureRecord &record)> done) override;
    int wordCount() const override;
    std::optional<QString> unsaved() const override;
    QList<TranscriptSegment> transcriptSoFar() const override { return segments_; }
    QStringList partialTexts() const override
    {
        QStringList texts;
        for (const auto &[speaker, text] : volatile_)
            texts.append(text);
        return texts;
    }
    // Records the app that carries the call; a native app replaces a browser,
    // never the other way round. Only for calls.
    void noteCallApp(const QString &name, const std::optional<QString> &bundleID) override;

    void setRecord(const CaptureRecord &record);

    // --- Observable state ----------------------------------------------------
    const QList<TranscriptSegment> &segments() const { return segments_; }
    // The partial text of each speaker (an empty text: none).
    const std::map<Speaker, QString> &volatileText() const { return volatile_; }
    // Oldest first, each in 0…1.
    QList<float> levels() const override { return levels_; }
    bool systemAudioActive() const override { return systemAudioActive_; }
    void watchMeter(QObject *context, std::function<void()> changed) override;
    bool transcribing() const { return transcribing_; }
    const std::optional<QString> &notice() const { return notice_; }

    // True when a new "Me" line is only the other side heard through the
    // speakers: at least 3 distinct words, more than 60 % of them in a "Them"
    // line that started less than 8 s apart. Lines are searched newest first
    // and the search ends at a "Them" line more than 20 s older.
    static bool isEcho(const TranscriptSegment &segment, const QList<TranscriptSegment> &earlier);
    static int wordCount(const QList<TranscriptSegment> &segments);

    // Waits for the packing started by stopped sessions (quit and tests).
    static void waitForPacking();

signals:
    void recordChanged();
    void segmentsChanged();
    void volatileChanged();
    void levelsChanged();
    void systemAudioActiveChanged();
    void transcribingChanged();
    void noticeChanged();

private:
    void resumeStart(std::optional<SessionSpeech::Warmed> warmed, std::function<void(std::optional<QString>)> done);
    // The microphone (and the system audio) opened, or could not.
    void sourcesOpened(const std::optional<QString> &micError, bool systemStarted,
                       const std::optional<QString> &speechLocale, std::function<void(std::optional<QString>)> done);
    void startSpeech(const QString &locale);
    void speechStarted(const std::vector<std::pair<Speaker, QString>> &failures);
    void finishTranscribers(std::function<void()> then);
    void closeTracks();
    // Runs `then` once the track files are closed (at once when they are).
    void whenTracksClosed(std::function<void()> then);
    void completeStop(std::function<void(const CaptureRecord &)> done);
    void append(const TranscriptSegment &segment);
    void tickLevels();
    void flush();
    void scheduleLevelTick();
    void scheduleSave();
    void cancelTimers();
    QList<TranscriptSegment> leftoverPartials() const;
    void setVolatile(Speaker speaker, const QString &text);
    void setNotice(const QString &text);
    void setSystemAudioActive(bool active);
    void setTranscribing(bool on);
    void storeLevel(Speaker speaker, float level);
    void checkTrackFiles();

    // What could not be written, filled from the main thread and from the
    // background writer's; read once the writes have ended.
    struct Unsaved
    {
        mutable QMutex lock;
        QStringList what;  // "the audio", "the end time", "the transcript"; each once
        QString why;       // the first reason
        void add(const QString &thing, const QString &reason);
    };
    ContextLibrary::WriteFailed failedAs(const QString &thing) const;
    // A write made while recording failed: the session says so at once.
    ContextLibrary::WriteFailed failedWhileRecording(const QString &thing);

    CaptureRecord record_;
    QList<TranscriptSegment> segments_;
    std::map<Speaker, QString> volatile_;
    QList<float> levels_;
    bool systemAudioActive_ = false;
    bool transcribing_ = false;
    std::optional<QString> notice_;
    std::shared_ptr<Unsaved> unsaved_ = std::make_shared<Unsaved>();
    bool trackFailureShown_ = false;

    SoundServer &server_;
    std::unique_ptr<QtScheduler> ownScheduler_;
    Scheduler &scheduler_;
    SessionSpeech speech_;
    // Shared with the work that opens their streams off the main thread.
    std::shared_ptr<MicSource> mic_;
    std::shared_ptr<SystemAudioSource> system_;
    std::map<Speaker, std::shared_ptr<TrackPipeline>> pipelines_;
    std::map<Speaker, std::unique_ptr<TranscriptionSession>> transcribers_;
    // Transcribers taken out after a failed start; kept alive until the
    // session ends because their pipelines may still feed them.
    std::vector<std::unique_ptr<TranscriptionSession>> retired_;
    std::map<Speaker, float> latestLevel_;
    quint64 levelTimer_ = 0;
    quint64 saveTimer_ = 0;
    bool dirty_ = false;
    bool halted_ = false;
    bool started_ = false;
    bool stopping_ = false;
    // The transcribers are being started; stop() waits for the start first.
    bool speechStarting_ = false;
    // The sources' streams are being opened: they are stopped once open.
    bool sourcesOpening_ = false;
    std::vector<std::function<void()>> afterSpeechStart_;
    // The track files are being closed; what follows the stop waits.
    bool tracksClosing_ = false;
    std::vector<std::function<void()>> afterTracksClosed_;
    const bool includeSystemAudio_;
    bool isCall_ = false;
};
