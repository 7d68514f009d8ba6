// Measures the memory store on a large memory: a promises.md of 10,000 lines
// and 2,000 people pages. Each figure is printed beside a baseline measured in
// the same run that only reads the same bytes from disk, and their ratio.
#include "big_library.h"
#include "median_time.h"
#include "library/context_library.h"
#include "library/memory_clock.h"
#include "memory/memory_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Both parsing passes below must count exactly this many promises, or the run aborts. A change in
// how promises are written or parsed therefore stops the benchmark instead of skewing its figures.
constexpr int kPromises = 10000;
constexpr int kPeople = 2000;
constexpr int kRuns = 5;

// Median wall time of kRuns calls, in milliseconds.
double median(const std::function<void()> &work)
{
    // The lambda drops the run number, so work that must differ between runs has to carry its own
    // state, as the tick and snooze below do.
    return BenchTime::medianMs(kRuns, [&](int) { work(); });
}

// Returns the bytes read. A file that cannot be opened adds nothing and raises no error.
qint64 readAllBytes(const QStringList &files)
{
    qint64 total = 0;
    for (const QString &path : files) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            total += f.readAll().size();
    }
    return total;
}

// The ratio is time over baseline: 30 ms beside 15 ms prints 2.0x, and below 1 means faster than
// the baseline.
void row(const char *what, double ms, double baseline)
{
    std::printf("%-42s %10.2f ms   baseline %8.2f ms   ratio %7.1fx\n", what, ms, baseline, ms / baseline);
}

} // namespace

int main(int argc, char **argv)
{
    // The environment must point into this temporary folder before the application object and the
    // shared store exist, so that paths derived from it stay out of the real home. The folder is
    // deleted when main returns.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_STATE_HOME", (home.path() + "/.local/state").toUtf8());
    qputenv("PELKO_ROOT", (home.path() + "/Pelko").toUtf8());
    QCoreApplication app(argc, argv);
    // With a fixed clock, which promises count as due does not depend on the day of the run.
    MemoryClock::setFixed(QDateTime(QDate(2025, 3, 5), QTime(10, 30)));

    const QString memory = home.path() + "/Pelko/memory";
    BigLibrary::makeMemory(memory, kPromises, kPeople);
    QStringList pages;
    for (const QString &name : QDir(memory + "/people").entryList(QDir::Files))
        pages << memory + "/people/" + name;
    const QStringList promisesOnly{memory + "/promises.md"};
    const QStringList everything = promisesOnly + QStringList{memory + "/ideas.md"} + pages;

    MemoryStore &store = MemoryStore::shared();
    store.bootstrap();
    std::printf("memory: %lld promises, %lld people, %.1f MiB of markdown\n", qlonglong(store.promises().size()),
                qlonglong(store.people().size()), readAllBytes(everything) / 1048576.0);

    // The size printed above has already read every file once, so none of these medians includes a
    // first read.
    const double readPromises = median([&] { readAllBytes(promisesOnly); });
    const double readPages = median([&] { readAllBytes(pages); });
    const double readAll = median([&] { readAllBytes(everything); });

    // Parsing: promises alone through the line reader, then the full reload.
    const double parsePromises = median([&] {
        // The file is read inside the timed work, so this figure includes the disk read that its
        // baseline measures alone.
        QFile f(memory + "/promises.md");
        f.open(QIODevice::ReadOnly);
        int n = 0;
        for (const QString &line : QString::fromUtf8(f.readAll()).split('\n'))
            n += MemoryStore::parsePromise(line).has_value();
        if (n != kPromises)
            qFatal("parsed %d promises", n);
    });
    // The poll's floor: the names, times and sizes of the same files.
    const double listFiles = median([&] {
        qint64 total = 0;
        for (const char *folder : {"/people", "/projects"}) {
            for (const QFileInfo &info : QDir(memory + folder).entryInfoList(QDir::Files, QDir::Name))
                total += info.size() + info.lastModified().toMSecsSinceEpoch();
        }
        for (const QString &file : {memory + "/promises.md", memory + "/ideas.md"})
            total += QFileInfo(file).size() + QFileInfo(file).lastModified().toMSecsSinceEpoch();
        // Using the sum here also gives the listing a result that is checked.
        if (total == 0)
            qFatal("listed nothing");
    });
    // A tick's floor: rewriting promises.md atomically and parsing it alone.
    const double rewriteAndParse = median([&] {
        QFile f(memory + "/promises.md");
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        f.close();
        // QSaveFile writes to a temporary file and replaces promises.md only on commit, so a
        // failed write leaves the old file whole.
        QSaveFile out(memory + "/promises.md");
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            qFatal("cannot rewrite promises.md");
        int n = 0;
        // Parses the bytes already in memory, so one run costs one read, one write and one parse.
        for (const QString &line : QString::fromUtf8(bytes).split('\n'))
            n += MemoryStore::parsePromise(line).has_value();
        if (n != kPromises)
            qFatal("parsed %d promises", n);
    });
    // The rewrites above gave promises.md a new modification time. This untimed call lets the
    // store meet that change before the polls are timed.
    store.reload(false);

    const double reloadAll = median([&] { store.reload(true); });
    const double poll = median([&] { store.reload(false); });

    // Queries over the loaded lists.
    const double due = median([&] { store.duePromises(true); });
    const double involving = median([&] {
        // The steps of 97 spread the names from person-0 to person-1843, below kPeople.
        for (int i = 0; i < 20; ++i)
            store.promises(QString("person-%1").arg(i * 97));
    });
    const double lookups = median([&] {
        for (int i = 0; i < kPeople; ++i)
            store.entity(MemoryEntity::Kind::person, QString("person-%1").arg(i));
    });

    // Ticking or snoozing one promise rewrites promises.md and reloads it;
    // the due list after it is worked out once per change.
    bool done = true;
    // The number is written as six hex digits padded with zeros: 4242 gives p-001092.
    const QString tickID = QString("p-%1").arg(4242, 6, 16, QChar('0'));
    // The flag flips after each call, so successive runs ask for opposite states, true then false,
    // and each has a change to write. It carries over into tickThenDue.
    const double tick = median([&] {
        store.setPromise(tickID, done);
        done = !done;
    });
    // Counts up so that no two snoozes ask for the same number of days.
    int days = 1;
    const double snooze = median([&] { store.snooze(tickID, days++); });
    const double tickThenDue = median([&] {
        store.setPromise(tickID, done);
        done = !done;
        store.duePromises(true);
    });

    std::printf("\n%-42s %10s      %-17s   %s\n", "operation", "time", "baseline", "ratio");
    row("parse promises.md (10,000 lines)", parsePromises, readPromises);
    row("reload(force) everything", reloadAll, readAll);
    row("poll reload(false), nothing changed", poll, listFiles);
    row("duePromises(includeSoon)", due, parsePromises);
    row("promises(involving:) x20", involving, readPromises);
    row("entity(person) x2000", lookups, readPages);
    row("tick one promise", tick, rewriteAndParse);
    row("snooze one promise", snooze, rewriteAndParse);
    row("tick, then duePromises", tickThenDue, rewriteAndParse);
    // The goals are only printed: a missed one does not change the exit code.
    std::printf("\ngoals: poll within 2x of listing, tick/snooze within 2x of rewrite+parse, due within 1x of parse\n");
    return 0;
}
