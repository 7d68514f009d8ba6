// Loading the captures of a large library: ContextLibrary::reloadCaptures() on
// 10,000 synthetic captures, beside a baseline that only lists the captures
// folder and reads every meta.json's bytes. Both run in the same process on the
// same warm files, several rounds each, alternating; the medians are printed
// with their ratio (goal: loading within 2x of the baseline).
//
// Usage: bench_library_load [captures] [rounds]

#include "big_library.h"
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
    qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toUtf8());  // the Trash

    QElapsedTimer timer;
    timer.start();
    if (!BigLibrary::buildLibrary(root, count)) {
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

    // Creating and deleting a capture on the loaded library, beside listing
    // the capture folders (the least a full reread would do).
    std::vector<double> listing, created, deleted;
    {
        ContextLibrary library(root);
        library.reloadCaptures();
        const QDateTime when(QDate(2030, 1, 1), QTime(9, 0), Qt::UTC);
        for (int r = 0; r < rounds; ++r) {
            timer.restart();
            const QStringList names = QDir(root + QStringLiteral("/captures"))
                                          .entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
            listing.push_back(timer.nsecsElapsed() / 1e6);
            if (names.size() < count)
                return 1;

            timer.restart();
            const CaptureRecord record = library.createCapture(CaptureKind::thought, QStringLiteral("New"), {"mic"},
                                                               when.addSecs(r * 60));
            created.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            library.deleteCapture(record);
            deleted.push_back(timer.nsecsElapsed() / 1e6);
            if (library.captures().size() != count)
                return 1;
        }
    }

    const double base = median(baseline);
    const double load = median(fresh);
    const double reload = median(again);
    std::printf("meta.json bytes per pass: %lld\n", qlonglong(metaBytes));
    std::printf("baseline (list + read meta.json): %8.1f ms\n", base);
    std::printf("reloadCaptures, fresh library:    %8.1f ms  ratio %.2fx\n", load, load / base);
    std::printf("reloadCaptures, already loaded:   %8.1f ms  ratio %.2fx\n", reload, reload / base);
    std::printf("goal: within 2x of the baseline -> %s\n", load <= 2 * base ? "met" : "NOT met");
    const double list = median(listing);
    const double create = median(created);
    const double remove = median(deleted);
    std::printf("baseline (list capture folders):  %8.1f ms\n", list);
    std::printf("createCapture on a loaded library: %7.1f ms  ratio %.2fx\n", create, create / list);
    std::printf("deleteCapture on a loaded library: %7.1f ms  ratio %.2fx\n", remove, remove / list);
    std::printf("goal: create and delete within 2x of listing -> %s\n",
                std::max(create, remove) <= 2 * list ? "met" : "NOT met");
    return 0;
}
