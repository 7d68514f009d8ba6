#pragma once
#include "speech/audio_buffer.h"
#include "speech/audio_converter.h"
#include "recording/track_file.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// One track of a recording: every buffer a source delivers is converted to the
// work format (16 kHz mono float), appended to the track's CAF file, measured
// for the level meter and handed to the speaker's transcriber, converted once
// more when the transcriber wants another format. Sources call ingest() on
// their own audio threads; each buffer is handled whole under one lock.
class TrackPipeline
{
public:
    using Feed = std::function<void(const AudioBuffer &buffer, float level)>;
    using LevelAction = std::function<void(float level)>;

    static constexpr AudioFormat workFormat{16000, 1};

    // Touches no file: the track file is created by open().
    TrackPipeline(const QString &fileURL, std::optional<AudioFormat> analyzerFormat, Feed feed, LevelAction onLevel);
    ~TrackPipeline();

    // Creates the track file, before the first buffer comes; it waits for
    // the disk, so it belongs where the source's stream is opened, off the
    // main thread. A file that cannot be created leaves the pipeline without
    // one: it still measures and feeds, and fileError() tells why. Nothing
    // once closed.
    void open();
    void ingest(const AudioBuffer &buffer);
    // Ignores buffers from now on and lets go of the feed and the level
    // action, once a buffer in progress is handled; the file stays open
    // until close(). For an owner that goes before the file is closed.
    void stopTaking();
    // Closes the track file; later buffers are ignored. Waits for a buffer
    // in progress and for the disk (the file's last header): off the main
    // thread. A close that did not reach the disk is kept as fileError().
    void close();

    QString fileURL() const { return fileURL_; }
    bool receivedAudio() const { return receivedAudio_.load(); }
    // The first failure to create, write or close the track file; empty
    // when none. Never waits for the disk.
    QString fileError() const;

    // 0 at -55 dBFS rms and below, 1 at -10 dBFS and above, linear in dB between.
    static float level(const AudioBuffer &buffer);

private:
    void recordFileError(const QString &error);  // lock held

    const QString fileURL_;
    std::optional<AudioFormat> analyzerFormat_;
    Feed feed_;
    LevelAction onLevel_;

    mutable std::mutex lock_;
    std::unique_ptr<TrackFile> file_;
    std::unique_ptr<AudioConverter> toWork_;
    std::unique_ptr<AudioConverter> toAnalyzer_;
    bool closed_ = false;
    std::atomic<bool> receivedAudio_{false};
    // Apart from `lock_`, which a write or a close holds while the disk
    // answers: the main thread asks for it while recording.
    mutable std::mutex errorLock_;
    QString fileError_;
};
