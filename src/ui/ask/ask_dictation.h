#pragma once
#include "library/scheduler.h"
#include "speech/audio_buffer.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class MicSource;
class TrackPipeline;
class LiveTranscriber;

// Voice input of Ask in the pill: listens on the microphone, writes what it
// hears into the Ask draft as the user speaks, and sends the question by
// itself once the user pauses. Every listen has a generation token; anything
// that arrives for an older one (text, levels, the end of a send wait, the end
// of a set-up) is dropped. One instance, main thread only.
class AskDictation : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isListening READ isListening NOTIFY changed)
    Q_PROPERTY(bool isFinishing READ isFinishing NOTIFY changed)
public:
    static constexpr double silenceToSend = 3.0;
    static constexpr double quietTextToSend = 5.0;
    static constexpr double textSettle = 1.2;
    static constexpr float voiceAboveFloor = 0.15f;
    static constexpr double watchInterval = 0.2;
    static constexpr double sendWait = 1.5;
    static constexpr double sendPoll = 0.1;

    static AskDictation &shared();
    // The instance when there is one, without making it.
    static AskDictation *existing();
    // Tests: drops the shared instance.
    static void resetShared();

    // What voice asking needs of the app model; the model fills it in.
    struct Host
    {
        Scheduler *scheduler = nullptr;
        std::function<QString()> draft;
        std::function<void(const QString &)> setDraft;
        std::function<bool()> pillAsks;  // the pill shows the Ask band or the home page
        std::function<void(const QString &)> showError;  // a pill error
        std::function<void()> submit;                    // sends the draft as a question
        std::function<bool()> dictationActive;           // system-wide dictation runs
    };
    Host host;

    bool isListening() const { return listening_; }
    bool isFinishing() const { return finishing_; }

    // Begins a listen, or refuses with a pill message. Nothing while listening.
    void start();
    // Ends the listen, lets the transcriber deliver its last text, then sends.
    void finishAndSend();
    // Ends the listen or a pending send without sending.
    void stop();
    void toggle();

    // Where the listen's track "ask.caf" is written: a private folder.
    static QString trackFolder();

    static const QString kDictationBusy;
    static const QString kCannotListen;

signals:
    void changed();

private:
    AskDictation();
    ~AskDictation() override;
    void transcriberStarted(int token, std::optional<AudioFormat> format, const QString &error);
    void micOpened(int token, LiveTranscriber *transcriber, std::shared_ptr<MicSource> mic,
                   std::shared_ptr<TrackPipeline> pipeline, const QString &error);
    void level(float value);
    void heardText();
    QString heard() const;
    void watch();
    void waitToSend(int token, double deadline);
    void releaseAudio();
    // Moves the current transcriber aside, finishing it or not; drop() lets go
    // of one later.
    void retire(bool finish);
    void finishRetired(LiveTranscriber *transcriber);
    void drop(LiveTranscriber *transcriber);
    void fail(const QString &message);
    double now() const { return host.scheduler ? host.scheduler->now() : 0; }
    void after(double seconds, std::function<void()> fn);

    bool listening_ = false;
    bool finishing_ = false;
    bool settingUp_ = false;
    std::shared_ptr<MicSource> mic_;
    std::shared_ptr<TrackPipeline> pipeline_;
    std::shared_ptr<LiveTranscriber> transcriber_;
    std::vector<std::shared_ptr<LiveTranscriber>> ending_;
    QString finals_;
    QString volatile_;
    QString prefix_;
    double lastVoice_ = -1e18;
    double lastText_ = -1e18;
    quint64 watch_ = 0;  // the pending silence check; 0 when none
    int listen_ = 0;
    float floor_ = 1.0f;
    float peak_ = 0;
};
