/*
 * Turns finished track files into smaller AAC archives, and also creates track files and finds the
 * one to play. Packing goes from packAll() to pack() to copy(), which reads blocks of float
 * samples and hands them to an ArchiveWriter. Inside the writer, samples pass through the
 * resampler, a sample queue, the encoder and the M4A writer, in that order. The writer must see
 * open(), then write() for each block, then finish(). Errors below pack() travel as exceptions;
 * pack() catches them, removes the partial file and logs the reason.
 */
#include "recording/audio_archive.h"

#include "library/app_log.h"
#include "library/library_writes.h"
#include "library/media_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

namespace AudioArchive {

namespace {

// Ten seconds of a track: one read buffer reused for the whole conversion keeps
// memory flat however long the recording is.
constexpr sf_count_t kBufferFrames = 160000;

const QString kTag = QStringLiteral("audio");

// The bytes are returned by value, so a pointer from constData() is good only until the end of the
// statement that made the call.
QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

// The text is filled even for a code FFmpeg doesn't know: av_strerror() then writes a generic
// message.
std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

[[noreturn]] void fail(const std::string &what, int code)
{
    throw detail::Failure(what + ": " + avError(code));
}

// Lets a unique_ptr own the libsndfile handle, so that an exception in the middle of copy() still
// closes the track.
struct SndFileCloser
{
    void operator()(SNDFILE *file) const { sf_close(file); }
};
using SndFilePtr = std::unique_ptr<SNDFILE, SndFileCloser>;

// One AAC-in-M4A file being written. The destructor releases everything; only
// finish() tells whether the file was completed.
class ArchiveWriter
{
public:
    // Setup is in open() and not here because a constructor that throws gets no destructor call.
    // With the object already built and its pointers null, the destructor can clean up after an
    // open() that stopped halfway.
    ArchiveWriter() = default;

    // Sets up the encoder and writes the header; throws on failure (the
    // destructor still releases whatever was made).
    void open(const QString &path, int inputRate, int inputChannels)
    {
        // The encoder's statistics line ("Qavg") is noise on the app's stderr.
        av_log_set_level(AV_LOG_ERROR);
        const AVCodec *codec = avcodec_find_encoder_by_name("aac");
        if (!codec)
            throw detail::Failure("the AAC encoder is not available");
        // "ipod" is FFmpeg's name for its M4A muxer. Naming it keeps the container from depending
        // on the file name.
        const AVOutputFormat *format = av_guess_format("ipod", nullptr, nullptr);
        if (!format)
            throw detail::Failure("the M4A writer is not available");

        // This only allocates the context. The file itself is created by avio_open() further down,
        // so a failure in the encoder or resampler setup leaves nothing on disk.
        int ret = avformat_alloc_output_context2(&output_, format, nullptr, nativePath(path).constData());
        if (ret < 0)
            fail("can't create the archive", ret);

        encoder_ = avcodec_alloc_context3(codec);
        if (!encoder_)
            throw std::bad_alloc();
        // FFmpeg's own AAC encoder takes planar float, which is why the resampler, the queue and
        // the frames below all use the same format.
        encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder_->sample_rate = sampleRate;
        av_channel_layout_default(&encoder_->ch_layout, channels);
        encoder_->bit_rate = archiveBitRate;
        encoder_->time_base = AVRational{1, sampleRate};
        // M4A keeps the codec's configuration in the file header and not in the packets. The flag
        // must be set before avcodec_open2(), which produces that configuration.
        if (output_->oformat->flags & AVFMT_GLOBALHEADER)
            encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ret = avcodec_open2(encoder_, codec, nullptr);
        if (ret < 0)
            fail("can't start the AAC encoder", ret);

        stream_ = avformat_new_stream(output_, nullptr);
        if (!stream_)
            throw std::bad_alloc();
        stream_->time_base = encoder_->time_base;
        // Has to follow avcodec_open2(), since the parameters copied include the configuration
        // made there.
        ret = avcodec_parameters_from_context(stream_->codecpar, encoder_);
        if (ret < 0)
            fail("can't set up the archive's stream", ret);

        // Tracks are 16 kHz mono already; anything else is mixed down and
        // resampled so the archive always has the same format.
        AVChannelLayout inLayout;
        av_channel_layout_default(&inLayout, inputChannels);
        ret = swr_alloc_set_opts2(&resampler_, &encoder_->ch_layout, AV_SAMPLE_FMT_FLTP, sampleRate, &inLayout,
                                  AV_SAMPLE_FMT_FLT, inputRate, 0, nullptr);
        // Released before the result is checked, so that the failing path doesn't leak it; the
        // resampler holds its own copy.
        av_channel_layout_uninit(&inLayout);
        if (ret < 0 || (ret = swr_init(resampler_)) < 0)
            fail("can't set up the sample conversion", ret);

        // The size is only a starting capacity: the queue grows when a write needs more room.
        fifo_ = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, kFrameSize * 4);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!fifo_ || !frame_ || !packet_)
            throw std::bad_alloc();

