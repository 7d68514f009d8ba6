// Library search over 10,000 captures (transcript, notes and one hand-off
// each), cold (nothing prepared, no cache file), cold after a start (a fresh
// index that finds the cache file the first one wrote) and warm (every
// capture prepared and indexed), beside one ripgrep pass over the same folder
// for the same two words; then the signature pass that finds files changed
// on disk, and the memory the process holds with the index built.
#include "library/context_library.h"
#include "library/text_utils.h"
#include "ui/today/search_index.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

const char *words[] = {"budget", "roadmap", "hiring", "launch", "customer", "pricing", "design", "review",
                       "invoice", "migration", "deadline", "feedback", "contract", "onboarding", "analytics"};

QString sentence(int seed)
{
    QStringList parts;
    for (int w = 0; w < 12; ++w)
        parts.append(QString::fromLatin1(words[(seed * 7 + w * 3) % 15]));
    return parts.join(' ');
}

bool build(const QString &root, int count, QList<CaptureRecord> &records)
{
    const QDateTime first(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        CaptureMeta meta;
        meta.title = QStringLiteral("Weekly sync %1").arg(i);
        meta.startedAt = first.addSecs(qint64(i) * 3600);
        meta.endedAt = meta.startedAt.addSecs(1800);
        const QString folder = QStringLiteral("%1/captures/%2-meeting-%3").arg(root, TextUtils::folderStamp(meta.startedAt)).arg(i);
        if (!QDir().mkpath(folder + "/handoffs") || !write(folder + "/meta.json", meta.encode()))
            return false;
        QList<TranscriptSegment> segments;
        for (int s = 0; s < 30; ++s)
            segments.append(TranscriptSegment{QUuid::createUuid(), s % 2 ? Speaker::them : Speaker::me, s * 50.0,
                                              sentence(i + s)});
        QByteArray notes;
        for (int n = 0; n < 8; ++n)
            notes += sentence(i * 3 + n).toUtf8() + '\n';
        // One capture in fifty holds the rare word the benchmark looks for.
        if (i % 50 == 0)
            notes += "the walrus plan\n";
        if (!write(folder + "/transcript.json", TranscriptSegment::encodeList(segments)) ||
            !write(folder + "/notes.md", notes) ||
            !write(folder + "/handoffs/notes.md", "## Summary\n- **" + sentence(i).toUtf8() + "**\n- next steps\n"))
            return false;
        records.prepend(CaptureRecord{folder, meta});
    }
    return true;
}

double ms(QElapsedTimer &timer) { return timer.nsecsElapsed() / 1e6; }

// VmRSS of this process in MB, or -1.
double residentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = 10000;
    QTemporaryDir dir;
    QList<CaptureRecord> records;
    if (!build(dir.path(), count, records)) {
        std::fprintf(stderr, "could not write the library\n");
        return 1;
    }
    ContextLibrary library(dir.path());
    const QString cacheFile = dir.path() + "/cache/search.index";
    SearchIndex index;
    index.setCacheFile(cacheFile);
    SearchIndex::Sources sources;
    sources.library = &library;
    sources.captures = records;
    const QString query = QStringLiteral("walrus plan");

    QElapsedTimer timer;
    // One ripgrep pass first reads every file once, so that the search's cold
    // start and ripgrep both find them in the page cache.
    const QString rg = QStandardPaths::findExecutable(QStringLiteral("rg"));
    double grep = -1;
    int grepFound = 0;
    if (!rg.isEmpty()) {
        for (int run = 0; run < 4; ++run) {
            QProcess process;
            timer.restart();
            process.start(rg, {"-i", "-F", "-l", "-e", "walrus", "-e", "plan", dir.path() + "/captures"});
            process.waitForFinished(-1);
            const double took = ms(timer);
            if (run > 0)
                grep = grep < 0 ? took : std::min(grep, took);
            grepFound = process.readAllStandardOutput().count('\n');
        }
    }

    // One search: what it found, its time and the processor time it took.
    const auto timedSearch = [&](SearchIndex &searched, double &took, double &cpu) {
        timespec cpu0, cpu1;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
        timer.restart();
        const qsizetype found = searched.search(query, sources).captures.size();
        took = ms(timer);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
        cpu = (cpu1.tv_sec - cpu0.tv_sec) * 1e3 + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;
        return found;
    };
    const double residentBefore = residentMB();
    double cold = 0, coldCpu = 0;
    const qsizetype coldFound = timedSearch(index, cold, coldCpu);
    QElapsedTimer saving;
    saving.start();
    index.waitForCacheFile();
    const double saved = ms(saving);

    // As after a start: a new index whose first search takes the cache file.
    SearchIndex restarted;
    restarted.setCacheFile(cacheFile);
    double restart = 0, restartCpu = 0;
    const qsizetype restartFound = timedSearch(restarted, restart, restartCpu);
    const int reused = restarted.documentsReused();

    double warm = 1e18;
    qsizetype warmFound = 0;
    for (int run = 0; run < 5; ++run) {
        timer.restart();
        warmFound = index.search(query, sources).captures.size();
        warm = std::min(warm, ms(timer));
    }

    // What the search page asks for: a word every capture holds, one page of
    // results.
    double common = 1e18;
    qsizetype commonTotal = 0;
    for (int run = 0; run < 5; ++run) {
        timer.restart();
        commonTotal = index.search(QStringLiteral("budget"), sources, 50).total();
        common = std::min(common, ms(timer));
    }

    // The signature pass, with one capture's notes changed by another program.
    const QString changed = records.at(count / 2).folder + "/notes.md";
    write(changed, "a narwhal was added elsewhere\n");
    timer.restart();
    const int rebuilt = index.refresh(sources);
    const double pass = ms(timer);
    const qsizetype narwhal = index.search(QStringLiteral("narwhal"), sources).captures.size();
    const double rss = residentMB();

    std::printf("captures: %d, query \"%s\": %lld found cold, %lld warm\n", count, qPrintable(query),
                qlonglong(coldFound), qlonglong(warmFound));
    std::printf("search cold, no cache file: %.1f ms (%.0f ms of processor time); cache file written in %.0f ms "
                "more, %.1f MB\n",
                cold, coldCpu, saved, QFileInfo(cacheFile).size() / 1048576.0);
    std::printf("search cold after a start (cache file): %.1f ms (%.0f ms of processor time), %d captures reused, "
                "%lld found\n",
                restart, restartCpu, reused, qlonglong(restartFound));
    std::printf("search warm: %.1f ms (best of 5)\n", warm);
    std::printf("search warm, \"budget\" (%lld matches), first 50: %.1f ms (best of 5)\n", qlonglong(commonTotal), common);
    std::printf("signature pass: %.1f ms, %d rebuilt, the changed notes found: %s\n", pass, rebuilt,
                narwhal == 1 ? "yes" : "no");
    std::printf("index: %lld captures, %lld distinct tokens; resident memory %.0f MB (%.0f MB before the first search)\n",
                qlonglong(index.documentCount()), qlonglong(index.tokenCount()), rss, residentBefore);
    if (grep < 0) {
        std::printf("rg: not installed (scripts/install-deps.sh installs ripgrep)\n");
        return 0;
    }
    std::printf("rg -i -F -l (both words, any file): %.1f ms (best of 3), %d files\n", grep, grepFound);
    std::printf("cold after a start / rg: %.2f (goal: at most 1); with no cache file: %.2f\n", restart / grep,
                cold / grep);
    std::printf("warm: %.1f ms (goal: at most 30)\n", warm);
    return 0;
}
