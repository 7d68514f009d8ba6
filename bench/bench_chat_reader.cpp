// Reading the coding agent's chat logs: ClaudeChatReader::parse() over about
// 50 MB of synthetic, tool-heavy logs (most records are tool calls and large
// tool results, one in twenty a prompt or a text answer), beside a baseline
// that only reads the same bytes and counts their lines. Both run in the same
// process on the same warm files, several rounds each, alternating; the
// medians are printed with their ratio.
//
// Usage: bench_chat_reader [megabytes] [rounds]

#include "assistants/chat_reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Builds JSON-lines session files in a temporary directory, then times two passes over them. Each
// record is serialised to compact JSON, which holds no raw line breaks, and ended with one
// newline, so counting newline bytes later counts records. The session builder strings such
// records together until a file is large enough, and main writes files until the requested total
// is reached. Every round then times the byte-counting pass first and the parser second over the
// same list of paths, and only the medians of those times are compared.
QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// One session file of about `bytes` bytes.
QByteArray session(int index, qint64 bytes)
{
    // Sessions share seven folders: indexes 0 and 7 both land in project-0, while their session
    // ids stay distinct.
    const QString folder = QStringLiteral("/home/me/dev/project-%1").arg(index % 7);
    const QString sessionId = QStringLiteral("session-%1").arg(index);
    const QString output = QString(1800, QLatin1Char('x')) + QStringLiteral(" tool output line\n");
    QByteArray out;
    int n = 0;
    // The size is checked before a record is added, so the result reaches `bytes` and may pass it
    // by part of the last record, which is never cut short.
    while (out.size() < bytes) {
        // Each record is one second later than the one before, so timestamps rise through the
        // file.
        const QString stamp = QDateTime(QDate(2026, 3, 2), QTime(8, 0)).addSecs(n).toUTC().toString(Qt::ISODateWithMs);
        const QString uuid = QStringLiteral("%1-%2").arg(sessionId).arg(n);
        // Every run of twenty records holds one prompt (n % 20 == 0), one text answer (19), nine
        // tool calls (the other odd numbers) and nine tool results (the other even ones). The test
        // for 19 must come before the odd test, which would otherwise take it.
        if (n % 20 == 0) {
            out += compact({{"type", "user"}, {"uuid", uuid}, {"sessionId", sessionId}, {"cwd", folder},
                            {"timestamp", stamp},
                            {"message", QJsonObject{{"role", "user"},
                                                    {"content", QStringLiteral("Please fix the failing test number %1 "
                                                                               "and explain what went wrong.")
                                                                    .arg(n)}}}});
        } else if (n % 20 == 19) {
            out += compact({{"type", "assistant"}, {"sessionId", sessionId}, {"timestamp", stamp},
                            {"message", QJsonObject{{"role", "assistant"},
                                                    {"content", QJsonArray{QJsonObject{
                                                                    {"type", "text"},
                                                                    {"text", QStringLiteral("Fixed it: the fixture "
                                                                                            "was stale (%1).")
                                                                                 .arg(n)}}}}}}});
        } else if (n % 2) {
            out += compact({{"type", "assistant"}, {"sessionId", sessionId}, {"timestamp", stamp},
                            {"message", QJsonObject{{"role", "assistant"},
                                                    {"content", QJsonArray{QJsonObject{
                                                                    {"type", "tool_use"}, {"id", uuid}, {"name", "Bash"},
                                                                    {"input", QJsonObject{{"command", "make test"}}}}}}}}});
        } else {
            out += compact({{"type", "user"}, {"uuid", uuid}, {"sessionId", sessionId}, {"cwd", folder},
                            {"timestamp", stamp},
                            {"message", QJsonObject{{"role", "user"},
                                                    {"content", QJsonArray{QJsonObject{{"type", "tool_result"},
                                                                                       {"tool_use_id", uuid},
                                                                                       {"content", output}}}}}}});
        }
        ++n;
    }
    return out;
}

// Takes its own copy, so sorting leaves the caller's rounds in order. `values` must not be empty.
// With an even count the upper of the two middle values is returned: for four values, index 2.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 50;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 5;

    QTemporaryDir dir;
    const qint64 perFile = 2 * 1024 * 1024;
    QStringList files;
    qint64 total = 0;
    // Each file holds at least 2 MiB, so the default of 50 gives 25 files.
    for (int i = 0; total < megabytes * 1024 * 1024; ++i) {
        const QString path = dir.path() + QStringLiteral("/session-%1.jsonl").arg(i);
        QFile file(path);
        const QByteArray bytes = session(i, perFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 1;
        // The path is kept for both passes; `file` closes at the end of this iteration, which
        // flushes its buffered bytes before anything reads them.
        files << path;
        total += bytes.size();
    }

    std::vector<double> baseline, reader;
    qint64 lines = 0, entries = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        // Reset each round, so the printed count is that of one pass, not the sum of all rounds.
        lines = 0;
        for (const QString &path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return 1;
            const QByteArray bytes = file.readAll();
            // `++p` steps past the newline just found. For "a\nb\n" the hits are at offsets 1 and
            // 3; p then equals `end`, the search length is zero and memchr returns null, ending
            // the loop.
            for (const char *p = bytes.constData(), *end = p + bytes.size();
                 (p = static_cast<const char *>(std::memchr(p, '\n', end - p))); ++p)
                ++lines;
        }
        baseline.push_back(timer.nsecsElapsed() / 1e6);

        // Restarting here keeps the baseline's time out of the parser's figure.
        timer.restart();
        entries = 0;
        for (const QString &path : files)
            entries += ClaudeChatReader::parse(path).size();
        reader.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("chat logs: %.1f MB in %lld files, %lld records, %lld prompts\n", total / 1048576.0,
                qlonglong(files.size()), qlonglong(lines), qlonglong(entries));
    std::printf("baseline (read bytes, count lines): %8.1f ms\n", median(baseline));
    std::printf("chat reader (parse):                %8.1f ms\n", median(reader));
    // A ratio of the two medians, not a median of per-round ratios; above 1 means parsing took
    // longer than the baseline.
    std::printf("ratio: %.2fx\n", median(reader) / median(baseline));
    return 0;
}