        if (const auto refused = LibraryWrites::refusal(path, LibraryWrites::Way::InPlace))
            throw detail::Failure("can't write the archive: " + refused->toStdString());
        ret = avio_open(&output_->pb, nativePath(path).constData(), AVIO_FLAG_WRITE); // writes: the new archive
        if (ret < 0)
            fail("can't open the archive for writing", ret);
        // The muxer may replace the stream's time base here, which is why encode() rescales the
        // timestamps of its packets.
        ret = avformat_write_header(output_, nullptr);
        if (ret < 0)
            fail("can't write the archive's header", ret);
    }

    // Works after a failure at any step and after finish(), which leaves the file handle null so
    // that it isn't closed twice. The handle goes first because it is reached through output_. No
    // trailer is written here, so a file dropped before finish() stays incomplete.
    ~ArchiveWriter()
    {
        if (output_ && output_->pb && !(output_->oformat->flags & AVFMT_NOFILE))
            avio_closep(&output_->pb);
        avformat_free_context(output_);
        avcodec_free_context(&encoder_);
        swr_free(&resampler_);
        if (fifo_)
            av_audio_fifo_free(fifo_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
    }

    // A copy would hold the same raw pointers and release them a second time.
    ArchiveWriter(const ArchiveWriter &) = delete;
    ArchiveWriter &operator=(const ArchiveWriter &) = delete;

    // Interleaved float samples at the input rate and channel count.
    void write(const float *samples, int frames)
    {
        // Interleaved samples form a single plane, so one pointer is enough for any number of
        // input channels.
        const uint8_t *in[] = {reinterpret_cast<const uint8_t *>(samples)};
        convert(in, frames);
        drainFifo(false);
    }

    // Flushes the conversion and the encoder, writes the trailer and closes
    // the file. Any failure here means the archive is incomplete.
    void finish()
    {
        // The order matters: first the samples held in the resampler, then the queue with its
        // short last frame, then the encoder's delayed packets, and only then the trailer that
        // indexes them.
        convert(nullptr, 0);
        drainFifo(true);
        encode(nullptr);

        int ret = av_write_trailer(output_);
        if (ret < 0)
            fail("can't finish the archive", ret);
        // Output is buffered, so a full disk may show up only now. The flush forces the bytes out,
        // and the error kept in the handle has to be read before closing clears it.
        avio_flush(output_->pb);
        if (output_->pb->error < 0)
            fail("can't finish the archive", output_->pb->error);
        ret = avio_closep(&output_->pb);
        if (ret < 0)
            fail("can't close the archive", ret);
    }

private:
    // Samples per channel in one AAC frame, 64 ms at 16 kHz. The encoder accepts a shorter frame
    // only as the last one, hence the queue between it and the resampler.
    static constexpr int kFrameSize = 1024;

    // Resamples one block into the queue; a null input with 0 frames draws out what the resampler
    // still holds.
    void convert(const uint8_t **in, int frames)
    {
        // An upper bound that includes samples held from earlier calls. A flush with nothing held
        // ends here.
        const int room = swr_get_out_samples(resampler_, frames);
        if (room <= 0)
            return;
        converted_.resize(size_t(room));
        // One output plane suffices because channels is 1; more channels would need a pointer and
        // space for each.
        uint8_t *out[] = {reinterpret_cast<uint8_t *>(converted_.data())};
        const int made = swr_convert(resampler_, out, room, in, frames);
        if (made < 0)
            fail("can't convert the samples", made);
        if (made > 0 && av_audio_fifo_write(fifo_, reinterpret_cast<void **>(out), made) < made)
            throw std::bad_alloc();
    }

    // Sends whole frames to the encoder and, with `all`, the remainder too. With 2500 samples
    // queued, two frames of 1024 go out and 452 wait for the next block, or leave as a short frame
    // when `all` is set.
    void drainFifo(bool all)
    {
        while (av_audio_fifo_size(fifo_) >= kFrameSize || (all && av_audio_fifo_size(fifo_) > 0)) {
            const int frames = std::min(kFrameSize, av_audio_fifo_size(fifo_));
            // The encoder may still hold a reference to the last frame's buffer, so it is let go
            // and a new one allocated. This also resets the fields, which must be set again before
            // av_frame_get_buffer() can size the buffer.
            av_frame_unref(frame_);
            frame_->nb_samples = frames;
            frame_->format = AV_SAMPLE_FMT_FLTP;
            frame_->sample_rate = sampleRate;
            av_channel_layout_copy(&frame_->ch_layout, &encoder_->ch_layout);
            int ret = av_frame_get_buffer(frame_, 0);
            if (ret < 0)
                fail("can't allocate an audio frame", ret);
            if (av_audio_fifo_read(fifo_, reinterpret_cast<void **>(frame_->data), frames) < frames)
                throw detail::Failure("the sample queue ran dry");
            // Timestamps count samples, matching the encoder's time base of 1/16000 s: 0, 1024,
            // 2048 and so on.
            frame_->pts = nextPts_;
            nextPts_ += frames;
            encode(frame_);
        }
    }

    // One frame may yield no packet or several, so packets are taken until the encoder asks for
    // more input or reports its end. A null frame starts the final drain, after which no more
    // frames can be sent.
    void encode(AVFrame *frame)
    {
        int ret = avcodec_send_frame(encoder_, frame);
        if (ret < 0)
            fail("can't encode the audio", ret);
        for (;;) {
            ret = avcodec_receive_packet(encoder_, packet_);
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                return;
            if (ret < 0)
                fail("can't encode the audio", ret);
            av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            // Takes over the packet's data and leaves the packet blank, ready for the next round
            // of the loop.
            ret = av_interleaved_write_frame(output_, packet_);
            if (ret < 0)
                fail("can't write the archive", ret);
        }
    }

    AVFormatContext *output_ = nullptr;
    AVCodecContext *encoder_ = nullptr;
    // Belongs to output_ and is freed with it.
    AVStream *stream_ = nullptr;
    SwrContext *resampler_ = nullptr;
    AVAudioFifo *fifo_ = nullptr;
    AVFrame *frame_ = nullptr;
    AVPacket *packet_ = nullptr;
    std::vector<float> converted_;
    int64_t nextPts_ = 0;
};

} // namespace

