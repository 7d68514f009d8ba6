// How long the real app keeps its main loop from its events with a large
// library: 10,000 captures, 2,000 people pages, 10,000 promises, 1,000 Ask
// conversations and 5,000 calendar events. The app runs on the test display
// with its lateness probe on (PELKO_STALL_PROBE: a 5 ms timer that writes its
// longest lateness every 100 ms, whole and the main thread's own, which
// leaves out the loop's waits for events that the machine drew out); the
// bench starts it, opens Today, searches
// for a word every capture holds and for a rare one, pages the calendar,
// opens a person page and a 2-hour transcript. For each step it prints the
// longest stall (the main thread's own, and whole) until the app is quiet
// again, how long the pill took to grow
// under the pointer right after the step began, and the resident memory;
// the same steps on an empty library are printed beside them. The probe runs
// from the start of the app's main loop; the set-up before it, when no
// window is shown yet, is printed as a time of its own.
//
// Run it under the test display (scripts/test-services.sh):
//   bench_app_stall [--big-only] [--timeline]
// --timeline lists every late tick beside the app's log line before it, and
// when each step began.
// Goals: no step stalls longer than 50 ms (16 ms is one frame), the pill
// answers a hover within 100 ms, resident memory under 500 MB at the end.

#include "big_library.h"
#include "testsupport.h"
#include "x_desk.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

using TestSupport::xdotool;

