// Measures building the pill's home list over a memory of 10,000 promises and
// a full inbox (ten items: results with their hand-offs, answers, briefs and
// action runs), beside the memory's due promises alone in the same run: the
// list's own work on top of the one query it makes of the memory. Each is
// measured warm (the memory's due list kept for the day) and cold (a new day,
// so the due list is worked out afresh).
#include "big_library.h"
#include "median_time.h"

#include "app/home_entries.h"
#include "library/memory_clock.h"
#include "memory/memory_store.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kPromises = 10000;
constexpr int kRuns = 21;

double median(const std::function<void(int)> &work)
{
    return BenchTime::medianMs(kRuns, work);
}

void row(const char *what, double ms, double baseline)
{
    std::printf("%-40s %10.3f ms   baseline %8.3f ms   ratio %6.2fx\n", what, ms, baseline, ms / baseline);
}

HomeInputs inputs(const QDateTime &now)
{
    HomeInputs in;
    in.now = now;
    for (int i = 0; i < 300; ++i) {
        CaptureRecord r;
        r.folder = QString("/library/captures/c%1").arg(i);
        r.meta.kind = i % 2 ? CaptureKind::meeting : CaptureKind::thought;
        r.meta.title = QString("Capture %1").arg(i);
        r.meta.startedAt = now.addSecs(-3600 * i);
        in.captures.append(r);
    }
    for (int i = 0; i < 12; ++i) {
        PrepEvent e;
        e.id = QString("e%1").arg(i);
        e.title = QString("Meeting %1").arg(i);
        e.start = now.addSecs(1800 * (i - 1));
        e.end = e.start.addSecs(1800);
        e.attendees = {{"Ana", {}}, {"Ben", {}}, {"Cy", {}}};
        e.link = QUrl("https://meet.google.com/abc-defg-hij");
        in.agenda << e;
    }
    for (int i = 0; i < 8; ++i) {
        Engine engine;
        engine.id = QString("engine%1").arg(i);
        engine.name = QString("Make thing %1").arg(i);
        in.engines << engine;
        in.handoffEngines << engine;
    }
    for (int i = 0; i < 50; ++i) {
        ActionRun run;
        run.id = QString("r%1").arg(i);
        run.app = "Linear";
        run.status = i == 0 ? ActionRun::Status::running : ActionRun::Status::done;
        run.items = {{"Ticket", QString("https://linear.app/t/%1").arg(i), true}};
        in.runs << run;
    }
    in.inbox = {InboxItem::result("engine1", "c1"), InboxItem::handoff("c1"), InboxItem::result("engine2", "c1"),
                InboxItem::answerItem({"What is due?", "", {}, "t1", {}}), InboxItem::prep("c4", "Brief", now),
                InboxItem::action("r3"), InboxItem::handoff("c5"), InboxItem::result("notes", "c7"),
                InboxItem::action("r9"), InboxItem::ideasItem({})};
    in.canOpen = [](const ActionRun &run) { return !run.items.isEmpty(); };
    return in;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_STATE_HOME", (home.path() + "/.local/state").toUtf8());
    qputenv("PELKO_ROOT", (home.path() + "/Pelko").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDateTime now(QDate(2025, 3, 5), QTime(10, 30));
    MemoryClock::setFixed(now);
    BigLibrary::makeMemory(home.path() + "/Pelko/memory", kPromises, 2000);
    MemoryStore &store = MemoryStore::shared();
    store.bootstrap();
    HomeInputs in = inputs(now);
    std::printf("memory: %lld promises; inbox: %lld items; due today: %lld\n", qlonglong(store.promises().size()),
                qlonglong(in.inbox.size()), qlonglong(store.duePromises(false).size()));

    // The list as the page builds it: the due promises, then every group.
    qint64 built = 0;
    auto list = [&] {
        in.promises = store.promises();
        in.promisesDay = MemoryClock::now().date();
        built += HomeEntries::all(in, {}).size();
    };
    // Cold: each run on another day, so the memory works its due list out again.
    auto onDay = [&](int i) { MemoryClock::setFixed(now.addDays(1 + i)); };

    const double dueWarm = median([&](int) { store.duePromises(false); });
    const double listWarm = median([&](int) { list(); });
    const double dueCold = median([&](int i) {
        onDay(i);
        store.duePromises(false);
    });
    const double listCold = median([&](int i) {
        onDay(i + kRuns);
        list();
    });
    std::printf("\n%-40s %10s      %-17s   %s\n", "operation", "time", "baseline", "ratio");
    row("duePromises(false), kept for the day", dueWarm, dueWarm);
    row("home list, due list kept", listWarm, dueWarm);
    row("duePromises(false), new day", dueCold, dueCold);
    row("home list, new day", listCold, dueCold);
    std::printf("\n(%lld entries built)\ngoal: the home list within 1.5x of its due-promises query on a new day\n",
                qlonglong(built));
    return 0;
}