SF_INFO recordingSettings()
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
    return info;
}

// The refusal check comes before sf_open(), which would already truncate an existing file. With no
// handle to ask, the reason for a failed open comes from sf_strerror(nullptr).
SNDFILE *createTrackFile(const QString &path, QString *error)
{
    SF_INFO info = recordingSettings();
    if (const auto refused = LibraryWrites::refusal(path, LibraryWrites::Way::InPlace)) {
        if (error)
            *error = *refused;
        return nullptr;
    }
    SNDFILE *file = sf_open(nativePath(path).constData(), SFM_WRITE, &info); // writes: a new track of this recording
    if (!file) {
        if (error)
            *error = QString::fromUtf8(sf_strerror(nullptr));
        return nullptr;
    }
    // Without this the data size in the header stays 0 until sf_close, and a
    // track interrupted by a crash would read back as empty.
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    return file;
}

// The .m4a goes first: pack() gives an archive that name only once encoding has finished, and the
// .caf may still lie beside it if its removal failed.
std::optional<QString> playableURL(const QString &folder, const QString &track)
{
    for (const char *ext : {"m4a", "caf"}) {
        const QString path = folder + QLatin1Char('/') + track + QLatin1Char('.') + QLatin1String(ext);
        if (QFileInfo::exists(path))
            return path;
    }
    return std::nullopt;
}

void packAll(const QString &folder)
{
    // The names are listed once, before packing adds or removes files. QDir::System brings in
    // FIFOs and the like too, so they end in a logged failure instead of being passed over
    // silently.
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        if (name.size() > 4 && name.endsWith(QLatin1String(".caf")))
            detail::pack(folder + QLatin1Char('/') + name);
    }
}

