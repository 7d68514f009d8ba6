// Reading wiki links out of hostile page text: WikiLink::all and
// WikiLink::plain on texts of unclosed "[[" (alone, and with a "|" or a lone
// "]" after them), beside a baseline that finds every "[[" of the same text with
// QString::indexOf. Several rounds each, alternating; the medians are printed
// with their ratio (goal: within 4x of the baseline, whatever the length, i.e.
// linear in the text).
//
// Usage: bench_wiki_links [characters] [rounds]

#include "memory/markdown_doc.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int length = argc > 1 ? std::max(4, atoi(argv[1])) : 32768;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 7;
    const QString openers = QStringLiteral("[[").repeated(length / 2);
    const struct
    {
        const char *name;
        QString text;
    } cases[] = {{"unclosed", openers}, {"pipe, no close", openers + QStringLiteral("a|")},
                 {"lone bracket", openers + QStringLiteral("a]b")}};

    for (const auto &c : cases) {
        std::vector<double> parsed, baseline;
        qsizetype sink = 0;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            for (qsizetype i = c.text.indexOf(QLatin1String("[[")); i >= 0; i = c.text.indexOf(QLatin1String("[["), i + 1))
                ++sink;
            baseline.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            sink += WikiLink::all(c.text).size() + WikiLink::plain(c.text).size();
            parsed.push_back(timer.nsecsElapsed() / 1e6);
        }
        const double p = median(parsed), b = median(baseline);
        std::printf("%-16s %7d chars: links %8.3f ms, baseline %8.3f ms, ratio %6.2f (%s)  [%lld]\n", c.name,
                    int(c.text.size()), p, b, p / std::max(b, 1e-6), p <= 4 * b ? "within 4x" : "MISSED",
                    static_cast<long long>(sink));
    }
    return 0;
}
