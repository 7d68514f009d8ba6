#include "library/media_file.h"
#include "library/text_utils.h"

#include "library/app_log.h"
#include "library/library_writes.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <atomic>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QDeadlineTimer>
#include <QMutex>
#include <QSet>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

namespace TextUtils {

QString slugified(const QString &text)
{
    const QString lower = text.toLower();
    QString replaced;
    replaced.reserve(lower.size());
    for (const char32_t cp : lower.toUcs4()) {
        const bool alnum = QChar::isLetterOrNumber(cp) || QChar::isMark(cp);
        if (alnum)
            replaced += QString::fromUcs4(&cp, 1);
        else
            replaced += QLatin1Char('-');
    }
    QString slug = replaced.split(QLatin1Char('-'), Qt::SkipEmptyParts).join(QLatin1Char('-'));
    // A file name holds at most 255 bytes, and the slug still gets ".md", a
    // "-2" and the temporary suffix of an atomic save: cut it whole code point
    // by whole code point.
    if (slug.toUtf8().size() <= kMaxSlugBytes)
        return slug;
    QString cut;
    qsizetype bytes = 0;
    for (const char32_t cp : slug.toUcs4()) {
        const qsizetype size = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (bytes + size > kMaxSlugBytes)
            break;
        cut += QString::fromUcs4(&cp, 1);
        bytes += size;
    }
    while (cut.endsWith(QLatin1Char('-')))
        cut.chop(1);
    return cut;
}

QString folderStamp(const QDateTime &date)
{
    return QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyy-MM-dd-HHmm"));
}

QString dayStamp(const QDate &day)
{
    return QLocale::c().toString(day, QStringLiteral("yyyy-MM-dd"));
}

QDate parseDay(const QString &text)
{
    if (text.size() != 10)
        return {};
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    // QSaveFile writes a link's target: a link out of the library, or a
    // FIFO or folder at the path, is refused before it is opened.
    if (const auto refused = LibraryWrites::refusal(path)) {
        if (error)
            *error = *refused;
        return false;
    }
    QSaveFile file(path); // writes: every write of the app
    const auto fail = [&] {
        if (error)
            *error = file.errorString();
        return false;
    };
    // Unbuffered: the bytes are all here, and a write buffer would only cost
    // a large allocation on the main thread.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail();
    if (file.write(bytes) != bytes.size()) {
        // The reason (a full disk, say) before cancelling replaces it with
        // "Writing canceled by application".
        fail();
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return fail();
    return true;
}

namespace {

QString failureText(ReadFailure failure, qint64 cap)
{
    switch (failure) {
    case ReadFailure::NotRegular:
        return QStringLiteral("not a regular file");
    case ReadFailure::TooLarge:
        return QStringLiteral("larger than %1 bytes").arg(cap);
    case ReadFailure::Unreadable:
        return QStringLiteral("cannot be read");
    case ReadFailure::TooSlow:
        return QStringLiteral("not read within %1 seconds").arg(kReadTimeLimitMs / 1000);
    case ReadFailure::NotUtf8:
        return QStringLiteral("not UTF-8");
    case ReadFailure::None:
    case ReadFailure::Missing:
        break;
    }
    return QString();
}

// One line per file and reason for as long as the app runs: a library rescan
// every few seconds must not fill the log with the same skip.
void logSkipOnce(const QString &path, ReadFailure failure, qint64 cap)
{
    if (failure == ReadFailure::None || failure == ReadFailure::Missing || failure == ReadFailure::NotUtf8)
        return;
    static QMutex mutex;
    static QSet<QString> logged;
    const QString key = QString::number(int(failure)) + QLatin1Char(':') + path;
    {
        QMutexLocker lock(&mutex);
        if (logged.contains(key))
            return;
        logged.insert(key);
    }
    AppLog::write(QStringLiteral("ERROR"), QStringLiteral("files"),
                  QStringLiteral("skipped %1: %2").arg(AppLog::name(path), failureText(failure, cap)));
}

// The first byte that is not UTF-8, told once per file for as long as the
// app runs: the caller decides what the file is then (kept aside, read as
// Latin-1, left out), the log says where the text broke.
void logUndecodableOnce(const QString &path, const QByteArray &bytes)
{
    static QMutex mutex;
    static QSet<QString> logged;
    {
        QMutexLocker lock(&mutex);
        if (logged.contains(path))
            return;
        logged.insert(path);
    }
    // The first byte where decoding byte by byte fails: one UTF-8 sequence
    // at a time, each checked as a whole.
    qsizetype at = 0;
    QStringDecoder one(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    while (at < bytes.size()) {
        const uchar lead = uchar(bytes.at(at));
        if (lead < 0x80) {
            ++at;
            continue;
        }
        const qsizetype length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || at + length > bytes.size())
            break;
        one.resetState();
        (void)one.decode(QByteArrayView(bytes).sliced(at, length));
        if (one.hasError())
            break;
        at += length;
    }
    AppLog::write(QStringLiteral("WARN"), QStringLiteral("files"),
                  QStringLiteral("%1 is not UTF-8: undecodable byte at offset %2").arg(AppLog::name(path)).arg(at));
}

// Files built into the app (":/…") are Qt resources, not on the disk.
std::optional<QByteArray> readResource(const QString &path, qint64 cap, ReadFailure &failure)
{
    QFile file(path); // reads: a resource built into the app, not a file on the disk
    if (!file.open(QIODevice::ReadOnly)) {
        failure = ReadFailure::Missing;
        return std::nullopt;
    }
    if (file.size() > cap) {
        failure = ReadFailure::TooLarge;
        return std::nullopt;
    }
    failure = ReadFailure::None;
    return file.readAll();
}

// Opens the final name without following a link; a link is followed by hand,
// once, and its target must not be a link again. O_NONBLOCK: opening a FIFO
// for reading must never wait for a writer.
int openOnce(const QByteArray &native, ReadFailure &failure)
{
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
    int fd = ::open(native.constData(), flags); // reads: the bounded reader itself
    if (fd < 0 && errno == ELOOP) {
        QByteArray target(4096, '\0');
        const ssize_t length = ::readlink(native.constData(), target.data(), size_t(target.size()));
        if (length <= 0 || length >= target.size()) {
            failure = ReadFailure::Unreadable;
            return -1;
        }
        target.truncate(length);
        if (!target.startsWith('/')) {
            const qsizetype slash = native.lastIndexOf('/');
            target.prepend(slash < 0 ? QByteArray() : native.left(slash + 1));
        }
        fd = ::open(target.constData(), flags); // reads: the bounded reader itself
        if (fd < 0 && errno == ELOOP) {
            failure = ReadFailure::NotRegular; // a link to a link
            return -1;
        }
    }
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            failure = ReadFailure::Missing;
        else if (errno == ENXIO) // a socket
            failure = ReadFailure::NotRegular;
        else
            failure = ReadFailure::Unreadable;
    }
    return fd;
}

int openBounded(const QString &path, qint64 cap, ReadFailure &failure, struct stat &info)
{
    const int fd = openOnce(QFile::encodeName(path), failure);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        failure = ReadFailure::Unreadable;
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        failure = ReadFailure::NotRegular;
        return -1;
    }
    if (info.st_size > cap) {
        ::close(fd);
        failure = ReadFailure::TooLarge;
        return -1;
    }
    // A regular file never blocks; clear the flag all the same.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    failure = ReadFailure::None;
    return fd;
}

std::optional<QByteArray> readBounded(const QString &path, qint64 cap, ReadFailure &failure)
{
    if (path.startsWith(QLatin1Char(':')))
        return readResource(path, cap, failure);
    struct stat info {};
    const int fd = openBounded(path, cap, failure, info);
    if (fd < 0)
        return std::nullopt;
    const QDeadlineTimer deadline(kReadTimeLimitMs);
    QByteArray bytes;
    // Files such as those in /proc report a size of 0: read until the end,
    // one byte past the cap at most to see a file that grew past it.
    bytes.resize(qsizetype(std::min<qint64>(std::max<qint64>(info.st_size, 4096), cap) + 1));
    qsizetype used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used > cap)
                break;
            bytes.resize(qsizetype(std::min<qint64>(qint64(bytes.size()) * 2, cap + 1)));
        }
        // In pieces, so that a file served slowly (a network or user-space
        // file system) is given up at the time bound.
        const size_t piece = size_t(std::min<qsizetype>(bytes.size() - used, 1 << 20));
        const ssize_t got = ::read(fd, bytes.data() + used, piece);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            failure = ReadFailure::Unreadable;
            return std::nullopt;
        }
        if (got == 0)
            break;
        used += got;
        if (deadline.hasExpired()) {
            ::close(fd);
            failure = ReadFailure::TooSlow;
            return std::nullopt;
        }
    }
    ::close(fd);
    if (used > cap) {
        failure = ReadFailure::TooLarge;
        return std::nullopt;
    }
    bytes.truncate(used);
    failure = ReadFailure::None;
    return bytes;
}