namespace detail {

// Removes the .caf only after the archive has its final name, so an interruption before that
// leaves the track for another attempt. The path must end in a four-character suffix: "x/me.caf"
// gives the base "x/me".
void pack(const QString &cafPath)
{
    const QString base = cafPath.chopped(4);
    const QString finalPath = base + QStringLiteral(".m4a");
    const QString partialPath = base + QStringLiteral(".partial.m4a");
    QFile::remove(partialPath);
    try {
        const qint64 frames = copy(cafPath, partialPath);
        // A track without frames makes no archive, but its .caf is still removed below.
        if (frames > 0) {
            QFile::remove(finalPath);
            QString why;
            if (!TextUtils::moveFile(partialPath, finalPath, &why))
                throw Failure("can't move the archive into place: " + why.toStdString());
        } else {
            QFile::remove(partialPath);
        }
        QFile caf(cafPath);
        // The archive is already in place when this throws, so both files remain and the next
        // packAll() encodes the track again.
        if (!caf.remove())
            throw Failure("can't remove the track file: " + caf.errorString().toStdString());
        const QFileInfo info(cafPath);
        AppLog::write(QStringLiteral("INFO"), kTag,
                      QStringLiteral("packed %1/%2 seconds=%3")
                          .arg(info.dir().dirName(), QFileInfo(finalPath).fileName())
                          .arg(frames / sampleRate));
    } catch (const std::exception &error) {
        QFile::remove(partialPath);
        // Library messages often end in a full stop of their own.
        QString description = QString::fromUtf8(error.what()).trimmed();
        while (description.endsWith(QLatin1Char('.')))
            description.chop(1);
        // A track taken away meanwhile (its capture removed) is not kept.
        if (!QFileInfo::exists(cafPath)) {
            AppLog::write(QStringLiteral("INFO"), kTag,
                          QStringLiteral("not packed ") + cafPath + QStringLiteral(": the track was removed"));
            return;
        }
        AppLog::write(QStringLiteral("ERROR"), kTag,
                      QStringLiteral("pack failed for ") + cafPath + QStringLiteral(": ") + description
                          + QStringLiteral(". The .caf is kept."));
    }
}

// The count returned is in frames of the source, before any resampling.
qint64 copy(const QString &source, const QString &destination)
{
    SF_INFO info{};
    // A leftover track may be anything another program left in the folder:
    // opened by the bounded reader (a FIFO or device is refused, never waited
    // on), and libsndfile reads the descriptor it was given.
    TextUtils::ReadFailure why = TextUtils::ReadFailure::None;
    const int fd = TextUtils::openForReading(source, TextUtils::kMediaReadCap, &why);
    if (fd < 0)
        throw Failure(why == TextUtils::ReadFailure::NotRegular ? "not a regular file" : "can't open the track");
    // SF_TRUE hands the descriptor over to libsndfile, so sf_close() closes it as well.
    SndFilePtr input(sf_open_fd(fd, SFM_READ, &info, SF_TRUE)); // reads: a descriptor from openForReading
    if (!input)
        throw Failure(std::string("can't read the track: ") + sf_strerror(nullptr));
    // Returns before the writer exists, which is what keeps an empty source from creating a file.
    if (info.frames < 1)
        return 0;

    ArchiveWriter writer;
    writer.open(destination, info.samplerate, info.channels);
    std::vector<float> buffer(size_t(kBufferFrames) * size_t(info.channels));
    qint64 total = 0;
    for (;;) {
        // A read error can look like the end of the track, so the error is checked before the
        // count; otherwise a cut-off archive would pass as complete.
        const sf_count_t got = sf_readf_float(input.get(), buffer.data(), kBufferFrames);
        if (sf_error(input.get()) != SF_ERR_NO_ERROR)
            throw Failure(std::string("can't read the track: ") + sf_strerror(input.get()));
        if (got <= 0)
            break;
        writer.write(buffer.data(), int(got));
        total += got;
    }
    // Must be called explicitly: the destructor would close the file without a trailer and report
    // nothing.
    writer.finish();
    return total;
}

} // namespace detail

} // namespace AudioArchive
