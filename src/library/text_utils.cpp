#include "library/media_file.h"
#include "library/text_utils.h"

#include "library/app_log.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <atomic>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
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
    QSaveFile file(path);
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

// Files built into the app (":/…") are Qt resources, not on the disk.
std::optional<QByteArray> readResource(const QString &path, qint64 cap, ReadFailure &failure)
{
    QFile file(path);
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

std::optional<QByteArray> readBounded(const QString &path, qint64 cap, ReadFailure &failure)
{
    if (path.startsWith(QLatin1Char(':')))
        return readResource(path, cap, failure);
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO for reading must never wait for a writer.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            failure = ReadFailure::Missing;
        else if (errno == ENXIO) // a socket
            failure = ReadFailure::NotRegular;
        else
            failure = ReadFailure::Unreadable;
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        failure = ReadFailure::Unreadable;
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        failure = ReadFailure::NotRegular;
        return std::nullopt;
    }
    if (info.st_size > cap) {
        ::close(fd);
        failure = ReadFailure::TooLarge;
        return std::nullopt;
    }
    // A regular file never blocks; clear the flag all the same.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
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
        const ssize_t got = ::read(fd, bytes.data() + used, size_t(bytes.size() - used));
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

bool isRegularFile(const QString &path, qint64 cap)
{
    if (path.startsWith(QLatin1Char(':')))
        return QFile::exists(path);
    struct stat info {};
    ReadFailure why = ReadFailure::None;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        why = (errno == ENOENT || errno == ENOTDIR) ? ReadFailure::Missing : ReadFailure::Unreadable;
    else if (!S_ISREG(info.st_mode))
        why = ReadFailure::NotRegular;
    else if (info.st_size > cap)
        why = ReadFailure::TooLarge;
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
        return std::nullopt;
    }
    return text;
}

bool moveToTrash(const QString &path, QString *error)
{
    // The home trash lives in the data folder, which a fresh account may not
    // have yet. Make it here: Qt only makes the last level itself, and when
    // that fails it moves the entry into the working directory instead.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString trash = data + QStringLiteral("/Trash");
    if (data.isEmpty() || !QDir().mkpath(trash) || !QFileInfo(trash).isDir()) {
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