namespace {

constexpr int kCaptures = 10000;
const QString kRareWord = QStringLiteral("quillwort");

struct Step
{
    QString name;
    double stall = -1;     // ms, the longest own lateness from the step's start until quiet
    double whole = -1;     // ms, the same with the loop's waits the machine drew out
    double hover = -1;     // ms until the pill grew under the pointer; -1: it did not
    double rssMB = -1;
    double tookMs = -1;    // until the step's page showed and the loop was quiet
    QString memory;        // where the resident memory lies (see breakdown())
    qint64 fromMs = 0;     // when it began, ms since 1970
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

double residentMB(qint64 pid)
{
    for (const QByteArray &line : readAll(QStringLiteral("/proc/%1/status").arg(pid)).split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// The resident memory by kind of mapping, from /proc/<pid>/smaps: the main
// heap, other anonymous memory (thread arenas, stacks, big allocations,
// graphics buffers), and mapped files (libraries, fonts, caches).
QString breakdown(qint64 pid)
{
    double heap = 0, anon = 0, file = 0;
    double *into = nullptr;
    for (const QByteArray &line : readAll(QStringLiteral("/proc/%1/smaps").arg(pid)).split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.isEmpty() || parts.first().isEmpty())
            continue;
        if (parts.first().contains('-') && !parts.first().endsWith(':')) {
            const QByteArray name = parts.size() >= 6 ? parts.at(5) : QByteArray();
            into = name == "[heap]" ? &heap : name.isEmpty() || name.startsWith('[') ? &anon : &file;
            // Deleted shared memory files (graphics buffers) count as anonymous.
            if (name.startsWith("/memfd:") || name.startsWith("/dev/shm") || name.startsWith("/SYSV"))
                into = &anon;
        } else if (parts.first() == "Rss:" && into && parts.size() >= 2) {
            *into += parts.at(1).toDouble() / 1024.0;
        }
    }
    return QStringLiteral("heap %1, other anonymous %2, files %3 MB").arg(heap, 0, 'f', 0).arg(anon, 0, 'f', 0)
        .arg(file, 0, 'f', 0);
}

// A home with the settings, the calendars and (for the big run) the library.
struct Home
{
    QTemporaryDir dir;
    QString transcriptCapture;  // the capture with a 2-hour transcript

    QString root() const { return dir.path() + "/Pelko"; }
    QString log() const { return dir.path() + "/.local/state/Pelko/handoff.log"; }
    QString calendars() const { return dir.path() + "/calendars"; }

    bool build(bool big)
    {
        QDir().mkpath(dir.path() + "/.config/Pelko");
        QDir().mkpath(dir.path() + "/.local/share");
        QDir().mkpath(root());
        if (!BigLibrary::writeFile(dir.path() + "/.config/Pelko/settings.conf",
                                   "[General]\nonboarded=true\nmeetingPrepEnabled=false\n"))
            return false;
        // Two calendars with a meeting every other day around now, so the
        // card has pages to turn.
        if (!BigLibrary::buildCalendars(calendars(), big ? 20 : 0, big ? 4980 : 0))
            return false;
        const QDateTime soon = QDateTime::currentDateTimeUtc().addDays(1);
        for (int d = 0; d < 30; ++d) {
            const QString uid = QStringLiteral("soon-%1").arg(d);
            const QByteArray start = soon.addDays(d).toString("yyyyMMdd'T'HHmmss'Z'").toUtf8();
            QDir().mkpath(calendars() + "/work");
            if (!BigLibrary::writeFile(calendars() + "/work/" + uid + ".ics",
                                       "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VEVENT\r\nUID:"
                                           + uid.toUtf8() + "\r\nSUMMARY:Planning " + uid.toUtf8()
                                           + "\r\nDTSTART:" + start + "\r\nDURATION:PT45M\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"))
                return false;
        }
        QDir().mkpath(root() + "/captures");
        if (big) {
            if (!BigLibrary::buildLibrary(root(), kCaptures))
                return false;
            // Notes keep meetings and notes without a transcript from
            // counting as empty (and going to the Trash at start).
            const QString captures = root() + "/captures";
            const QStringList names = QDir(captures).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
            for (qsizetype i = 0; i < names.size(); ++i)
                BigLibrary::writeFile(captures + '/' + names.at(i) + "/notes.md",
                                      i == names.size() / 2 ? "the " + kRareWord.toUtf8() + " grows by the pond"
                                                            : "what was agreed, in a few words");
            BigLibrary::makeMemory(root() + "/memory", 10000, 2000);
            QDir().mkpath(root() + "/asks");
            for (int i = 0; i < 1000; ++i) {
                const QByteArray date = QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC).addSecs(i * 3600LL * 7)
                                            .toString(Qt::ISODate).toUtf8();
                QByteArray text = "---\ncreated: " + date + "\n---\n\n# Question " + QByteArray::number(i) + "\n\n";
                for (int t = 0; t < 4; ++t)
                    text += "### Me · " + date + "\nWhat did we agree about item " + QByteArray::number(t)
                            + "?\n\n### Corvalint Bar\nThe team agreed to ship it on Friday.\n\n";
                if (!BigLibrary::writeFile(root() + QStringLiteral("/asks/chat-%1.md").arg(i), text))
                    return false;
            }
        }
        // A finished meeting of two hours with its transcript.
        CaptureMeta meta;
        meta.kind = CaptureKind::meeting;
        meta.title = QStringLiteral("Two-hour planning");
        meta.startedAt = QDateTime::currentDateTimeUtc().addDays(-1).addSecs(-(qint64(QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay()) / 1000));
        meta.startedAt = meta.startedAt.addSecs(10 * 3600);
        meta.endedAt = meta.startedAt.addSecs(7200);
        meta.memorizedAt = meta.endedAt->addSecs(60);
        meta.sources = {"mic", "system"};
        transcriptCapture = TextUtils::folderStamp(meta.startedAt) + "-meeting-long";
        const QString folder = root() + "/captures/" + transcriptCapture;
        QList<TranscriptSegment> segments;
        for (int s = 0; s < 1200; ++s)
            segments.append(TranscriptSegment{QUuid::createUuid(), s % 2 ? Speaker::them : Speaker::me, s * 6.0,
                                              QStringLiteral("Line %1 of the planning, about dates, owners and what ships "
                                                             "first, said in a few more words than needed.")
                                                  .arg(s)});
        return QDir().mkpath(folder) && BigLibrary::writeFile(folder + "/meta.json", meta.encode())
               && BigLibrary::writeFile(folder + "/transcript.json", TranscriptSegment::encodeList(segments));
    }

    QProcessEnvironment environment(const QString &probe) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir.path());
        env.insert("XDG_CONFIG_HOME", dir.path() + "/.config");
        env.insert("XDG_STATE_HOME", dir.path() + "/.local/state");
        env.insert("XDG_DATA_HOME", dir.path() + "/.local/share");
        env.insert("XDG_CACHE_HOME", dir.path() + "/.cache");
        env.insert("PELKO_ROOT", root());
        env.insert("PELKO_CALENDARS", calendars());
        env.insert("PELKO_STALL_PROBE", probe);
        env.remove("PELKO_SETTINGS");
        env.insert("QT_QPA_PLATFORM", "xcb");
        // The agents are the fake ones that answer "not signed in" at once.
        env.insert("PATH", QStringLiteral(PELKO_FAKE_AGENTS) + ':' + env.value("PATH"));
        return env;
    }
};

