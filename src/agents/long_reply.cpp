/*
 * Cuts long replies down for display and keeps the whole text in files. head() cuts at a character
 * limit, and frameHead() first limits the lines, then hands the rest of the work to head(). keep()
 * writes a reply under a time-stamped name, and prune() relies on that naming to find the oldest
 * files.
 */
#include "agents/long_reply.h"

#include "library/library_writes.h"
#include "library/text_utils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

namespace LongReply {

bool isLong(const QString &text, qsizetype limit)
{
    return text.size() > limit;
}

QString head(const QString &text, qsizetype limit)
{
    if (!isLong(text, limit))
        return text;
    qsizetype end = limit;
    // A high surrogate in last place would lose its partner to the cut, so the pair is left out
    // whole.
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    const QStringView part = QStringView(text).left(end);
    qsizetype at = part.lastIndexOf(QLatin1Char('\n'));
    if (at < end / 2)
        at = part.lastIndexOf(QLatin1Char(' '));
    // The separator stays in the head. With a limit of 10, "abcdefg hij" has its space at 7, in
    // the second half, so the result is the 8 characters "abcdefg ". With no break that late, the
    // cut stays at the limit.
    if (at >= end / 2)
        end = at + 1;
    return text.left(end);
}

QString frameHead(const QString &text)
{
    qsizetype end = text.size();
    qsizetype lines = 0;
    for (qsizetype at = text.indexOf(QLatin1Char('\n')); at >= 0; at = text.indexOf(QLatin1Char('\n'), at + 1)) {
        if (++lines == kFrameLines) {
            end = at + 1;
            break;
        }
    }
    return head(end < text.size() ? text.left(end) : text, kFrameChars);
}

QString cutNote(qsizetype shown, qsizetype whole)
{
    const QLocale c = QLocale::c();
    return QStringLiteral("This reply is too long to show here: the first %1 of its %2 characters are shown.")
        .arg(c.toString(shown), c.toString(whole));
}

std::optional<QString> keep(const QString &text, const QString &folder, const QString &stem, QString *error)
{
    // Refusing slashes and dots keeps the file inside the folder, and without "%" the stem cannot
    // disturb the numbering filled in by the second arg() below.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (!plain.match(stem).hasMatch()) {
        if (error)
            *error = QStringLiteral("not a plain file name");
        return std::nullopt;
    }
    if (!LibraryWrites::makeFolder(folder)) {
        if (error)
            *error = QStringLiteral("the folder could not be made");
        return std::nullopt;
    }
    const QString stamp = QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // A count after the stamp keeps two replies of one millisecond apart,
    // in order of their names.
    QString path;
    for (int n = 1; path.isEmpty() || QFile::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1-%2-%3.md").arg(stem, stamp).arg(n, 2, 10, QLatin1Char('0')));
    if (!TextUtils::writeAtomically(path, text.toUtf8(), error))
        return std::nullopt;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

void prune(const QString &folder, const QString &stem, int count)
{
    QDir dir(folder);
    // Names carry their time stamp, so the name order is the age order.
    const QStringList names = dir.entryList({stem + QStringLiteral("-*.md")}, QDir::Files, QDir::Name);
    // With 7 files and a count of 5, indexes 0 and 1 go; with 5 or fewer none does.
    for (qsizetype i = 0; i + count < names.size(); ++i)
        dir.remove(names.at(i));
}

} // namespace LongReply