QMutex observerMutex;
std::atomic_bool observed = false;
std::function<void(const QString &)> readObserver;

void notifyObserver(const QString &path)
{
    if (!observed.load(std::memory_order_relaxed))
        return;
    std::function<void(const QString &)> observer;
    {
        QMutexLocker lock(&observerMutex);
        observer = readObserver;
    }
    if (observer)
        observer(path);
}

} // namespace

void setReadObserver(std::function<void(const QString &path)> observer)
{
    QMutexLocker lock(&observerMutex);
    observed = bool(observer);
    readObserver = std::move(observer);
}

std::optional<QByteArray> readFile(const QString &path, qint64 cap, ReadFailure *failure)
{
    notifyObserver(path);
    ReadFailure why = ReadFailure::None;
    auto bytes = readBounded(path, cap, why);
    logSkipOnce(path, why, cap);
    if (failure)
        *failure = why;
    return bytes;
}

int openForReading(const QString &path, qint64 cap, ReadFailure *failure)
{
    notifyObserver(path);
    ReadFailure why = ReadFailure::None;
    struct stat info {};
    const int fd = openBounded(path, cap, why, info);
    logSkipOnce(path, why, cap);
    if (failure)
        *failure = why;
    return fd;
}

bool moveFile(const QString &from, const QString &to, QString *error, qint64 cap)
{
    // The new place is written like any other: never through a link out of
    // the library, nor onto a FIFO or a folder.
    if (const auto refused = LibraryWrites::refusal(to)) {
        if (error)
            *error = *refused;
        return false;
    }
    const QByteArray source = QFile::encodeName(from);
    if (::rename(source.constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (errno != EXDEV) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ReadFailure why = ReadFailure::None;
    const int fd = openForReading(from, cap, &why);
    if (fd < 0) {
        if (error)
            *error = why == ReadFailure::NotRegular ? QStringLiteral("not a regular file") : QStringLiteral("cannot be read");
        return false;
    }
    QFile in; // reads: a descriptor from openForReading
    in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    QSaveFile out(to); // writes: the new place of the file
    bool ok = out.open(QIODevice::WriteOnly);
    QByteArray piece;
    while (ok && !(piece = in.read(1 << 20)).isEmpty())
        ok = out.write(piece) == piece.size();
    ok = ok && in.error() == QFileDevice::NoError && out.commit();
    if (!ok) {
        if (error)
            *error = out.errorString();
        out.cancelWriting();
        return false;
    }
    if (::unlink(source.constData()) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(to);
        return false;
    }
    return true;
}

bool isRegularFile(const QString &path, qint64 cap)
{
    if (path.startsWith(QLatin1Char(':')))
        return QFile::exists(path);
    ReadFailure why = ReadFailure::None;
    struct stat info {};
    const int fd = openBounded(path, cap, why, info);
    if (fd >= 0)
        ::close(fd);
    logSkipOnce(path, why, cap);
    return why == ReadFailure::None;
}

std::optional<QString> readUtf8(const QString &path, qint64 cap, ReadFailure *failure)
{
    const auto bytes = readFile(path, cap, failure);
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError()) {
        if (failure)
            *failure = ReadFailure::NotUtf8;
        logUndecodableOnce(path, *bytes);
        return std::nullopt;
    }
    return text;
}

bool removeFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.exists() || file.remove())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

