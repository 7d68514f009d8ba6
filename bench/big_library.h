#pragma once
// The large library the benchmarks measure: synthetic captures and a memory
// of people pages and promises, written straight to disk.
#include "library/capture_record.h"
#include "library/text_utils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace BigLibrary {

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The capture of index i: a few minutes after the one before, of the kinds
// meeting, note, meeting, screenshot and chat session in turn.
inline CaptureKind captureKind(int i)
{
    const CaptureKind kinds[] = {CaptureKind::meeting, CaptureKind::thought, CaptureKind::meeting,
                                 CaptureKind::screenshot, CaptureKind::session};
    return kinds[i % 5];
}
inline QDateTime captureStart(int i)
{
    return QDateTime(QDate(2023, 1, 2), QTime(9, 0), Qt::UTC).addSecs(qint64(i) * 37 * 60);
}
// Its folder's name, which is its id.
inline QString captureName(int i)
{
    return QStringLiteral("%1-%2-%3").arg(TextUtils::folderStamp(captureStart(i)), CaptureKinds::raw(captureKind(i))).arg(i);
}

// An Ask conversation of about a megabyte, begun an hour ago: sixty answers
// of a dozen kilobytes and one of twenty thousand short lines.
inline bool writeBigThread(const QString &path)
{
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
    QByteArray text = "---\ncreated: " + start.toString(Qt::ISODate).toUtf8() + "\n---\n\n# The long planning thread\n\n";
    for (int t = 0; t < 61; ++t) {
        text += "### Me · " + start.addSecs(t * 30).toString(Qt::ISODate).toUtf8() + "\nWhat about part "
                + QByteArray::number(t) + "?\n\n### Corvalint Bar\n";
        if (t == 30) {
            for (int l = 0; l < 20000; ++l)
                text += "- step " + QByteArray::number(l) + "\n";
        } else {
            for (int l = 0; l < 110; ++l)
                text += "The team agreed on point " + QByteArray::number(l) + " of part " + QByteArray::number(t)
                        + ", with **owners** and dates set for it.\n";
        }
        text += "\n";
    }
    return QDir().mkpath(QFileInfo(path).absolutePath()) && writeFile(path, text);
}

// Captures a few minutes apart, most of them finished meetings and notes with
// attendees; every tenth has a transcript beside its meta.json.
inline bool buildLibrary(const QString &root, int count)
{
    const QString captures = root + QStringLiteral("/captures");
    if (!QDir().mkpath(captures))
        return false;
    for (int i = 0; i < count; ++i) {
        CaptureMeta meta;
        meta.kind = captureKind(i);
        meta.title = QStringLiteral("Weekly sync %1 with the platform team").arg(i);
        meta.startedAt = captureStart(i);
        meta.endedAt = meta.startedAt.addSecs(1800 + i % 900);
        meta.sources = meta.kind == CaptureKind::meeting ? QStringList{"mic", "system"} : QStringList{"mic"};
        if (meta.kind == CaptureKind::meeting) {
            meta.attendees = QStringList{"Ana Ruiz", "Tom Berg", QStringLiteral("Person %1").arg(i % 97)};
            meta.attendeeEmails = QStringList{"ana@example.com", "tom@example.com"};
            meta.eventID = QStringLiteral("event-%1").arg(i);
            meta.callApp = QStringLiteral("Video call");
        }
        if (i % 3 == 0)
            meta.memorizedAt = meta.endedAt->addSecs(60);

        const QString folder = captures + QLatin1Char('/') + captureName(i);
        if (!QDir().mkpath(folder) || !writeFile(folder + QStringLiteral("/meta.json"), meta.encode()))
            return false;
        if (i % 10 == 0) {
            QList<TranscriptSegment> segments;
            for (int s = 0; s < 40; ++s)
                segments.append(TranscriptSegment{QUuid::createUuid(), s % 2 ? Speaker::them : Speaker::me, s * 7.5,
                                                  QStringLiteral("Segment %1 of what was said in this meeting.").arg(s)});
            if (!writeFile(folder + QStringLiteral("/transcript.json"), TranscriptSegment::encodeList(segments)))
                return false;
        }
    }
    return true;
}

inline void writeText(const QString &path, const QString &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) < 0)
        qFatal("cannot write %s", qPrintable(path));
}