// One probe line: when (ms since 1970) and the longest lateness of the 100 ms
// before, whole and the main thread's own.
struct Sample
{
    qint64 at;
    double late;
    double own;
};

QList<Sample> samples(const QString &probe)
{
    QList<Sample> out;
    for (const QByteArray &line : readAll(probe).split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3)
            out.append(Sample{parts[0].toLongLong(), parts[1].toDouble(), parts[2].toDouble()});
    }
    return out;
}

class Run
{
public:
    Run(Home &home, const QString &label)
        : home_(home)
        , label_(label)
        , probe_(home.dir.path() + "/stall-probe.txt")
    {
    }
    ~Run()
    {
        if (app_.state() != QProcess::NotRunning) {
            app_.terminate();
            if (!app_.waitForFinished(20000)) {
                app_.kill();
                app_.waitForFinished(5000);
            }
        }
    }

    QList<Step> steps;
    double launchMs = -1;  // from "launch" to "ready" in the app's log: the set-up before the main loop

    bool go()
    {
        xdotool({"mousemove", "5", "5"});
        app_.setProcessEnvironment(home_.environment(probe_));
        app_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app_.setStandardOutputFile(QProcess::nullDevice());

        step("start", [&] {
            app_.start(PELKO_APP_BINARY, {});
            return app_.waitForStarted(10000);
        }, [&] { return logged(QRegularExpression("INFO \\[app\\] ready$")) && !desk_.pills().isEmpty(); });
        launchMs = launchTook();
        step("open Today", [&] { return open("today"); }, [&] { return lastPage() == "today"; });
        library_ = desk_.windows("Corvalint Bar Library").value(0);
        if (!library_) {
            std::fprintf(stderr, "%s: no Library window\n", qPrintable(label_));
            return false;
        }
        xdotool({"windowfocus", "--sync", QString::number(library_)});
        const auto search = [&](const QString &word) {
            return [this, word] {
                return xdotool({"key", "ctrl+k"}) && xdotool({"key", "ctrl+a"})
                       && xdotool({"type", "--delay", "20", word});
            };
        };
        step("search a word every capture holds", search("sync"), [&] { return lastPage() == "results"; });
        step("search a rare word", search(kRareWord), [&] { return lastPage() == "results"; });
        xdotool({"key", "Escape"});
        waitFor([&] { return lastPage() == "today"; }, 10000);
        quiet(15000);
        step("page the calendar (Later)", [&] { return clickLater(); },
             [&] { return logged(QRegularExpression("INFO \\[today\\] calendar shows ")); });
        // The empty library has no such person: its page is the one for a
        // place that is not there.
        step("open a person page", [&] { return open("person/person-7"); },
             [&] { return lastPage().startsWith("person") || lastPage().startsWith("notFound"); });
        step("open a 2-hour transcript", [&] { return open("capture/" + home_.transcriptCapture); },
             [&] { return lastPage().contains(home_.transcriptCapture); });
        return true;
    }

    // Each late tick (over 16 ms) beside the app's last log line before it.
    void printTimeline() const
    {
        const QStringList lines = logLines();
        std::printf("\n%s: ticks later than 16 ms (own | whole), after the app's last log line before each\n",
                    qPrintable(label_));
        for (const Sample &s : samples(probe_)) {
            if (s.late <= 16)
                continue;
            // The probe writes a sample up to 100 ms after its late tick.
            const QString at = QDateTime::fromMSecsSinceEpoch(s.at).toString("yyyy-MM-dd HH:mm:ss.zzz");
            QString before;
            for (const QString &line : lines) {
                if (line.left(23) > at)
                    break;
                before = line;
            }
            std::printf("  %s %6.1f | %6.1f ms  | %s\n", qPrintable(at.mid(11)), s.own, s.late, qPrintable(before.mid(11)));
        }
        std::printf("%s: when each step began\n", qPrintable(label_));
        for (const Step &step : steps)
            std::printf("  %s  %s\n", qPrintable(QDateTime::fromMSecsSinceEpoch(step.fromMs).toString("HH:mm:ss.zzz")),
                        qPrintable(step.name));
    }

private:
    // A second start with the app's own environment hands the place over.
    bool open(const QString &place)
    {
        QProcess second;
        second.setProcessEnvironment(home_.environment(probe_));
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.start(PELKO_APP_BINARY, {"--open", place});
        if (!second.waitForFinished(20000)) {
            second.kill();
            second.waitForFinished(5000);
            return false;
        }
        return second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0;
    }

