/*
 * Writes one recorded track to disk through libsndfile. create() fixes the format, asks whether
 * the path may be written and returns an object that owns the open handle; write() appends and
 * counts, and close() gives the handle up. A null handle means closed, so a later write fails and
 * a second close succeeds. The destructor closes too but has nowhere to report a failure, so an
 * owner that cares calls close() first.
 */
#include "recording/track_file.h"

#include "library/library_writes.h"

#include <QFile>

#include <sndfile.h>

std::unique_ptr<TrackFile> TrackFile::create(const QString &path, QString *error)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
    if (const auto refused = LibraryWrites::refusal(path, LibraryWrites::Way::InPlace)) {
        if (error)
            *error = *refused;
        return nullptr;
    }
    // A file there goes first, so that a handle still open on it (a track
    // of an earlier listen, closing) writes into the old file, not this one.
    QFile::remove(path);
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info); // writes: a track the app records
    if (!file) {
        // There is no handle to ask after a failed open; a null one makes libsndfile tell the
        // error of that open.
        if (error)
            *error = QString::fromUtf8(sf_strerror(nullptr));
        return nullptr;
    }
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    return std::unique_ptr<TrackFile>(new TrackFile(file));
}

TrackFile::~TrackFile()
{
    close();
}

bool TrackFile::write(const float *samples, qint64 frames, QString *error)
{
    if (!file_) {
        if (error)
            *error = QStringLiteral("file is closed");
        return false;
    }
    const sf_count_t written = sf_writef_float(file_, samples, frames);
    // A short write still counts the frames that went in, though the call reports failure.
    if (written > 0)
        frames_ += written;
    if (written != frames) {
        if (error)
            *error = QString::fromUtf8(sf_strerror(file_));
        return false;
    }
    return true;
}

bool TrackFile::close(QString *error)
{
    if (!file_)
        return true;
    sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    QString failure;
    // The error has to be read before sf_close(), which frees the handle it is stored in.
    if (sf_error(file_) != SF_ERR_NO_ERROR)
        failure = QString::fromUtf8(sf_strerror(file_));
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (failure.isEmpty() && closed != SF_ERR_NO_ERROR)
        failure = QString::fromUtf8(sf_error_number(closed));
    if (failure.isEmpty())
        return true;
    if (error)
        *error = failure;
    return false;
}
