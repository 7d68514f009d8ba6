// The word diff of a text action on long selections: a rewrite with a few
// changes per paragraph, and one that differs everywhere (left unmarked once
// the search's budget runs out), each beside the baseline of splitting both
// texts into tokens. Prints the time and the growth of the peak resident
// memory of each step.
#include "dictation/text_diff.h"

#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

#include <sys/resource.h>

namespace {

long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

const char *words[] = {"budget", "roadmap", "hiring", "launch", "customer", "pricing", "design", "review",
                       "invoice", "migration", "deadline", "feedback", "contract", "onboarding", "analytics"};

// About `bytes` of prose; every `every`-th word is swapped for another when
// `variant` is set, `fresh` gives words the other text never has.
QString prose(qsizetype bytes, int every, bool variant, bool fresh)
{
    QString out;
    out.reserve(bytes + 64);
    for (int i = 0; out.size() < bytes; ++i) {
        QString word = QString::fromLatin1(words[(i * 7) % 15]);
        if (fresh)
            word = QStringLiteral("w%1").arg(i);
        else if (variant && every > 0 && i % every == 0)
            word = QStringLiteral("changed%1").arg(i);
        out += word;
        out += (i % 12 == 11) ? QStringLiteral(".\n") : QStringLiteral(" ");
    }
    return out;
}

void step(const char *name, const QString &a, const QString &b)
{
    const long before = peakKilobytes();
    QElapsedTimer timer;
    timer.start();
    const TextDiff diff(a, b);
    const qint64 ms = timer.elapsed();
    std::printf("%-44s %7lld ms  peak +%6ld MB  %s, %d edits\n", name, static_cast<long long>(ms),
                (peakKilobytes() - before) / 1024, diff.isMarked() ? "marked" : "unmarked", diff.edits());
}

} // namespace

int main()
{
    const qsizetype size = 1 << 20;
    const QString original = prose(size, 0, false, false);
    const QString light = prose(size, 50, true, false);
    const QString other = prose(size, 0, false, true);

    QElapsedTimer timer;
    timer.start();
    const qsizetype tokens = TextDiff::tokens(original).size() + TextDiff::tokens(light).size();
    std::printf("%-44s %7lld ms  (%lld tokens)\n", "baseline: tokens of both 1 MB texts",
                static_cast<long long>(timer.elapsed()), static_cast<long long>(tokens));
    step("1 MB, one word in 50 changed", original, light);
    step("1 MB, every word different", original, other);
    step("40 KB, every word different", original.left(40 << 10), other.left(40 << 10));
    step("40 KB, one word in 50 changed", original.left(40 << 10), light.left(40 << 10));
    return 0;
}