// A memory of people pages, promises (four in ten done) and, with
// `kProjects`, project pages whose timelines each link a hundred of the
// library's `kCaptures` captures.
inline void makeMemory(const QString &memory, int kPromises = 10000, int kPeople = 2000, int kProjects = 0,
                       int kCaptures = 10000)
{
    QDir().mkpath(memory + "/people");
    QDir().mkpath(memory + "/projects");
    QString promises = "# Promises\n\nOpen loops from your meetings and notes. Tick a box when it's done.\n\n";
    for (int i = 0; i < kPromises; ++i) {
        const QString person = QString("person-%1").arg(i % kPeople);
        const QString due = i % 4 == 0 ? "due friday" : i % 4 == 1 ? QString("due 2025-03-%1").arg(1 + i % 28, 2, 10, QChar('0'))
                                      : i % 4 == 2 ? "due next week" : "due March 20th";
        promises += QString("- [%1] Follow up on item %2 · %3 → [[people/%4|Person %5]] · %6 · "
                            "[[captures/2025-03-%7-0900-meeting/transcript|Sync %2]] · 2025-03-%7 ^p-%8\n")
                        .arg(i % 5 < 2 ? "x" : " ")
                        .arg(i)
                        .arg(i % 2 ? "Me" : QString("[[people/%1|Person]]").arg(person))
                        .arg(person)
                        .arg(i % kPeople)
                        .arg(due)
                        .arg(1 + i % 28, 2, 10, QChar('0'))
                        .arg(i, 6, 16, QChar('0'));
    }
    writeText(memory + "/promises.md", promises);
    writeText(memory + "/ideas.md", "# Ideas\n\nContent ideas from your meetings and notes, newest first.\n\n");
    for (int i = 0; i < kPeople; ++i) {
        QString page = QString("---\nname: Person %1\ncompany: Company %2\nrole: Role %3\nemail: person%1@company%2.com\n"
                               "last_seen: 2025-02-%4\n---\n\n# Person %1\n\n## About\n")
                           .arg(i)
                           .arg(i % 150)
                           .arg(i % 7)
                           .arg(1 + i % 28, 2, 10, QChar('0'));
        for (int f = 0; f < 3; ++f)
            page += QString("- Fact %1 about person %2\n").arg(f).arg(i);
        page += "\n## Timeline\n";
        for (int t = 0; t < 5; ++t)
            page += QString("- 2025-02-%1 · [[captures/2025-02-%1-0900-meeting/transcript|Meeting %2]] — Talked about "
                            "[[projects/p%2|Project %2]] and next steps\n")
                        .arg(1 + t, 2, 10, QChar('0'))
                        .arg(t);
        writeText(memory + QString("/people/person-%1.md").arg(i), page);
    }
    for (int p = 0; p < kProjects; ++p) {
        QString page = QString("---\nname: Project %1\nstatus: building\n---\n\n# Project %1\n\n## Timeline\n").arg(p);
        for (int k = 0; k < 100 && kCaptures > 0; ++k) {
            const int i = (p * 97 + k * 101) % kCaptures;
            page += QString("- %1 · [[captures/%2/transcript|Sync %3]] — Moved project %4 along\n")
                        .arg(captureStart(i).date().toString(Qt::ISODate), captureName(i))
                        .arg(i)
                        .arg(p);
        }
        writeText(memory + QString("/projects/project-%1.md").arg(p), page);
    }
}

// A vdir calendar tree: `repeating` hourly meetings running since 2000 and
// `plain` single events spread over the years around now, in two calendars.
// With `quietHours`, no meeting runs, nor asks for its brief or is offered,
// from an hour before now until an hour after those hours: the repeating
// meetings come daily, six hours after the quiet ones, and the single
// events of the quiet hours are moved past them.
inline bool buildCalendars(const QString &root, int repeating, int plain, int quietHours = 0)
{
    const QString folders[] = {root + QStringLiteral("/work"), root + QStringLiteral("/home")};
    for (const QString &folder : folders) {
        if (!QDir().mkpath(folder) || !writeFile(folder + QStringLiteral("/displayname"), QFileInfo(folder).fileName().toUtf8()))
            return false;
    }
    const auto event = [](const QString &uid, const QByteArray &body) {
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VEVENT\r\nUID:" + uid.toUtf8()
               + "\r\nSUMMARY:Meeting " + uid.toUtf8() + "\r\n" + body
               + "ATTENDEE;CN=Ana Ruiz:mailto:ana@example.com\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime quietFrom = now.addSecs(-3600);
    const QDateTime quietTo = now.addSecs(qint64(quietHours + 1) * 3600);
    const QTime daily = quietTo.addSecs(6 * 3600).time();
    for (int i = 0; i < repeating; ++i) {
        const QString uid = QStringLiteral("hourly-%1").arg(i);
        const QByteArray start =
            quietHours > 0 ? QByteArray::number(daily.hour() * 10000 + (daily.minute() + i % 50) % 60 * 100 + 100000000)
                                 .right(6)
                           : QByteArray::number(100000 + i % 50 * 100);
        const QByteArray body = "DTSTART:20000101T" + start + "Z\r\nDURATION:PT30M\r\n"
                                + (quietHours > 0 ? "RRULE:FREQ=DAILY\r\n" : "RRULE:FREQ=HOURLY\r\n");
        if (!writeFile(folders[0] + QLatin1Char('/') + uid + QStringLiteral(".ics"), event(uid, body)))
            return false;
    }
    const QDateTime first = QDateTime::currentDateTimeUtc().addDays(-3 * 365);
    for (int i = 0; i < plain; ++i) {
        const QString uid = QStringLiteral("plain-%1").arg(i);
        QDateTime start = first.addSecs(qint64(i) * (6 * 365 * 86400LL / plain));  // six years
        if (quietHours > 0 && start.addSecs(45 * 60) > quietFrom && start < quietTo.addSecs(1800))
            start = start.addSecs(qint64(quietHours + 4) * 3600);
        const QByteArray body = "DTSTART:" + start.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toUtf8()
                                + "\r\nDURATION:PT45M\r\n";
        if (!writeFile(folders[i % 2] + QLatin1Char('/') + uid + QStringLiteral(".ics"), event(uid, body)))
            return false;
    }
    return true;
}

} // namespace BigLibrary
