// Measures the lists of promises that rank by urgency (Needs you, the
// Promises page, a company's open loops, the pill's home, the sidebar's
// count) on the big memory and on one four times as big. Each list is one
// pass that reads every due phrase once through a memo; its time is printed
// beside a baseline measured in the same run, the due phrase of every open
// promise read once each, with how many phrases the pass read and how its
// time grew from 1x to 4x.
#include "big_library.h"
#include "median_time.h"

#include "app/home_entries.h"
#include "library/memory_clock.h"
#include "memory/memory_store.h"
#include "ui/pages/company_pages.h"
#include "ui/pages/promises_view.h"
#include "ui/today/today_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace {

constexpr int kRuns = 9;

// Median wall time of kRuns calls, in milliseconds.
double median(const std::function<void()> &work)
{
    return BenchTime::medianMs(kRuns, [&](int) { work(); });
}

struct Figure
{
    double ms = 0;
    quint64 reads = 0;  // due phrases read by one pass
};

// The lists and the baseline on the big memory grown `scale` times.
std::map<QString, Figure> measure(int scale, const QDateTime &now, QStringList &names)
{
    QTemporaryDir dir;
    BigLibrary::makeMemory(dir.path(), 10000 * scale, 2000 * scale);
    QList<PromiseItem> all;
    for (const QString &line : TextUtils::readUtf8(dir.path() + "/promises.md").value_or(QString()).split('\n'))
        if (const auto promise = MemoryStore::parsePromise(line))
            all << *promise;
    QStringList members;  // a company of fifty people
    for (int i = 0; i < 50; ++i)
        members << QString("person-%1").arg(i);
    HomeInputs in;
    in.now = now;
    in.promises = all;
    in.promisesDay = now.date();
    const QDate day = now.date();

    const QList<std::pair<QString, std::function<void()>>> passes{
        {"baseline: every open promise's phrase read",
         [&] {
             for (const PromiseItem &p : std::as_const(all))
                 if (!p.done)
                     MemoryStore::dueInfoOf(p);
         }},
        {"Needs you (the first four)", [&] { TodayPage::needsYou(all, now, TodayPage::shownNeedsYou); }},
        {"Promises page, the user's side", [&] { PromisesViewModel::groups(all, PromisesViewModel::mine, now); }},
        {"a company's open loops (50 people)",
         [&] {
             MemoryStore::DueMemo memo;
             CompanyPageModel::loopsOf(members, all, now, memo);
         }},
        {"the pill's home, promises due", [&] { HomeEntries::promises(in, {}); }},
        {"the sidebar's due count", [&] { MemoryStore::dueAmong(all, day, false); }},
    };
    std::map<QString, Figure> figures;
    names.clear();
    for (const auto &[name, pass] : passes) {
        names << name;
        const quint64 before = PromiseItem::dueReads();
        pass();
        const quint64 reads = PromiseItem::dueReads() - before;
        figures[name] = Figure{median(pass), reads};
    }
    std::printf("x%d: %lld promises, %lld open\n", scale, qlonglong(all.size()),
                qlonglong(std::count_if(all.cbegin(), all.cend(), [](const PromiseItem &p) { return !p.done; })));
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QDateTime now(QDate(2025, 3, 5), QTime(10, 30));
    MemoryClock::setFixed(now);
    QStringList names;
    const auto one = measure(1, now, names);
    const auto four = measure(4, now, names);
    const QString baseline = "baseline: every open promise's phrase read";
    std::printf("\n%-44s %10s %10s %8s %12s %12s\n", "pass", "x1 (ms)", "x4 (ms)", "factor", "x4/baseline",
                "reads x1|x4");
    for (const QString &name : names) {
        const Figure &a = one.at(name);
        const Figure &b = four.at(name);
        std::printf("%-44s %10.2f %10.2f %8.2f %12.2f %6llu|%llu\n", qPrintable(name), a.ms, b.ms, b.ms / a.ms,
                    b.ms / four.at(baseline).ms, qulonglong(a.reads), qulonglong(b.reads));
    }
    std::printf("\ngoal: each pass grows no faster than the memory (factor at most 4) and reads each due phrase once\n");
    return 0;
}
