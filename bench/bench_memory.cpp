// Measures the memory store on a large memory: a promises.md of 10,000 lines
// and 2,000 people pages. Each figure is printed beside a baseline measured in
// the same run that only reads the same bytes from disk, and their ratio.
#include "library/context_library.h"
#include "library/memory_clock.h"
#include "memory/memory_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kPromises = 10000;
constexpr int kPeople = 2000;
constexpr int kRuns = 5;

void writeText(const QString &path, const QString &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) < 0)
        qFatal("cannot write %s", qPrintable(path));
}

void makeMemory(const QString &memory)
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
                        .arg(i % 3 == 0 ? "x" : " ")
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
}

// Median wall time of kRuns calls, in milliseconds.
double median(const std::function<void()> &work)
{
    QList<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times << timer.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times.at(kRuns / 2);
}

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

void row(const char *what, double ms, double baseline)
{
    std::printf("%-42s %10.2f ms   baseline %8.2f ms   ratio %7.1fx\n", what, ms, baseline, ms / baseline);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_STATE_HOME", (home.path() + "/.local/state").toUtf8());
    qputenv("PELKO_ROOT", (home.path() + "/Pelko").toUtf8());
    QCoreApplication app(argc, argv);
    MemoryClock::setFixed(QDateTime(QDate(2025, 3, 5), QTime(10, 30)));

    const QString memory = home.path() + "/Pelko/memory";
    makeMemory(memory);
    QStringList pages;
    for (const QString &name : QDir(memory + "/people").entryList(QDir::Files))
        pages << memory + "/people/" + name;
    const QStringList promisesOnly{memory + "/promises.md"};
    const QStringList everything = promisesOnly + QStringList{memory + "/ideas.md"} + pages;

    MemoryStore &store = MemoryStore::shared();
    store.bootstrap();
    std::printf("memory: %lld promises, %lld people, %.1f MiB of markdown\n", qlonglong(store.promises().size()),
                qlonglong(store.people().size()), readAllBytes(everything) / 1048576.0);

    const double readPromises = median([&] { readAllBytes(promisesOnly); });
    const double readPages = median([&] { readAllBytes(pages); });
    const double readAll = median([&] { readAllBytes(everything); });

    // Parsing: promises alone through the line reader, then the full reload.
    const double parsePromises = median([&] {
        QFile f(memory + "/promises.md");
        f.open(QIODevice::ReadOnly);
        int n = 0;
        for (const QString &line : QString::fromUtf8(f.readAll()).split('\n'))
            n += MemoryStore::parsePromise(line).has_value();
        if (n != kPromises)
            qFatal("parsed %d promises", n);
    });
    const double reloadAll = median([&] { store.reload(true); });
    const double poll = median([&] { store.reload(false); });

    // Queries over the loaded lists.
    const double due = median([&] { store.duePromises(true); });
    const double involving = median([&] {
        for (int i = 0; i < 20; ++i)
            store.promises(QString("person-%1").arg(i * 97));
    });
    const double lookups = median([&] {
        for (int i = 0; i < kPeople; ++i)
            store.entity(MemoryEntity::Kind::person, QString("person-%1").arg(i));
    });

    // Ticking one promise rewrites promises.md and reloads the memory.
    bool done = true;
    const double tick = median([&] {
        store.setPromise(QString("p-%1").arg(4242, 6, 16, QChar('0')), done);
        done = !done;
    });

    std::printf("\n%-42s %10s      %-17s   %s\n", "operation", "time", "baseline (read)", "ratio");
    row("parse promises.md (10,000 lines)", parsePromises, readPromises);
    row("reload(force) everything", reloadAll, readAll);
    row("poll reload(false), nothing changed", poll, readAll);
    row("duePromises(includeSoon)", due, readPromises);
    row("promises(involving:) x20", involving, readPromises);
    row("entity(person) x2000", lookups, readPages);
    row("tick one promise (write + reload)", tick, readAll);
    return 0;
}
