// Loading the captures of a large library: ContextLibrary::reloadCaptures() on
// 10,000 synthetic captures, beside a baseline that only lists the captures
// folder and reads every meta.json's bytes. Both run in the same process on the
// same warm files, several rounds each, alternating; the medians are printed
// with their ratio (goal: loading within 2x of the baseline).
//
// Usage: bench_library_load [captures] [rounds]

#include "library/capture_record.h"
#include "library/context_library.h"
#include "library/text_utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Captures a few minutes apart, most of them finished meetings and notes with
// attendees; every tenth has a transcript beside its meta.json.
bool buildLibrary(const QString &root, int count)
{
    const QString captures = root + QStringLiteral("/captures");
    if (!QDir().mkpath(captures))
        return false;
    const QDateTime first(QDate(2023, 1, 2), QTime(9, 0), Qt::UTC);
    const CaptureKind kinds[] = {CaptureKind::meeting, CaptureKind::thought, CaptureKind::meeting,
                                 CaptureKind::screenshot, CaptureKind::session};
    for (int i = 0; i < count; ++i) {
        CaptureMeta meta;
        meta.kind = kinds[i % 5];
        meta.title = QStringLiteral("Weekly sync %1 with the platform team").arg(i);
        meta.startedAt = first.addSecs(qint64(i) * 37 * 60);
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

        const QString folder = QStringLiteral("%1/%2-%3-%4")
                                   .arg(captures, TextUtils::folderStamp(meta.startedAt),
                                        CaptureKinds::raw(meta.kind))
                                   .arg(i);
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

// Lists the captures folder and reads every meta.json, nothing more.
qint64 readAllMeta(const QString &root)
{
    const QString captures = root + QStringLiteral("/captures");
    qint64 bytes = 0;
    const QStringList entries = QDir(captures).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString &entry : entries) {
        QFile file(captures + QLatin1Char('/') + entry + QStringLiteral("/meta.json"));
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll().size();
    }
    return bytes;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args[1].toInt() : 10000;
    const int rounds = args.size() > 2 ? std::max(1, args[2].toInt()) : 7;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString root = dir.path() + QStringLiteral("/Pelko");
    qputenv("XDG_STATE_HOME", (dir.path() + QStringLiteral("/state")).toUtf8());

    QElapsedTimer timer;
    timer.start();
    if (!buildLibrary(root, count)) {
        std::fprintf(stderr, "could not build the library under %s\n", qPrintable(root));
        return 1;
    }
    std::printf("library of %d captures built in %.0f ms\n", count, timer.nsecsElapsed() / 1e6);

    // One untimed pass of each warms the page cache.
    const qint64 metaBytes = readAllMeta(root);
    {
        ContextLibrary warm(root);
        warm.reloadCaptures();
        if (warm.captures().size() != count) {
            std::fprintf(stderr, "loaded %lld captures, expected %d\n", qlonglong(warm.captures().size()), count);
            return 1;
        }
    }

    std::vector<double> baseline, fresh, again;
    for (int r = 0; r < rounds; ++r) {
        timer.restart();
        readAllMeta(root);
        baseline.push_back(timer.nsecsElapsed() / 1e6);

        ContextLibrary library(root);
        timer.restart();
        library.reloadCaptures();
        fresh.push_back(timer.nsecsElapsed() / 1e6);

        // A second reload compares the new list with the loaded one.
        timer.restart();
        library.reloadCaptures();
        again.push_back(timer.nsecsElapsed() / 1e6);
    }

    const double base = median(baseline);
    const double load = median(fresh);
    const double reload = median(again);
    std::printf("meta.json bytes per pass: %lld\n", qlonglong(metaBytes));
    std::printf("baseline (list + read meta.json): %8.1f ms\n", base);
    std::printf("reloadCaptures, fresh library:    %8.1f ms  ratio %.2fx\n", load, load / base);
    std::printf("reloadCaptures, already loaded:   %8.1f ms  ratio %.2fx\n", reload, reload / base);
    std::printf("goal: within 2x of the baseline -> %s\n", load <= 2 * base ? "met" : "NOT met");
    return 0;
}