bool moveToTrash(const QString &path, QString *error)
{
    // The home trash lives in the data folder, which a fresh account may not
    // have yet. Make it here: Qt only makes the last level itself, and when
    // that fails it moves the entry into the working directory instead.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString trash = data + QStringLiteral("/Trash");
    if (data.isEmpty() || !LibraryWrites::makeFolder(trash) || !QFileInfo(trash).isDir()) {
        if (error)
            *error = QStringLiteral("no trash folder could be made in ") + data;
        return false;
    }
    QFile file(path);
    if (!file.moveToTrash()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool codePointLess(const QString &a, const QString &b)
{
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

QString localDay(const QDateTime &date, bool abbreviated, const QLocale &locale)
{
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    if (abbreviated) {
        // The long form without the weekday and with the short month name.
        static const QRegularExpression weekday(QStringLiteral("d{4}[^dMyY']*"));
        dateFormat.remove(weekday);
        dateFormat.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    }
    return locale.toString(date.toLocalTime().date(), dateFormat.trimmed());
}

QString localMonthDay(const QDate &day, QLocale::FormatType weekday, QLocale::FormatType month,
                      const QLocale &locale)
{
    // The locale's long date without the year and its separators.
    static const QRegularExpression year(QStringLiteral("[,\\s]*y+[^\\sdM]*"));
    static const QRegularExpression weekdays(QStringLiteral("d{3,4}"));
    static const QRegularExpression months(QStringLiteral("M{3,4}"));
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(year);
    format.replace(weekdays, weekday == QLocale::LongFormat ? QStringLiteral("dddd") : QStringLiteral("ddd"));
    format.replace(months, month == QLocale::LongFormat ? QStringLiteral("MMMM") : QStringLiteral("MMM"));
    return locale.toString(day, format.trimmed());
}

QString shortTime(const QTime &time, const QLocale &locale)
{
    // The seconds field with the separator before it.
    static const QRegularExpression seconds(QStringLiteral("[^hHmaAp\\s]?s+"));
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(seconds);
    return locale.toString(time, format.trimmed());
}

QString localDateTime(const QDateTime &date, bool abbreviated, const QLocale &locale)
{
    const QString time = locale.toString(date.toLocalTime().time(), QLocale::ShortFormat);
    const QString joiner = locale.language() == QLocale::English ? QStringLiteral(" at ") : QStringLiteral(" ");
    return localDay(date, abbreviated, locale) + joiner + time;
}

QString trimWhere(const QString &text, const std::function<bool(QChar)> &drop)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && drop(text.at(start)))
        ++start;
    while (end > start && drop(text.at(end - 1)))
        --end;
    if (start == 0 && end == text.size())
        return text;
    return text.mid(start, end - start);
}

QString trimSet(const QString &text, const QString &chars)
{
    return trimWhere(text, [&chars](QChar c) { return chars.contains(c); });
}

QString trimSpacesAndTabs(const QString &text)
{
    return trimSet(text, QStringLiteral(" \t"));
}

bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimBlanks(const QString &text)
{
    return trimWhere(text, isBlank);
}

qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString leftGraphemes(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype taken = 0; taken < count; ++taken) {
        if (finder.toNextBoundary() <= 0)
            return text;
    }
    return text.left(finder.position());
}

QString homeShortened(const QString &path)
{
    const QString home = QDir::homePath();
    if (!home.isEmpty() && home != QStringLiteral("/") && (path == home || path.startsWith(home + QLatin1Char('/'))))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

} // namespace TextUtils
