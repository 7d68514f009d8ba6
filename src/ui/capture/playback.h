#pragma once
#include "library/capture_record.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class SoundServer;
class TimelinePlayer;

// The one player of the app: the "me" and "them" tracks of one capture played
// together on one timeline, as they were recorded. It publishes the loaded
// capture, whether it is ready and playing, the position (ten times a second
// while playing) and the length, and keeps its speed across captures. Views
// load the capture they show; loading another capture replaces it. Main
// thread only; tracks are probed and decoded off it.
class Playback : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString captureID READ captureIDText NOTIFY captureIDChanged)
    Q_PROPERTY(bool isReady READ isReady NOTIFY isReadyChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool isStarting READ isStarting NOTIFY isStartingChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(double speed READ speedValue WRITE setSpeedValue NOTIFY speedChanged)
    Q_PROPERTY(QList<double> speeds READ speedList CONSTANT)
    Q_PROPERTY(QString failure READ failure NOTIFY failureChanged)

public:
    // What probing found of a capture's track files: the ones that really
    // decode and the length of the longest of them.
    struct Probe
    {
        QStringList files;
        double duration = 0;
    };
    using Prober = std::function<Probe(const QStringList &files)>;

    static const QList<float> speeds;
    static Playback &shared();
    // The track files to play, "me" then "them", each the .m4a when it
    // exists, else the .caf; a track without a file is left out.
    static QStringList audioFiles(const CaptureRecord &record);
    static QStringList audioFiles(const QString &folder);
    // Opens each file and keeps those that decode, with the longest length.
    static Probe probeFiles(const QStringList &files);

    // `server` null: the app's sound server at each play.
    explicit Playback(SoundServer *server = nullptr, Prober prober = probeFiles, QObject *parent = nullptr);
    ~Playback() override;

    const std::optional<QString> &captureID() const { return captureID_; }
    bool isReady() const { return isReady_; }
    bool isPlaying() const { return isPlaying_; }
    // A play (or a seek or speed change while playing) waits for the sound
    // server to open the stream, off the main thread; true until it opened
    // or failed.
    bool isStarting() const { return isStarting_; }
    double currentTime() const { return currentTime_; }
    double duration() const { return duration_; }
    float speed() const { return speed_; }
    // Why the last play of the loaded capture could not start (the sound
    // server refused the stream), for the views to show; empty once a play
    // starts or another capture is loaded.
    const QString &failure() const { return failure_; }
    // Applies at once while playing, and to every later play.
    void setSpeed(float speed);

    // Makes the capture the loaded one and probes its tracks in the
    // background. The loaded capture is loaded again only when it is not
    // playing and its track files changed (a recording that went on, or was
    // packed), so the length follows a capture loaded while recording; it
    // stays at the position it was paused at.
    void load(const CaptureRecord &record);
    Q_INVOKABLE void load(const QString &folder);
    // A play or seek asked while the capture still loads is kept and done
    // once it is ready.
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    // Moves to t seconds, kept between 0 and 0.1 s before the end.
    Q_INVOKABLE void seek(double seconds);

    QString captureIDText() const { return captureID_.value_or(QString()); }
    double speedValue() const { return speed_; }
    void setSpeedValue(double speed) { setSpeed(float(speed)); }
    QList<double> speedList() const;

signals:
    void captureIDChanged();
    void isReadyChanged();
    void isPlayingChanged();
    void isStartingChanged();
    void currentTimeChanged();
    void durationChanged();
    void speedChanged();
    void failureChanged();

private:
    struct FileStamp
    {
        QString path;
        qint64 size = 0;
        QDateTime modified;
        bool operator==(const FileStamp &) const = default;
    };
    static QList<FileStamp> stamps(const QStringList &files);

    void unload();
    void loaded(quint64 generation, const Probe &probe);
    // Opens the stream at the current position in the background; a
    // refusal is logged, kept in `failure` and ends playing.
    void startPlayer();
    void opened(quint64 open, std::shared_ptr<TimelinePlayer> player, const QString &error);
    // Lets go of the player: its stream closes and its decoding ends on the
    // sound work's threads, where they may wait.
    void stopPlayer();
    // The same, once the place the listener reached is read (which asks
    // the sound server, off the main thread too); the position moves there
    // unless a seek or another capture came meanwhile, and a play asked
    // meanwhile starts from there.
    void stopAtPlace();
    void report();
    void reachedEnd();
    void setCaptureID(const std::optional<QString> &id);
    void setReady(bool ready);
    void setPlaying(bool playing);
    void setStarting(bool starting);
    void setCurrentTime(double time);
    void setDuration(double duration);
    void setFailure(const QString &failure);

    SoundServer *server_;
    Prober prober_;
    std::optional<QString> captureID_;
    bool isReady_ = false;
    bool isPlaying_ = false;
    bool isStarting_ = false;
    double currentTime_ = 0;
    double duration_ = 0;
    float speed_ = 1.0f;
    QString failure_;

    QStringList files_;          // what plays once ready
    QList<FileStamp> stamps_;    // the track files as they were when loaded
    quint64 generation_ = 0;     // a probe answers only the load that started it
    bool loading_ = false;
    std::optional<double> pendingSeek_;
    bool pendingPlay_ = false;
    quint64 opening_ = 0;  // the open that may still finish; an older one is dropped
    std::shared_ptr<TimelinePlayer> player_;
    bool reading_ = false;       // a report asks the player where it is
    int settling_ = 0;           // stops reading their place
    quint64 placing_ = 0;        // a stop's place counts only while unchanged
    bool playWhenSettled_ = false;
    QTimer reports_{this};
};
