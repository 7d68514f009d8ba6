/*
 * Checks on real files that AudioArchive packs .caf tracks into .m4a archives, picks which of the
 * two to play, and creates tracks that outlive a crash. The packing cases put tracks into a
 * capture folder under a TempHome, call packAll(), then compare what is left: the folder's
 * listing, the log lines and, where sound matters, the archive as decoded by probe(). They look at
 * the folder right after packAll(), so they count on the packing being finished when it returns.
 * The playback and crash cases need no log and work in a plain temporary folder.
 */
#include "recording/audio_archive.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using TestSupport::TempHome;

namespace {

// A 440 Hz tone at half scale, written as a real track file.
bool writeTrack(const QString &path, int frames)
{
    // The format comes from createTrackFile() itself, so these tracks match what the recorder code
    // would produce. The 16000.0 in the tone below has to agree with the sample rate it sets.
    SNDFILE *file = AudioArchive::createTrackFile(path);
    if (!file)
        return false;
    // With 0 frames the vector is empty, the write returns 0 and the function still succeeds,
    // leaving a valid track without audio. The "no frames" row depends on that.
    std::vector<short> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[size_t(i)] = short(16384 * std::sin(2 * M_PI * 440 * i / 16000.0));
    const bool ok = sf_writef_short(file, samples.data(), frames) == frames;
    // The close comes first in the condition so that it runs even after a short write; with the
    // operands swapped, a failed write would leave the file open.
    return sf_close(file) == 0 && ok;
}

// What probe() learned about an archive. The defaults stay in place when the file cannot be opened
// or does not hold exactly one stream, so a test should check opened before it trusts the numbers.
struct Probe
{
    bool opened = false;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int sampleRate = 0;
    int channels = 0;
    double seconds = 0;
    double rms = 0;  // of the decoded audio
};

// Reads an archive back the way a player would: container, stream and the
// decoded samples.
Probe probe(const QString &path)
{
    Probe result;
    AVFormatContext *format = nullptr;
    // On failure avformat_open_input() leaves nothing to close, so returning here skips
    // avformat_close_input().
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return result;
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams == 1) {
        const AVStream *stream = format->streams[0];
        result.opened = true;
        result.codec = stream->codecpar->codec_id;
        result.sampleRate = stream->codecpar->sample_rate;
        result.channels = stream->codecpar->ch_layout.nb_channels;
        // FFmpeg gives the container's duration in units of 1/AV_TIME_BASE second: 3250000 /
        // 1000000 is 3.25 s.
        result.seconds = double(format->duration) / AV_TIME_BASE;

        const AVCodec *codec = avcodec_find_decoder(result.codec);
        AVCodecContext *decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, stream->codecpar);
        AVPacket *packet = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        double sum = 0;
        qint64 count = 0;
        if (avcodec_open2(decoder, codec, nullptr) == 0) {
            // Takes out the frames the decoder has ready and stops when it wants more input or is
            // at its end. One packet may yield no frame or several, hence the loop.
            auto drain = [&] {
                while (avcodec_receive_frame(decoder, frame) == 0) {
                    // FFmpeg's own AAC decoder delivers planar float, so data[0] is the first
                    // channel's samples, which in a mono archive is the whole signal. A decoder
                    // with another sample format would need a conversion before this sum.
                    const auto *samples = reinterpret_cast<const float *>(frame->data[0]);
                    for (int i = 0; i < frame->nb_samples; ++i)
                        sum += double(samples[i]) * samples[i];
                    count += frame->nb_samples;
                }
            };
            while (av_read_frame(format, packet) >= 0) {
                avcodec_send_packet(decoder, packet);
                av_packet_unref(packet);
                drain();
            }
            // A null packet tells the decoder that the input is over, and the second drain()
            // collects the frames it held back. Without it the end of the audio would be missing
            // from the RMS.
            avcodec_send_packet(decoder, nullptr);
            drain();
        }
        // If nothing was decoded, count is 0 and the RMS is reported as 0 instead of dividing by
        // zero, which the range check in the first test then rejects.
        result.rms = count ? std::sqrt(sum / double(count)) : 0;
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
    }
    avformat_close_input(&format);
    return result;
}

// The "[audio]" lines of the log, from the level on.
QStringList audioLines(const TempHome &home)
{
    QStringList lines;
    for (const QString &line : home.logLines()) {
        // From the space before "[audio]" the search goes back to the previous space, so "<time>
        // INFO [audio] packed" becomes "INFO [audio] packed". With no earlier space, lastIndexOf()
        // gives -1 and the whole line is kept. A match at 0 is left out, since at - 1 would then
        // make Qt search from the line's end.
        const int at = line.indexOf(QLatin1String(" [audio] "));
        if (at > 0)
            lines << line.mid(line.lastIndexOf(QLatin1Char(' '), at - 1) + 1);
    }
    return lines;
}

