// Library search over 10,000 captures (transcript, notes and one hand-off
// each), cold (nothing prepared) and warm (every capture prepared), beside one
// ripgrep pass over the same folder for the same two words.
#include "library/context_library.h"
#include "library/text_utils.h"
#include "ui/today/search_index.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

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
    SearchIndex index;
    SearchIndex::Sources sources;
    sources.library = &library;
    sources.captures = records;
    const QString query = QStringLiteral("walrus plan");

    QElapsedTimer timer;
    timer.start();
    const qsizetype coldFound = index.search(query, sources).captures.size();
    const double cold = ms(timer);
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

    const QString rg = QStandardPaths::findExecutable(QStringLiteral("rg"));
    double grep = -1;
    int grepFound = 0;
    if (!rg.isEmpty()) {
        for (int run = 0; run < 3; ++run) {
            QProcess process;
            timer.restart();
            process.start(rg, {"-i", "-F", "-l", "-e", "walrus", "-e", "plan", dir.path() + "/captures"});
            process.waitForFinished(-1);
            const double took = ms(timer);
            grep = grep < 0 ? took : std::min(grep, took);
            grepFound = process.readAllStandardOutput().count('\n');
        }
    }

    std::printf("captures: %d, query \"%s\": %lld found cold, %lld warm\n", count, qPrintable(query),
                qlonglong(coldFound), qlonglong(warmFound));
    std::printf("search cold: %.1f ms\nsearch warm: %.1f ms (best of 5)\n", cold, warm);
    std::printf("search warm, \"budget\" (%lld matches), first 50: %.1f ms (best of 5)\n", qlonglong(commonTotal), common);
    if (grep < 0) {
        std::printf("rg: not installed (scripts/install-deps.sh installs ripgrep)\n");
        return 0;
    }
    std::printf("rg -i -F -l (both words, any file): %.1f ms (best of 3), %d files\n", grep, grepFound);
    std::printf("cold / rg: %.2f\nwarm / rg: %.2f (goal: at most 1)\n", cold / grep, warm / grep);
    return 0;
}
