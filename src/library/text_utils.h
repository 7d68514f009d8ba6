#pragma once
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

namespace TextUtils {

// The file-name form of a title: lower-cased, every character that is not a
// letter, mark or digit becomes "-", runs of "-" collapse, none at either end;
// at most kMaxSlugBytes bytes of UTF-8, cut between code points.
constexpr qsizetype kMaxSlugBytes = 200;
QString slugified(const QString &text);

// "yyyy-MM-dd-HHmm" in local time with the POSIX locale (capture folders,
// action runs, asks).
QString folderStamp(const QDateTime &date);

// "yyyy-MM-dd" with the POSIX locale.
QString dayStamp(const QDate &day);
QDate parseDay(const QString &text);

// Writes bytes atomically (temp file in the same folder, then rename).
// On failure `error`, when given, receives the system's description.
bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Why a read gave nothing.
enum class ReadFailure {
    None,
    Missing,    // no such file (never logged: the normal case)
    NotRegular, // a FIFO, device, socket or folder, also behind a link
    TooLarge,   // over the cap of its kind
    Unreadable, // cannot be opened or read (permissions, I/O error)
    TooSlow,    // not read to its end within kReadTimeLimitMs
    NotUtf8,    // readUtf8 only: the bytes are not valid UTF-8
};

// Caps by kind of file. Anything in the library or the folders it reads may
// have been put there by another program, so no read is unbounded.
constexpr qint64 kMetadataReadCap = 1 << 20;        // desktop entries, small metadata files
constexpr qint64 kCalendarReadCap = 20 << 20;       // one .ics
constexpr qint64 kDefaultReadCap = qint64(64) << 20; // transcripts, notes, memory pages
constexpr qint64 kChatLogReadCap = qint64(256) << 20; // one chat log of the coding agent
// A read that has not reached the end of its file by then is given up (a
// file served by a stalled network or user-space file system).
constexpr int kReadTimeLimitMs = 20000;

// The one reader for files the app did not write itself (the library, the
// folders it watches, other programs' files). A file is opened only when it
// is a regular file; a link is followed once and must end at one (a link to a
// link is refused). FIFOs, devices, sockets and folders are skipped without
// ever blocking, a file over `cap` bytes is skipped, never cut, and a read
// that takes longer than kReadTimeLimitMs is given up. Each skip other than a
// missing file is logged once per file and reason. nullopt when nothing was
// read; `failure`, when given, receives why.
std::optional<QByteArray> readFile(const QString &path, qint64 cap = kDefaultReadCap,
                                   ReadFailure *failure = nullptr);

// The same, decoded as UTF-8; nullopt when unreadable or not valid UTF-8.
// Undecodable bytes are logged once per file with the offset of the first.
std::optional<QString> readUtf8(const QString &path, qint64 cap = kDefaultReadCap,
                                ReadFailure *failure = nullptr);

// Called on the reading thread with the path before each read of
// readFile/readUtf8, while one is set: tests hold a worker at a known file
// with it. Empty to remove.
void setReadObserver(std::function<void(const QString &path)> observer);

// Moves a file or folder to the user's freedesktop trash. False (with the
// reason in `error`) when it could not be moved; the entry then stays where it
// was. Refuses outright when the trash folder cannot be made, because Qt then
// falls back to "files" and "info" folders in the working directory and
// reports success.
bool moveToTrash(const QString &path, QString *error = nullptr);

// Deletes a file; true once it is gone (one that was not there is gone),
// else false with the reason in `error`.
bool removeFile(const QString &path, QString *error = nullptr);

// Orders names by Unicode code points after canonical (NFC) normalisation:
// case-sensitive and independent of the locale.
bool codePointLess(const QString &a, const QString &b);

// A moment in the given locale and the local time zone, as prompts show it:
// abbreviated: "Mar 4, 2025 at 9:15 AM"; full: "Tuesday, March 4, 2025 at 9:15 AM".
QString localDateTime(const QDateTime &date, bool abbreviated, const QLocale &locale);
// The date part of the same: "Mar 4, 2025" / "Tuesday, March 4, 2025".
QString localDay(const QDateTime &date, bool abbreviated, const QLocale &locale);
// A day without its year, weekday and month each abbreviated (ShortFormat)
// or wide (LongFormat): "Tue, May 7", "Tuesday, Mar 4", "Tuesday, May 7".
QString localMonthDay(const QDate &day, QLocale::FormatType weekday, QLocale::FormatType month,
                      const QLocale &locale);

// A time of day in the locale's short style, hours and minutes only (the C
// locale's short style carries seconds): "9:15 AM", "09:15".
QString shortTime(const QTime &time, const QLocale &locale);

// Removes every character of `chars` from both ends.
QString trimSet(const QString &text, const QString &chars);

// A path as the user reads it: the home folder as "~" ("~/Notes"); other
// paths as they are.
QString homeShortened(const QString &path);
// Removes the characters for which `drop` holds from both ends.
QString trimWhere(const QString &text, const std::function<bool(QChar)> &drop);
// Spaces and tabs only (line breaks and other white space stay).
QString trimSpacesAndTabs(const QString &text);
// A blank: the tab or any Unicode space separator, never a line break.
bool isBlank(QChar c);
// Removes blanks from both ends (line breaks stay).
QString trimBlanks(const QString &text);

// User-perceived characters (grapheme clusters), not UTF-16 units.
qsizetype graphemeCount(const QString &text);
// The first `count` user-perceived characters (all of them when fewer).
QString leftGraphemes(const QString &text, qsizetype count);

} // namespace TextUtils