// Lists folders and hidden files too, so a leftover of either kind fails the comparison. The order
// is by name with capitals before small letters, which is why "OLD.CAF" comes first in the
// expected lists.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class AudioArchiveTest : public QObject
{
    Q_OBJECT
private:
    // The folder's last part is repeated in the expected "packed" log lines, so a new name here
    // has to be changed there as well.
    QString captureFolder(const TempHome &home)
    {
        const QString folder = home.root() + "/captures/2025-03-04-0915-meeting";
        QDir().mkpath(folder);
        return folder;
    }

private slots:
    void packsTrackIntoPlayableArchive()
    {
        TempHome home;
        const QString folder = captureFolder(home);
        // 52000 frames at 16 kHz are 3.25 s. The fraction shows that the log gives whole seconds,
        // rounded down to 3, while the archive keeps the full length.
        QVERIFY(writeTrack(folder + "/me.caf", 3 * 16000 + 4000));

        AudioArchive::packAll(folder);

        QCOMPARE(filesIn(folder), QStringList{"me.m4a"});
        const Probe p = probe(folder + "/me.m4a");
        QVERIFY(p.opened);
        QCOMPARE(p.codec, AV_CODEC_ID_AAC);
        QCOMPARE(p.sampleRate, 16000);
        QCOMPARE(p.channels, 1);
        // AAC works in blocks of 1024 samples, 64 ms at 16 kHz, so the length is compared with
        // some slack.
        QVERIFY2(std::abs(p.seconds - 3.25) < 0.1, qPrintable(QString::number(p.seconds)));
        // A half-scale sine has an RMS of about 0.35; silence or scrambled
        // channels would not.
        QVERIFY2(p.rms > 0.25 && p.rms < 0.45, qPrintable(QString::number(p.rms)));
        QCOMPARE(audioLines(home), QStringList{"INFO [audio] packed 2025-03-04-0915-meeting/me.m4a seconds=3"});
    }

    void packsBothTracksAndNothingElse()
    {
        TempHome home;
        const QString folder = captureFolder(home);
        QVERIFY(writeTrack(folder + "/me.caf", 16000));
        QVERIFY(writeTrack(folder + "/them.caf", 32000));
        // A file outside the two packed tracks: it must stay as it is and add no log line, even
        // though it holds real audio.
        QVERIFY(writeTrack(folder + "/OLD.CAF", 16000));
        QVERIFY(TestSupport::writeFile(folder + "/notes.md", "# Notes\n"));

        AudioArchive::packAll(folder);

        QCOMPARE(filesIn(folder), (QStringList{"OLD.CAF", "me.m4a", "notes.md", "them.m4a"}));
        QCOMPARE(audioLines(home), (QStringList{"INFO [audio] packed 2025-03-04-0915-meeting/me.m4a seconds=1",
                                                "INFO [audio] packed 2025-03-04-0915-meeting/them.m4a seconds=2"}));
        QCOMPARE(probe(folder + "/them.m4a").channels, 1);
    }

    void secondsAndEmptyTracks_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<bool>("archived");
        // A track without audio is removed without leaving an archive, yet it is logged as packed
        // with seconds=0.
        QTest::newRow("no frames") << 0 << "0" << false;
        QTest::newRow("one frame") << 1 << "0" << true;
        // 15999 / 16000 is just under 1 and is logged as 0; one frame more gives 1. The two rows
        // pin down the rounding.
        QTest::newRow("one frame short of a second") << 15999 << "0" << true;
        QTest::newRow("exactly one second") << 16000 << "1" << true;
    }
    void secondsAndEmptyTracks()
    {
        QFETCH(int, frames);
        QFETCH(QString, seconds);
        QFETCH(bool, archived);
        TempHome home;
        const QString folder = captureFolder(home);
        QVERIFY(writeTrack(folder + "/me.caf", frames));

        AudioArchive::packAll(folder);

        QCOMPARE(filesIn(folder), archived ? QStringList{"me.m4a"} : QStringList{});
        QCOMPARE(audioLines(home),
                 QStringList{"INFO [audio] packed 2025-03-04-0915-meeting/me.m4a seconds=" + seconds});
        if (archived)
            QVERIFY(probe(folder + "/me.m4a").opened);
    }

    void replacesLeftoversOfEarlierRuns()
    {
        TempHome home;
        const QString folder = captureFolder(home);
        QVERIFY(writeTrack(folder + "/me.caf", 2 * 16000));
        // Both leftovers are plain text, so neither could pass as the result: the archive probed
        // below opens and lasts 2 s only if it was written anew.
        QVERIFY(TestSupport::writeFile(folder + "/me.partial.m4a", "half written"));
        QVERIFY(TestSupport::writeFile(folder + "/me.m4a", "an older archive"));

        AudioArchive::packAll(folder);

        QCOMPARE(filesIn(folder), QStringList{"me.m4a"});
        const Probe p = probe(folder + "/me.m4a");
        QVERIFY(p.opened);
        QVERIFY(std::abs(p.seconds - 2.0) < 0.1);
    }

    // Every failure keeps the track untouched for the next attempt and leaves
    // no partial archive behind.
    void failedPackKeepsTrack_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("unreadable track") << "garbage" << QStringList{"me.caf"};
        // The folder called me.m4a shows up in the listing next to the track, so it is part of the
        // expected result.
        QTest::newRow("archive name taken by a folder") << "blocked" << QStringList{"me.caf", "me.m4a"};
        QTest::newRow("disk refuses the archive's end") << "full" << QStringList{"me.caf"};
    }
    void failedPackKeepsTrack()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, after);
        TempHome home;
        const QString folder = captureFolder(home);
        const QString caf = folder + "/me.caf";
        if (setup == "garbage") {
            QVERIFY(TestSupport::writeFile(caf, "this is not audio at all"));
            // A leftover partial file has to disappear even when the track cannot be read, as the
            // expected listing holds only me.caf.
            QVERIFY(TestSupport::writeFile(folder + "/me.partial.m4a", "left over"));
        } else {
            QVERIFY(writeTrack(caf, 3 * 16000));
        }
        // The subfolder keeps me.m4a from being empty, so the finished archive cannot simply be
        // renamed over it.
        if (setup == "blocked")
            QVERIFY(QDir().mkpath(folder + "/me.m4a/inside"));
        const QByteArray before = TestSupport::readAll(caf);

        if (setup == "full") {
            // Files may not grow past 4 KiB: the encoded audio stays in the
            // writer's buffer until the archive is finalised, so the failure
            // surfaces at the very end.
            struct rlimit old;
            getrlimit(RLIMIT_FSIZE, &old);
            // Only the soft limit is lowered. An unprivileged process cannot raise its hard limit
            // again, so lowering that would last for the rest of the test run.
            struct rlimit small = old;
            small.rlim_cur = 4096;
            // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is
            // ignored, the write fails with an error that the packing can report.
            const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
            AudioArchive::packAll(folder);
            // Put back before the checks, because the limit holds for every file this process
            // writes, the log included.
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldHandler);
        } else {
            AudioArchive::packAll(folder);
        }

        QCOMPARE(filesIn(folder), after);
        QCOMPARE(TestSupport::readAll(caf), before);
        const QStringList lines = audioLines(home);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("ERROR [audio] pack failed for " + caf + ": "), qPrintable(lines[0]));
        QVERIFY(lines[0].endsWith(". The .caf is kept."));
        // A reason that already ends in a full stop must not get a second one when the closing
        // sentence is added.
        QVERIFY(!lines[0].contains(".. The"));
    }

    void playableFile_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("expected");
        QTest::newRow("archive wins") << QStringList{"me.caf", "me.m4a"} << "me.m4a";
        QTest::newRow("track only") << QStringList{"me.caf"} << "me.caf";
        // The lookup below asks for "me", so an archive of the other track must not be offered in
        // its place.
        QTest::newRow("other track only") << QStringList{"them.m4a"} << "";
        QTest::newRow("neither") << QStringList{} << "";
    }
    void playableFile()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        for (const QString &name : files)
            QVERIFY(TestSupport::writeFile(dir.path() + "/" + name, "x"));
        const auto url = AudioArchive::playableURL(dir.path(), "me");
        QCOMPARE(url.value_or(QString()), expected.isEmpty() ? QString() : dir.path() + "/" + expected);
    }

    // A track cut off by a crash (never closed) still reads back whole, in
    // 16 kHz mono little-endian 16-bit PCM.
    void trackFileSurvivesCrash()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/me.caf";
        // The track is written in a child process so that it can end for real with the file still
        // open, while the test lives on to read what reached the disk.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            SNDFILE *file = AudioArchive::createTrackFile(path);
            std::vector<short> samples(8000, 0x0102);
            const bool ok = file && sf_writef_short(file, samples.data(), 8000) == 8000;
            // _exit() also skips destructors and exit handlers. A normal exit could run clean-up
            // inherited from the parent and might flush or close what a crash would leave alone.
            _exit(ok ? 0 : 1);  // no sf_close
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        // libsndfile wants the format field to be zero when it opens such a file for reading, so
        // the struct is cleared first.
        SF_INFO info{};
        SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        QVERIFY(file);
        sf_close(file);
        QCOMPARE(info.frames, sf_count_t(8000));
        QCOMPARE(info.samplerate, 16000);
        QCOMPARE(info.channels, 1);
        // The mask leaves out the byte order bits; the byte comparison below covers that part.
        QCOMPARE(info.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), SF_FORMAT_CAF | SF_FORMAT_PCM_16);
        const QByteArray bytes = TestSupport::readAll(path);
        // The sample 0x0102 is stored low byte first as 02 01, so two of them end the file as 02
        // 01 02 01. Big-endian data, or anything written after the audio, would fail here.
        QVERIFY(bytes.endsWith(QByteArray("\x02\x01\x02\x01", 4)));

        QString error;
        // The parent folder does not exist, so no file can be created: the result is null and the
        // reason lands in the error string.
        QVERIFY(!AudioArchive::createTrackFile(dir.path() + "/missing/me.caf", &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(AudioArchiveTest)
#include "test_audio_archive.moc"