    // The time between the app's "launch" and "ready" log lines.
    double launchTook() const
    {
        QDateTime launched, ready;
        for (const QString &line : logLines()) {
            const QDateTime at = QDateTime::fromString(line.left(23), "yyyy-MM-dd HH:mm:ss.zzz");
            if (line.endsWith("INFO [app] launch"))
                launched = at;
            else if (line.endsWith("INFO [app] ready"))
                ready = at;
        }
        return launched.isValid() && ready.isValid() ? launched.msecsTo(ready) : -1;
    }

    QStringList logLines() const { return QString::fromUtf8(readAll(home_.log())).split('\n'); }
    bool logged(const QRegularExpression &pattern) const { return !logLines().filter(pattern).isEmpty(); }
    QString lastPage() const
    {
        const QStringList lines = logLines();
        for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
            const qsizetype at = it->indexOf("INFO [library] page ");
            if (at >= 0)
                return it->mid(at + 20);
        }
        return {};
    }

    static bool waitFor(const std::function<bool()> &done, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            QThread::msleep(10);
        }
        return true;
    }

    // Waits until the probe reported a second without a tick late by over
    // 16 ms of the main thread's own; the longest lateness seen since `from`
    // (ms since 1970), own and whole.
    Sample quiet(int ms, qint64 from = QDateTime::currentMSecsSinceEpoch())
    {
        Sample worst{from, 0, 0};
        waitFor([&] {
            worst = Sample{from, 0, 0};
            qint64 lastLate = from;
            qint64 lastSample = 0;
            for (const Sample &s : samples(probe_)) {
                // A sample written after the step began covers a stall that may
                // have begun before it only when the step caused it: count it.
                if (s.at < from)
                    continue;
                worst.late = std::max(worst.late, s.late);
                worst.own = std::max(worst.own, s.own);
                if (s.own > 16)
                    lastLate = s.at;
                lastSample = s.at;
            }
            return lastSample - lastLate >= 1000;
        }, ms);
        return worst;
    }

    // How long the pill takes to grow under the pointer, then moves away.
    double hover()
    {
        const QList<Window> pills = desk_.pills();
        if (pills.isEmpty())
            return -1;
        const QList<QRect> resting = desk_.inputShape(pills.first());
        if (resting.isEmpty())
            return -1;
        const QPoint at = resting.first().center();
        QElapsedTimer t;
        t.start();
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        const bool grew = waitFor([&] { return desk_.inputShape(pills.first()) != resting; }, 30000);
        const double took = t.nsecsElapsed() / 1e6;
        xdotool({"mousemove", "5", "5"});
        waitFor([&] { return desk_.inputShape(pills.first()) == resting; }, 30000);
        return grew ? took : -1;
    }

    // "Later" sits at the right end of the card's title row, on the column
    // of at most 708 points centred in the page: tried at heights down the
    // top of the page until the card logs its new page.
    bool clickLater()
    {
        const QRect area = desk_.geometry(library_);
        const int before = logLines().filter("INFO [today] calendar shows ").size();
        for (int y = 40; y < 200; y += 6) {
            for (const int fromRight : {36, 40}) {
                // The column ends 24 points inside the page, or at the 708-point
                // column's right edge when the page is wider.
                const int pageLeft = 220;
                const int pageWidth = area.width() - pageLeft;
                const int columnRight = pageLeft + (pageWidth > 756 ? (pageWidth + 708) / 2 : pageWidth - 24);
                const int x = columnRight - fromRight + 24;
                xdotool({"mousemove", QString::number(area.x() + x), QString::number(area.y() + y), "click", "1"});
                if (waitFor([&] { return logLines().filter("INFO [today] calendar shows ").size() > before; }, 150))
                    return true;
            }
        }
        return false;
    }

    void step(const QString &name, const std::function<bool()> &start, const std::function<bool()> &shown)
    {
        Step s;
        s.name = name;
        const qint64 from = QDateTime::currentMSecsSinceEpoch();
        s.fromMs = from;
        QElapsedTimer t;
        t.start();
        if (!start()) {
            std::fprintf(stderr, "%s: could not start \"%s\"\n", qPrintable(label_), qPrintable(name));
            steps.append(s);
            return;
        }
        if (name != "start")
            s.hover = hover();
        if (!waitFor(shown, 120000))
            std::fprintf(stderr, "%s: \"%s\" did not show within 2 minutes\n", qPrintable(label_), qPrintable(name));
        if (name == "start")
            s.hover = hover();
        const Sample worst = quiet(120000, from);
        s.stall = worst.own;
        s.whole = worst.late;
        s.tookMs = t.nsecsElapsed() / 1e6;
        s.rssMB = residentMB(app_.processId());
        s.memory = breakdown(app_.processId());
        steps.append(s);
    }

    Home &home_;
    QString label_;
    QString probe_;
    QProcess app_;
    TestSupport::Desk desk_;
    Window library_ = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString missing = TestSupport::desktopMissing();
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "cannot run: %s\n", qPrintable(missing));
        return 2;
    }
    const bool bigOnly = app.arguments().contains("--big-only");
    const bool timeline = app.arguments().contains("--timeline");

    Home emptyHome;
    Home bigHome;
    if (!emptyHome.build(false) || !bigHome.build(true)) {
        std::fprintf(stderr, "could not write the libraries\n");
        return 1;
    }
    QList<Step> empty;
    double emptyLaunch = -1;
    if (!bigOnly) {
        Run run(emptyHome, "empty library");
        run.go();
        empty = run.steps;
        emptyLaunch = run.launchMs;
        if (timeline)
            run.printTimeline();
    }
    Run run(bigHome, "big library");
    run.go();
    if (timeline)
        run.printTimeline();
    const QList<Step> big = run.steps;

    std::printf("big library: %d captures, 2,000 people, 10,000 promises, 1,000 chats, 5,000 calendar events\n\n",
                kCaptures);
    std::printf("%-36s %22s %10s %22s %20s %10s\n", "step", "longest stall (ms)", "whole", "pill hover (ms)",
                "resident (MB)", "took (s)");
    std::printf("%-36s %10s %11s %10s %10s %11s %9s %10s %10s\n", "", "empty", "big", "big", "empty", "big", "empty",
                "big", "big");
    double worstStall = 0, worstHover = 0, lastRss = 0;
    bool allShown = true;
    for (qsizetype i = 0; i < big.size(); ++i) {
        const Step &b = big.at(i);
        const Step e = empty.value(i);
        std::printf("%-36s %10.1f %11.1f %10.1f %10.1f %11.1f %9.0f %10.0f %10.1f\n", qPrintable(b.name), e.stall,
                    b.stall, b.whole, e.hover, b.hover, e.rssMB, b.rssMB, b.tookMs / 1000);
        worstStall = std::max(worstStall, b.stall);
        worstHover = b.hover < 0 ? 1e9 : std::max(worstHover, b.hover);
        allShown = allShown && b.stall >= 0;
        lastRss = b.rssMB;
    }
    std::printf("\nset-up before the main loop, from \"launch\" to \"ready\" (no window is shown yet): %.0f | %.0f ms\n",
                emptyLaunch, run.launchMs);
    std::printf("\nresident memory by kind (empty | big)\n");
    for (qsizetype i = 0; i < big.size(); ++i)
        std::printf("%-36s %s | %s\n", qPrintable(big.at(i).name), qPrintable(empty.value(i).memory),
                    qPrintable(big.at(i).memory));
    std::printf("\nthe stalls are the main thread's own: \"whole\" also holds the loop's waits for events that the\n"
                "machine drew out (a virtual machine can wake a sleeping loop 10 ms and more late)\n");
    std::printf("\nlongest stall %.1f ms (limit 50, goal 16): %s\n", worstStall,
                worstStall <= 16 ? "goal met" : worstStall <= 50 ? "limit met" : "NOT met");
    std::printf("slowest hover answer %.1f ms (limit 100): %s\n", worstHover, worstHover <= 100 ? "met" : "NOT met");
    std::printf("resident memory at the end %.0f MB (limit 500): %s\n", lastRss, lastRss < 500 ? "met" : "NOT met");
    return allShown ? 0 : 1;
}
