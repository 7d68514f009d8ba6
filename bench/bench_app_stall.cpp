// How long the real app keeps its main loop from its events on a library
// grown to what a heavy user reaches: 10,000 captures, 2,000 people pages,
// 10,000 promises (6,000 open), 1,000 Ask conversations and one of a
// megabyte, 5,000 calendar events, a 4-hour transcript, 2,000 action runs
// and the coding agent's chat logs of today (1,000 sessions). The app runs on
// the test display with its lateness probe on (PELKO_STALL_PROBE: a 5 ms
// timer that writes its longest lateness every 100 ms, whole and the main
// thread's own, which leaves out the loop's waits for events that the
// machine drew out) and its test hooks (PELKO_TEST_HOOKS: `--where` tells
// where a control is on screen, to click it).
//
// The bench starts the app and opens Today, then walks every place of the
// Library as the app itself lists them (LibraryViewModel::places: a place
// added there is walked too; places that name an item get one of the
// library's), with the main actions of each page (those of the table below,
// and on every page that scrolls a drag of its scroll bar to the end), the
// two searches, and the panels beside the Library (the pill's home page,
// Settings with the assistants its buttons start: the ideas pass, the chat
// import as it is switched on and again from its button), and the windows
// opened over other apps (the rewrite panel by its hot key over a
// selection, the meeting's notepad as a meeting starts in a call), and the
// meeting's stop by its hot key. The fake agent
// answers the ideas pass and the meeting brief Today's calendar asks for. For each step it prints the longest stall (the main thread's
// own, and whole) until the app is quiet again, how long the pill took to
// grow under the pointer right after the step began, and the resident
// memory; the same steps on an empty library are printed beside them, and
// the pages of the window that no place reached. Every page is measured both
// ways: a step comes to it and a step leaves it (back to Today from the brief
// it opened and from the last place, the search results left with Escape),
// and the pages no step left are printed too. The probe runs from the
// start of the app's main loop; the set-up before it, when no window is
// shown yet, is printed as a time of its own.
//
// Run it under the test display (scripts/test-services.sh):
//   bench_app_stall [--big-only] [--timeline] [--scale N] [--growth] [--repeat N] [--only kind,kind]
// PELKO_BENCH_APP names another build of the app to walk (an earlier one,
// for figures before and after a change).
// --only walks the start, Today and the places of the listed kinds alone
// (to look at a few pages on a big library without the whole walk), and
// the searches when "search" is listed, the Settings panel when "settings"
// is, the windows over other apps when "windows" is.
// --timeline lists every late tick beside the app's log line before it, and
// when each step began. --scale N grows the library N times (the single big
// items stay as they are). --growth walks the big library at 1x and 4x and
// prints how each step's cost grew: each step is matched to its like in the
// other walk by the place it was made at and its name (the same action on
// two pages is two steps), with the factor of its stall and a mark where it
// grew more than the library did; the empty library's walk is printed beside
// them, and every step shows in each of the three walks its whole, the
// pill's hover answer and the resident memory, as the single walk does. --repeat N makes every walk N times and prints each step's median
// stall and the worst of the N, so that one noisy walk does not decide.
// Goals: no step stalls longer than 50 ms (16 ms is one frame), the pill
// answers a hover within 100 ms, resident memory under 500 MB at the end
// (the highest it reached at any time, the app's VmHWM, is printed beside it).

#include "agents/action_run.h"
#include "big_library.h"
#include "child_process.h"
#include "library/pelko_json.h"
#include "selected_text.h"
#include "testsupport.h"
#include "ui/library_window/library_view_model.h"
#include "ui/windows/text_action_window.h"
#include "x_desk.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

using TestSupport::xdotool;

namespace {

const QString kRareWord = QStringLiteral("quillwort");

// The pill was open at the step (its own page): it has nothing to grow
// into, so a hover tells nothing there.
constexpr double kOpen = -2;

struct Step
{
    QString name;
    // The place the walk was at (its kind and which of its sample items,
    // empty before the places), and the step's own key: the place, the name
    // and how often that name came at that place before. The same action
    // on several pages, or on several items of a kind, is a step of its own
    // in each, matched to its like in another run by that key.
    QString place;
    QString key;
    double stall = -1;     // ms, the longest own lateness from the step's start until quiet
    double worst = -1;     // ms, the longest of `stall` over the repeated walks (see merged())
    double whole = -1;     // ms, the same with the loop's waits the machine drew out
    double hover = -1;     // ms until the pill grew under the pointer; -1: it did not; kOpen: it was open
    double rssMB = -1;
    double peakMB = -1;    // the highest resident memory of the app so far (VmHWM)
    double tookMs = -1;    // until the step's page showed and the loop was quiet
    QString memory;        // where the resident memory lies (see breakdown())
    qint64 fromMs = 0;     // when it began, ms since 1970
    bool done = true;      // the step could be made and showed
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A figure of /proc/<pid>/status in MB: the resident memory now ("VmRSS:")
// or the highest it has been since the start ("VmHWM:"), which also shows
// the peaks between two steps (a load's lists read on the workers while the
// main thread still holds the ones before).
double statusMB(qint64 pid, const QByteArray &field)
{
    for (const QByteArray &line : readAll(QStringLiteral("/proc/%1/status").arg(pid)).split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

double residentMB(qint64 pid)
{
    return statusMB(pid, "VmRSS:");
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
    // Items of the library the walk opens, by the kind of place that names
    // them: a meeting and a note with a 4-hour transcript, a screenshot, a
    // chat session, a person, a project and a company.
    QMap<QString, QStringList> samples;
    QString bigThread;  // the conversation of a megabyte

    QString root() const { return dir.path() + "/Pelko"; }
    QString log() const { return dir.path() + "/.local/state/Pelko/handoff.log"; }
    QString calendars() const { return dir.path() + "/calendars"; }

    // A capture of a 4-hour meeting or note, finished yesterday, with its
    // transcript; or begun today at midnight (`today`), the day's capture the
    // ideas pass reads, its notes asking the fake agent for an answer.
    bool writeLongCapture(CaptureKind kind, const QString &name, const QString &title, bool today = false)
    {
        CaptureMeta meta;
        meta.kind = kind;
        meta.title = title;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        meta.startedAt = today ? QDate::currentDate().startOfDay().toUTC() : QDateTime(now.date().addDays(-1), QTime(8, 0), Qt::UTC);
        meta.endedAt = meta.startedAt.addSecs(today ? 60 : 4 * 3600);
        meta.memorizedAt = meta.endedAt->addSecs(60);
        meta.sources = kind == CaptureKind::meeting ? QStringList{"mic", "system"} : QStringList{"mic"};
        const QString id = TextUtils::folderStamp(meta.startedAt) + "-" + name;
        const QString folder = root() + "/captures/" + id;
        QList<TranscriptSegment> segments;
        for (int s = 0; s < 2400; ++s)
            segments.append(TranscriptSegment{QUuid::createUuid(), s % 2 ? Speaker::them : Speaker::me, s * 6.0,
                                              QStringLiteral("Line %1 of the planning, about dates, owners and what ships "
                                                             "first, said in a few more words than needed.")
                                                  .arg(s)});
        if (!today)
            samples["capture"] << id;
        return QDir().mkpath(folder) && BigLibrary::writeFile(folder + "/meta.json", meta.encode())
               && BigLibrary::writeFile(folder + "/transcript.json", TranscriptSegment::encodeList(segments))
               && BigLibrary::writeFile(folder + "/notes.md", today ? "fake-reply:ideas" : "what was agreed, in a few words");
    }

    // What the fake agent answers the ideas pass and a meeting brief (asked
    // for in the day's capture and in the meetings' notes).
    QString replies() const { return dir.path() + "/replies"; }
    bool writeReplies() const
    {
        const auto result = [](const QString &text) {
            return QJsonDocument(QJsonObject{{"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"result", text}})
                .toJson(QJsonDocument::Compact);
        };
        const QString ideas = QStringLiteral(R"({"ideas":[{"hook":"Ship the plan on Friday","angle":"Dates and owners",)"
                                             R"("capture":"today"}]})");
        return QDir().mkpath(replies()) && BigLibrary::writeFile(replies() + "/ideas", result(ideas))
               && BigLibrary::writeFile(replies() + "/brief", result("# Brief\n\nAna owes the pricing sheet."));
    }

    // The coding agent's chat logs of today: `sessions` logs over twenty
    // projects, five requests each with their answers; each call writes them
    // anew, with later times and new requests.
    QString chatLogs() const { return dir.path() + "/.claude/projects"; }
    int chatSessions = 0;
    bool writeChatLogs(int sessions, int round) const
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QDateTime dayStart = QDate::currentDate().startOfDay().toUTC();
        for (int i = 0; i < sessions; ++i) {
            const QString project = QStringLiteral("project-%1").arg(i % 20);
            const QString folder = chatLogs() + "/-home-me-dev-" + project;
            QByteArray text;
            for (int r = 0; r < 5 * round; ++r) {
                const QDateTime at = std::max(dayStart, now.addSecs(-(i * 5 + r) % 3000 - 1));
                const QByteArray session = "session-" + QByteArray::number(i);
                text += R"({"type":"user","message":{"role":"user","content":"Please fix item )" + QByteArray::number(r)
                        + R"( of the build"},"timestamp":")" + at.toString(Qt::ISODateWithMs).toUtf8()
                        + R"(","cwd":"/home/me/dev/)" + project.toUtf8() + R"(","uuid":")" + session + "-"
                        + QByteArray::number(r) + R"(","sessionId":")" + session + "\"}\n"
                        + R"({"type":"assistant","message":{"content":[{"type":"text","text":"Fixed it, the build passes."}]}})"
                        + "\n";
            }
            if (!QDir().mkpath(folder) || !BigLibrary::writeFile(folder + QStringLiteral("/session-%1.jsonl").arg(i), text))
                return false;
        }
        return true;
    }

    // Action runs sent over the years, finished.
    bool writeActionRuns(int count) const
    {
        const QString folder = root() + "/actions";
        QDir().mkpath(folder);
        for (int i = 0; i < count; ++i) {
            ActionRun run;
            run.started = QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC).addSecs(i * 3600LL);
            run.id = TextUtils::folderStamp(run.started) + QStringLiteral("-linear-%1").arg(i);
            run.key = ActionRun::keyOf("linear", QString::number(i));
            run.app = "Linear";
            run.connectorID = "linear";
            run.icon = "linear";
            run.instruction = "Create one task for each action item";
            run.content = QStringLiteral("- [ ] Item %1 of the sync").arg(i);
            run.about = "Weekly sync";
            run.status = ActionRun::Status::done;
            run.finished = run.started.addSecs(40);
            run.summary = "Created 1 task";
            run.items = {{QStringLiteral("Item %1").arg(i), QStringLiteral("https://linear.app/acme/issue/ENG-%1").arg(i), true}};
            if (!BigLibrary::writeFile(folder + '/' + run.id + ".json", PelkoJson::encode(run.toJson())))
                return false;
        }
        return true;
    }

    // The conversation of a megabyte, the newest.
    bool writeBigThread()
    {
        bigThread = QStringLiteral("chat-of-a-megabyte");
        return BigLibrary::writeBigThread(root() + "/asks/" + bigThread + ".md");
    }

    bool build(bool big, int scale)
    {
        QDir().mkpath(dir.path() + "/.config/Pelko");
        QDir().mkpath(dir.path() + "/.local/share");
        QDir().mkpath(root());
        // Today's promise reminder counts as given: it would show the due
        // promises in the pill in the middle of a step.
        if (!BigLibrary::writeFile(dir.path() + "/.config/Pelko/settings.conf",
                                   "[General]\nonboarded=true\nmeetingPrepEnabled=false\npromiseRemindersLastDay="
                                       + QDate::currentDate().toString(Qt::ISODate).toUtf8() + "\n"))
            return false;
        // Two calendars with a meeting every other day around now, so the
        // card has pages to turn.
        if (!BigLibrary::buildCalendars(calendars(), big ? 20 * scale : 0, big ? 4980 * scale : 0))
            return false;
        // The meetings with people ask the fake agent for their brief:
        // whichever is the next one when the walk writes it, the brief is
        // written.
        for (const QString &calendar : {QStringLiteral("/work"), QStringLiteral("/home")}) {
            for (const QFileInfo &file : QDir(calendars() + calendar).entryInfoList({"*.ics"}, QDir::Files)) {
                QByteArray text = readAll(file.filePath());
                text.replace("ATTENDEE;", "DESCRIPTION:fake-reply:brief\r\nATTENDEE;");
                if (!BigLibrary::writeFile(file.filePath(), text))
                    return false;
            }
        }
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
        QDir().mkpath(root() + "/asks");
        if (!writeLongCapture(CaptureKind::meeting, "meeting-long", "Four-hour planning")
            || !writeLongCapture(CaptureKind::thought, "note-long", "Four hours of spoken notes")
            || !writeLongCapture(CaptureKind::meeting, "meeting-today", "Today's planning", true) || !writeReplies())
            return false;
        if (!big)
            return true;
        chatSessions = 1000 * scale;
        if (!writeChatLogs(chatSessions, 1) || !writeActionRuns(2000 * scale))
            return false;
        const int captures = 10000 * scale;
        if (!BigLibrary::buildLibrary(root(), captures))
            return false;
        // Notes keep meetings and notes without a transcript from counting
        // as empty (and going to the Trash at start).
        const QString folder = root() + "/captures";
        const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (qsizetype i = 0; i < names.size(); ++i) {
            BigLibrary::writeFile(folder + '/' + names.at(i) + "/notes.md",
                                  i == names.size() / 2 ? "the " + kRareWord.toUtf8() + " grows by the pond"
                                                        : "what was agreed, in a few words");
        }
        samples["capture"] << BigLibrary::captureName(3) << BigLibrary::captureName(4);  // a screenshot, a chat session
        BigLibrary::makeMemory(root() + "/memory", 10000 * scale, 2000 * scale, 100 * scale, captures);
        samples["person"] << "person-7";
        samples["project"] << "project-7";
        samples["company"] << "company7.com";
        for (int i = 0; i < 1000 * scale; ++i) {
            // Over the same months at every scale, all before the conversation
            // of a megabyte, which stays the newest.
            const QByteArray date = QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC).addSecs(i * 3600LL * 7 / scale)
                                        .toString(Qt::ISODate).toUtf8();
            QByteArray text = "---\ncreated: " + date + "\n---\n\n# Question " + QByteArray::number(i) + "\n\n";
            for (int t = 0; t < 4; ++t)
                text += "### Me · " + date + "\nWhat did we agree about item " + QByteArray::number(t)
                        + "?\n\n### Corvalint Bar\nThe team agreed to ship it on Friday.\n\n";
            if (!BigLibrary::writeFile(root() + QStringLiteral("/asks/chat-%1.md").arg(i), text))
                return false;
        }
        return writeBigThread();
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
        env.insert("PELKO_TEST_HOOKS", "1");
        env.remove("PELKO_SETTINGS");
        env.insert("QT_QPA_PLATFORM", "xcb");
        // The agents are the fake ones that answer "not signed in" at once.
        env.insert("PATH", QStringLiteral(PELKO_FAKE_AGENTS) + ':' + env.value("PATH"));
        // Save the ideas pass and a brief, which it answers.
        env.insert("FAKE_AGENT_REPLIES", replies());
        return env;
    }
};

// The app walked: this build's, or another one named by PELKO_BENCH_APP
// (an earlier build, to set the same walk beside it).
QString appBinary()
{
    return qEnvironmentVariable("PELKO_BENCH_APP", QStringLiteral(PELKO_APP_BINARY));
}

// One probe line: when (ms since 1970) and the longest lateness of the 100 ms
// before, whole and the main thread's own.
struct Sample
{
    qint64 at;
    double late;
    double own;
    double cpu;  // the main thread's processor time over its longest own tick (-1: an app that does not say)
};

QList<Sample> samples(const QString &probe)
{
    QList<Sample> out;
    for (const QByteArray &line : readAll(probe).split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 || parts.size() == 4)
            out.append(Sample{parts[0].toLongLong(), parts[1].toDouble(), parts[2].toDouble(),
                              parts.size() == 4 ? parts[3].toDouble() : -1});
    }
    return out;
}

class Run
{
public:
    Run(Home &home, const QString &label, const QStringList &only)
        : home_(home)
        , only_(only)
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
    QStringList pagesReached;
    QStringList pagesLeft;  // the pages a step went away from, to a page of another kind
    double tickWrittenMs = -1;    // from the click on a promise's box until promises.md held the tick
    std::optional<bool> killKept;  // a tick, the app killed a second later: the file kept it

    // Ticks the first promise of the Promises page, kills the app a second
    // later and reads promises.md.
    void killAfterATick()
    {
        if (!open("promises") || !waitFor([&] { return lastPage() == "promises" && where("toggle"); }, 30000))
            return;
        const QString line = firstPromiseLine();
        if (line.isEmpty() || !click("toggle"))
            return;
        QThread::msleep(1000);
        app_.kill();
        app_.waitForFinished(10000);
        killKept = QString::fromUtf8(readAll(promisesPath())).contains(QString(line).replace("- [ ] ", "- [x] "));
    }

    bool go()
    {
        xdotool({"mousemove", "5", "5"});
        app_.setProcessEnvironment(home_.environment(probe_));
        app_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app_.setStandardOutputFile(QProcess::nullDevice());

        step("start", [&] {
            app_.start(appBinary(), {});
            return app_.waitForStarted(10000);
        }, [&] { return logged(QRegularExpression("INFO \\[app\\] ready$")) && !desk_.pills().isEmpty(); });
        launchMs = launchTook();
        // The Library and Settings, then the meeting's notepad and the
        // rewrite panel, are made ahead at the first rests after the start
        // (two seconds without input): that making is a step of its own, and
        // the walk's first opening of each is then of a window already made,
        // as for a user who opens it a moment after the start. (An app that
        // makes only the first two is given 20 seconds for the others.)
        QElapsedTimer sinceSettings;
        step("at rest: windows made ahead", [] { return true; }, [&] {
            if (!logged(QRegularExpression("INFO \\[app\\] window made ahead: Corvalint Bar Library$"))
                || !logged(QRegularExpression("INFO \\[app\\] window made ahead: Corvalint Bar Settings$")))
                return false;
            if (!sinceSettings.isValid())
                sinceSettings.start();
            return logged(QRegularExpression("INFO \\[app\\] window made ahead: TextActionView.qml$"))
                   || sinceSettings.elapsed() > 20000;
        });
        step("open Today", [&] { return open("today"); }, [&] { return lastPage() == "today"; });
        library_ = desk_.windows("Corvalint Bar Library").value(0);
        if (!library_) {
            std::fprintf(stderr, "%s: no Library window\n", qPrintable(label_));
            return false;
        }
        xdotool({"windowfocus", "--sync", QString::number(library_)});
        pagesReached << "today";
        actions("today");

        // Every place of the Library, as the app lists them.
        for (const LibraryViewModel::Place &place : LibraryViewModel::places()) {
            if (!only_.isEmpty() && !only_.contains(place.kind))
                continue;
            QStringList ids;
            if (place.takesID)
                ids = home_.samples.value(place.kind, {QStringLiteral("not-in-this-library")});
            else
                ids << QString();
            for (qsizetype i = 0; i < ids.size(); ++i)
                visit(place.kind, ids.at(i), ids.size() > 1 ? QStringLiteral("%1 %2").arg(place.kind).arg(i + 1) : place.kind);
        }
        if (!only_.isEmpty()) {
            if (only_.contains("search"))
                searches();
            if (only_.contains("settings"))
                settingsPanel();
            if (only_.contains("windows"))
                windowsBesideOtherApps();
            return true;
        }
        // A place whose item is not there.
        visit("capture", "no-such-capture", "capture not there");
        searches();

        // The panels beside the Library.
        step("the pill's home page", [&] { return clickPill(); },
             [&] { return logged(QRegularExpression("INFO \\[pill\\] home: ")); });
        xdotool({"key", "Escape"});
        quiet(15000);
        settingsPanel();
        windowsBesideOtherApps();
        return true;
    }

    // The windows the app opens over another app's, each the first time:
    // the rewrite panel by its hot key over a selection, and the meeting's
    // notepad as a meeting starts in a call. Last: the meeting stops by the
    // same hot key, its streams and track files closed as the call goes on.
    void windowsBesideOtherApps()
    {
        place_.clear();
        {
            // The bench's own field holds the selection the panel reads.
            const auto field = TestSupport::selectedField("teh cat sat", "text action target");
            xdotool({"search", "--name", "^text action target$", "windowactivate", "--sync"});
            step("the rewrite panel (its hot key over a selection)", [&] { return xdotool({"key", "ctrl+alt+r"}); },
                 [&] { return !desk_.windows("Corvalint Bar", TextActionWindow::defaultSize).isEmpty(); });
            xdotool({"key", "Escape"});
            waitFor([&] { return desk_.windows("Corvalint Bar", TextActionWindow::defaultSize).isEmpty(); }, 10000);
            quiet(15000);
        }
        const TestSupport::CallApp call;
        if (!call.started() || !waitFor([&] { return count(" is using the mic ") > 0; }, 20000)) {
            std::fprintf(stderr, "%s: no call on the test desk's microphone (no sound server?)\n", qPrintable(label_));
            return;
        }
        const qsizetype shown = count("INFO \\[notes\\] window shows ");
        step("the meeting's notepad (a meeting starts in a call)", [&] { return xdotool({"key", "ctrl+alt+b"}); },
             [&] { return count("INFO \\[notes\\] window shows ") > shown; });
        // Until the stop's log line (its transcribers finished, its tracks
        // closed); the quiet that follows takes in the hand-on.
        const qsizetype stopped = count("INFO \\[capture\\] stopped ");
        step("the meeting stops (its hot key, in the call)", [&] { return xdotool({"key", "ctrl+alt+b"}); },
             [&] { return count("INFO \\[capture\\] stopped ") > stopped; });
    }

    // Settings, and the assistants its buttons start, each until its log line.
    void settingsPanel()
    {
        place_.clear();
        step("Settings", [&] { return open("today") && click("settingsTool"); },
             [&] { return !desk_.windows("Corvalint Bar Settings").isEmpty(); });
        const qsizetype ideas = count("\\[ideas\\] ");
        showInSettings("findIdeasNow");  // scrolled to before the step
        step("Settings: Find ideas now", [&] { return click("findIdeasNow"); },
             [&] { return count("\\[ideas\\] ") > ideas; });
        const QString imported = "\\[sessions\\] imported ";
        const qsizetype imports = count(imported);
        showInSettings("sessionsToggle");  // scrolled to before the step
        step("Settings: remember the chats (reads them at once)", [&] { return click("sessionsToggle"); },
             [&] { return count(imported) > imports; });
        // Read again once the memorising after that import let the button go.
        // The fake agent answers as a signed-out one, and the memory
        // catch-up pauses it at the start: the memorising then waits for the
        // agent and the import stays under way, the button busy, until the
        // agent answers again. The walk waits for whichever it sees first.
        const QString waits = QStringLiteral("WARN \\[sessions\\] chat-log import paused: ");
        waitFor([&] { return whereText("readChats") == "Read chats now" || count(waits) > 0; }, 300000);
        if (whereText("readChats") == "Read chats now") {
            home_.writeChatLogs(home_.chatSessions, 2);
            showInSettings("readChats");
            step("Settings: Read chats now", [&] { return click("readChats"); },
                 [&] { return count(imported) > imports + 1; });
        } else {
            std::fprintf(stderr, "%s: \"Read chats now\" stays busy: %s\n", qPrintable(label_),
                         count(waits) > 0 ? "the memorising after the import waits for the signed-out agent"
                                          : "no end of the import within 5 minutes");
        }
        // Last: the pill then lists the promises due.
        showInSettings("remindNow");  // scrolled to before the step
        step("Settings: Remind me now", [&] { return click("remindNow"); }, [] { return true; });
    }

    // Each late tick (over 16 ms) beside the app's last log line before it.
    void printTimeline() const
    {
        const QStringList lines = logLines();
        std::printf("\n%s: ticks later than 16 ms (own | whole, and the main thread's processor time over the own: "
                    "near the own, it worked; far under, it waited), after the app's last log line before each\n",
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
            std::printf("  %s %6.1f | %6.1f ms  cpu %6.1f | %s\n", qPrintable(at.mid(11)), s.own, s.late, s.cpu,
                        qPrintable(before.mid(11)));
        }
        std::printf("%s: when each step began\n", qPrintable(label_));
        for (const Step &step : steps)
            std::printf("  %s  %s\n", qPrintable(QDateTime::fromMSecsSinceEpoch(step.fromMs).toString("HH:mm:ss.zzz")),
                        qPrintable(step.name));
    }

private:
    // Opens a place and makes the main actions of the page it shows.
    void visit(const QString &kind, const QString &id, const QString &where)
    {
        place_ = where;
        const QString place = id.isEmpty() ? kind : kind + '/' + id;
        const QString before = lastPage();
        if (before == QString(place).replace('/', ' '))
            return;  // shown already, its actions made
        QString page;
        step("open " + place, [&] { return open(place); }, [&] {
            const QString now = lastPage();
            if (now == before || !(now.section(' ', 0, 0) == "notFound" || id.isEmpty() || now.endsWith(' ' + id)))
                return false;
            page = now.section(' ', 0, 0);
            return true;
        });
        if (page.isEmpty())
            return;
        steps.last().name = "open " + page + (id.isEmpty() ? QString() : " (" + kind + ")");
        if (!pagesReached.contains(page))
            pagesReached << page;
        actions(page);
    }

    // Two searches from the sidebar's field, and back to the page the
    // search was made from.
    void searches()
    {
        // Ctrl+K on that page only sets its default: the searches start
        // from a page of the Library.
        backToToday();
        place_.clear();

        const auto search = [&](const QString &word) {
            return [this, word] {
                return xdotool({"key", "ctrl+k"}) && xdotool({"key", "ctrl+a"})
                       && xdotool({"type", "--delay", "20", word});
            };
        };
        step("search a word every capture holds", search("sync"), [&] { return lastPage().startsWith("results"); });
        step("search a rare word", search(kRareWord), [&] { return lastPage().startsWith("results"); });
        pagesReached << "results";
        // Escape empties the search: the page it was made from comes back.
        step("leave the results", [&] { return xdotool({"key", "Escape"}); },
             [&] { return !lastPage().startsWith("results"); });
    }

    // From the page shown back to Today, a step of its own: the page left
    // goes and Today is made again.
    void backToToday()
    {
        if (lastPage() == "today")
            return;
        step("back to Today", [&] { return open("today"); }, [&] { return lastPage() == "today"; });
    }

    // The main actions of a page, then a drag of its scroll bar to the end.
    void actions(const QString &page)
    {
        if (page == "today") {
            // First, while the calendar shows today with its next meeting.
            const qsizetype briefs = count("\\[prep\\] (brief ready|prep failed)");
            step("Today: write a brief", [&] { return clickOnceShown("writeBrief"); },
                 [&] { return count("\\[prep\\] (brief ready|prep failed)") > briefs; });
            // The brief written opens on its page: back to Today.
            backToToday();
            const qsizetype pages = calendarPages();
            step("Today: page the calendar (Later)", [&] { return clickLater(); },
                 [&] { return calendarPages() > pages; });
            step("Today: tick a promise that needs you", [&] { return click("done"); }, [] { return true; });
            step("Today: show older notes", [&] { return dragToEnd() && click("showOlder"); }, [] { return true; });

        } else if (page == "promises") {
            step("Needs you: tick", [&] { return tick(); }, [] { return true; });
            step("Needs you: snooze", [&] {
                return hoverOver("snoozeButton") && click("snoozeButton") && waitFor([&] { return where("snoozeTomorrow").has_value(); }, 5000)
                       && click("snoozeTomorrow");
            }, [] { return true; });
            step("Needs you: open the done list", [&] { return dragToEnd() && clickOnceShown("doneLine"); }, [] { return true; });
            step("Needs you: untick", [&] { return dragToEnd() && clickOnceShown("doneToggle"); }, [] { return true; });
        } else if (page == "ask") {
            // The list of chats comes in once they are read, later on a bigger library.
            step("Ask: open the conversation of a megabyte", [&] {
                const QString row = "thread-" + home_.bigThread;
                return waitFor([&] { return where(row).has_value(); }, 60000) && click(row);
            },
                 [&] { return where("turn").has_value(); });
            step("Ask: scroll the conversation to its start", [&] { return dragToEnd(false); }, [] { return true; });
            step("Ask: a new chat", [&] { return xdotool({"key", "ctrl+n"}); }, [&] { return where("welcome").has_value(); });
            return;  // the thread list and the chat have scrolled
        } else if (page == "captureNote") {
            step("meeting: open the transcript", [&] { return click("audioControl"); },
                 [&] { return where("transcriptCard").has_value(); });
            // The whole 4-hour transcript as text, on the clipboard.
            step("meeting: copy the transcript", [&] { return click("copyButton"); }, [] { return true; });
            xdotool({"key", "Escape"});
        } else if (page == "captureDetail") {
            step("capture: the hand-offs tab", [&] { return click("handoffsTab"); }, [] { return true; });
            step("capture: back to its first tab", [&] { return click("firstTab"); }, [] { return true; });
        } else if (page == "person") {
            step("person: all meetings", [&] { return click("allMeetings"); }, [] { return true; });

        } else if (page == "engines") {
            step("engines: search", [&] { return click("engineSearch") && xdotool({"type", "--delay", "20", "sum"}); },
                 [] { return true; });
        }
        if (where("pageScrollBar"))
            step(page + ": scroll to the end", [&] { return dragToEnd(); }, [] { return true; });
    }

    QString promisesPath() const { return home_.root() + "/memory/promises.md"; }

    // The line of promises.md of the promise whose row is first on the page.
    QString firstPromiseLine() const
    {
        const QString text = whereText("promiseText");
        for (const QString &line : QString::fromUtf8(readAll(promisesPath())).split('\n'))
            if (line.startsWith("- [ ] " + text + " · "))
                return line;
        return {};
    }

    // Clicks the first open promise's box and times how long promises.md
    // takes to hold the tick.
    bool tick()
    {
        const QString line = firstPromiseLine();
        // Found before the clock starts: asking the app where the box is
        // starts another process, which is not the app's own time.
        const auto box = where("toggle");
        if (line.isEmpty() || !box)
            return false;
        QElapsedTimer t;
        t.start();
        if (!xdotool({"mousemove", QString::number(box->center().x()), QString::number(box->center().y()), "click", "1"}))
            return false;
        const QString ticked = QString(line).replace("- [ ] ", "- [x] ");
        if (waitFor([&] { return QString::fromUtf8(readAll(promisesPath())).contains(ticked); }, 30000))
            tickWrittenMs = t.nsecsElapsed() / 1e6;
        return true;
    }

    // A second start with the app's own environment hands the place over.
    bool open(const QString &place)
    {
        QProcess second;
        second.setProcessEnvironment(home_.environment(probe_));
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.start(appBinary(), {"--open", place});
        if (!second.waitForFinished(20000)) {
            second.kill();
            second.waitForFinished(5000);
            return false;
        }
        return second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0;
    }

    // What `--where` says of a control of the app's windows: where it is on
    // screen, a tab and its text; empty when it is not shown.
    QByteArray whereAnswer(const QString &name) const
    {
        QProcess second;
        second.setProcessEnvironment(home_.environment(probe_));
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.start(appBinary(), {"--where", name});
        if (!second.waitForFinished(20000) || second.exitCode() != 0) {
            second.kill();
            return {};
        }
        return second.readAllStandardOutput();
    }
    std::optional<QRect> where(const QString &name) const
    {
        const QList<QByteArray> parts = whereAnswer(name).split('\t').value(0).trimmed().split(' ');
        if (parts.size() != 4)
            return std::nullopt;
        return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
    }
    QString whereText(const QString &name) const
    {
        const QByteArray answer = whereAnswer(name);
        const qsizetype tab = answer.indexOf('\t');
        return tab < 0 ? QString() : QString::fromUtf8(answer.mid(tab + 1)).trimmed();
    }

    bool click(const QString &name) const
    {
        const auto at = where(name);
        if (!at) {
            std::fprintf(stderr, "%s: no \"%s\" on screen\n", qPrintable(label_), qPrintable(name));
            return false;
        }
        return xdotool({"mousemove", QString::number(at->center().x()), QString::number(at->center().y()), "click", "1"});
    }

    // Clicks a control once it shows, as a list taken to its end settles.
    bool clickOnceShown(const QString &name) const
    {
        (void)waitFor([&] { return where(name).has_value(); }, 10000);
        return click(name);
    }

    // Turns the wheel over Settings until the control shows whole.
    bool showInSettings(const QString &name)
    {
        if (!waitFor([&] { return where("settingsScroll").has_value(); }, 10000))
            return false;
        const QRect page = *where("settingsScroll");
        xdotool({"mousemove", QString::number(page.center().x()), QString::number(page.center().y())});
        for (int turns = 0; turns < 80; ++turns) {
            const auto at = where(name);
            if (at && at->height() >= 20 && page.contains(*at)) {
                quiet(15000);  // the scroll's own frames end before the step
                return true;
            }
            xdotool({"click", "5"});
        }
        std::fprintf(stderr, "%s: \"%s\" did not show in Settings\n", qPrintable(label_), qPrintable(name));
        return false;
    }

    // Moves the pointer along the first promise row, whose `name` shows on hover.
    bool hoverOver(const QString &name) const
    {
        const auto toggle = where("toggle");
        if (!toggle)
            return false;
        xdotool({"mousemove", QString::number(toggle->center().x() + 200), QString::number(toggle->center().y())});
        return waitFor([&] { return where(name).has_value(); }, 5000);
    }

    // Drags the page's scroll bar to its end (`down`) or its start, once.
    bool dragToEnd(bool down = true) const
    {
        const auto bar = where("pageScrollBar");
        if (!bar)
            return false;
        const int x = bar->center().x();
        // The handle is at the start when going down, at the end when going up.
        xdotool({"mousemove", QString::number(x), QString::number(bar->center().y())});
        const int from = down ? bar->top() + 6 : bar->bottom() - 6;
        const int to = down ? bar->bottom() + 40 : bar->top() - 40;
        bool ok = xdotool({"mousemove", QString::number(x), QString::number(from), "mousedown", "1"});
        for (int i = 1; i <= 4; ++i)
            ok = xdotool({"mousemove", QString::number(x), QString::number(from + (to - from) * i / 4)}) && ok;
        ok = xdotool({"mouseup", "1"}) && ok;
        xdotool({"mousemove", "5", "5"});
        return ok;
    }

    bool clickPill()
    {
        const QList<Window> pills = desk_.pills();
        const QList<QRect> resting = pills.isEmpty() ? QList<QRect>() : desk_.inputShape(pills.first());
        if (resting.isEmpty())
            return false;
        const QPoint at = resting.first().center();
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        waitFor([&] { return desk_.inputShape(pills.first()) != resting; }, 5000);
        return xdotool({"click", "1"});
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
    qsizetype count(const QString &pattern) const { return logLines().filter(QRegularExpression(pattern)).size(); }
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
            // The bench's own windows answer meanwhile (the app asks for
            // the selection its field holds).
            QEventLoop pause;
            QTimer::singleShot(10, &pause, &QEventLoop::quit);
            pause.exec();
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
            worst = Sample{from, 0, 0, -1};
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
        QList<QRect> resting = desk_.inputShape(pills.first());
        if (resting.isEmpty())
            return -1;
        if (atRest_.isEmpty()) {
            atRest_ = resting;  // the first hover comes after the start, with the pill closed
        } else if (resting != atRest_) {
            // Grown under a pointer left on it, or open.
            xdotool({"mousemove", "5", "5"});
            if (!waitFor([&] { return desk_.inputShape(pills.first()) == atRest_; }, 2000))
                return kOpen;
            resting = atRest_;
        }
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

    // The pages the calendar card has turned to, as it logs them.
    qsizetype calendarPages() const { return logLines().filter("INFO [today] calendar shows ").size(); }

    // "Later" pages only once the card's days are in (before, it is shown
    // but takes no press): clicked by its name when they are.
    bool clickLater() const
    {
        if (!waitFor([&] { return where("calendarCard/dayTitle").has_value() && where("laterArrow").has_value(); }, 30000))
            return false;
        return click("laterArrow");
    }

    void step(const QString &name, const std::function<bool()> &start, const std::function<bool()> &shown)
    {
        Step s;
        s.name = name;
        s.place = place_;
        const qint64 from = QDateTime::currentMSecsSinceEpoch();
        s.fromMs = from;
        const QString pageBefore = lastPage().section(' ', 0, 0);
        QElapsedTimer t;
        t.start();
        if (!start()) {
            std::fprintf(stderr, "%s: could not make \"%s\"\n", qPrintable(label_), qPrintable(name));
            s.done = false;
        }
        if (s.done && name != "start")
            s.hover = hover();
        if (s.done && !waitFor(shown, 120000)) {
            std::fprintf(stderr, "%s: \"%s\" did not show within 2 minutes\n", qPrintable(label_), qPrintable(name));
            s.done = false;
        }
        if (name == "start")
            s.hover = hover();
        const Sample worst = quiet(120000, from);
        s.stall = worst.own;
        s.whole = worst.late;
        s.tookMs = t.nsecsElapsed() / 1e6;
        s.rssMB = residentMB(app_.processId());
        s.peakMB = statusMB(app_.processId(), "VmHWM:");
        s.memory = breakdown(app_.processId()) + QStringLiteral(", highest so far %1 MB").arg(s.peakMB, 0, 'f', 0);
        steps.append(s);
        const QString pageAfter = lastPage().section(' ', 0, 0);
        if (!pageBefore.isEmpty() && pageAfter != pageBefore && !pagesLeft.contains(pageBefore))
            pagesLeft << pageBefore;
    }

    Home &home_;
    QString place_;  // the place being walked, as Step::place
    QList<QRect> atRest_;  // the pill's input shape when closed
    QStringList only_;
    QString label_;
    QString probe_;
    QProcess app_;
    TestSupport::Desk desk_;
    Window library_ = 0;
};

struct Walk
{
    QList<Step> steps;
    double launchMs = -1;
    QStringList pages;
    QStringList pagesLeft;
    double tickWrittenMs = -1;
    std::optional<bool> killKept;
};

Walk walk(bool big, int scale, bool timeline, const QStringList &only)
{
    Home home;
    if (!home.build(big, scale)) {
        std::fprintf(stderr, "could not write the library\n");
        return {};
    }
    const QString label = big ? QStringLiteral("library x%1").arg(scale) : QStringLiteral("empty library");
    Run run(home, label, only);
    run.go();
    for (qsizetype i = 0; i < run.steps.size(); ++i) {
        Step &step = run.steps[i];
        const auto like = std::count_if(run.steps.cbegin(), run.steps.cbegin() + i, [&](const Step &before) {
            return before.place == step.place && before.name == step.name;
        });
        step.key = step.place + '\t' + step.name + '\t' + QString::number(like);
    }
    if (timeline)
        run.printTimeline();
    if (big)
        run.killAfterATick();
    return {run.steps, run.launchMs, run.pagesReached, run.pagesLeft, run.tickWrittenMs, run.killKept};
}

const Step *find(const QList<Step> &steps, const QString &key)
{
    for (const Step &step : steps)
        if (step.key == key)
            return &step;
    return nullptr;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

// The same walk made several times, as one: each step (matched by its key)
// with the median of its stalls, whole, hover and time over the walks that
// made it, the longest of its stalls as `worst`, and the most resident
// memory. A step one walk could not make stays not made; a hover that did
// not come in one walk stays a failure; one the pill was open for stays open.
Walk merged(const QList<Walk> &walks)
{
    if (walks.isEmpty())
        return {};
    Walk out = walks.first();
    for (Step &step : out.steps) {
        QList<double> stalls, wholes, hovers, took;
        bool failedHover = false;
        for (const Walk &w : walks) {
            const Step *like = find(w.steps, step.key);
            if (!like)
                continue;
            step.done = step.done && like->done;
            stalls << like->stall;
            wholes << like->whole;
            took << like->tookMs;
            failedHover = failedHover || like->hover == -1;
            if (like->hover >= 0)
                hovers << like->hover;
            step.rssMB = std::max(step.rssMB, like->rssMB);
            step.peakMB = std::max(step.peakMB, like->peakMB);
        }
        step.stall = median(stalls);
        step.worst = *std::max_element(stalls.cbegin(), stalls.cend());
        step.whole = median(wholes);
        step.tookMs = median(took);
        step.hover = failedHover ? -1 : hovers.isEmpty() ? kOpen : median(hovers);
    }
    for (const Walk &w : walks) {
        out.launchMs = std::max(out.launchMs, w.launchMs);
        out.tickWrittenMs = w.tickWrittenMs < 0 || out.tickWrittenMs < 0 ? -1 : std::max(out.tickWrittenMs, w.tickWrittenMs);
        if (w.killKept)
            out.killKept = out.killKept.value_or(true) && *w.killKept;
    }
    return out;
}

// `repeats` walks of the same library, merged.
Walk walks(int repeats, bool big, int scale, bool timeline, const QStringList &only)
{
    QList<Walk> made;
    for (int i = 0; i < repeats; ++i) {
        if (repeats > 1)
            std::fprintf(stderr, "%s, walk %d of %d\n",
                         big ? qPrintable(QStringLiteral("library x%1").arg(scale)) : "empty library", i + 1, repeats);
        made << walk(big, scale, timeline, only);
    }
    return merged(made);
}

// Whether a step's hover counts toward the slowest answer: one made while
// the pill was closed (a step not made had no hover tried).
bool answersHover(const Step &step)
{
    return step.done && step.hover != kOpen;
}

// A step's name with the place it was made at, when that tells it from
// another step of the same name.
QString shown(const Step &step, const QList<Step> &steps)
{
    const auto named = std::count_if(steps.cbegin(), steps.cend(), [&](const Step &s) { return s.name == step.name; });
    return named > 1 && !step.place.isEmpty() ? step.name + " [" + step.place + ']' : step.name;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString missing = TestSupport::desktopMissing();
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "cannot run: %s\n", qPrintable(missing));
        return 2;
    }
    const QStringList args = app.arguments();
    const bool bigOnly = args.contains("--big-only");
    const bool timeline = args.contains("--timeline");
    const int scale = std::max(1, args.indexOf("--scale") > 0 ? args.value(args.indexOf("--scale") + 1).toInt() : 1);
    const int repeats = std::max(1, args.indexOf("--repeat") > 0 ? args.value(args.indexOf("--repeat") + 1).toInt() : 1);
    const QStringList only = args.indexOf("--only") > 0
                                 ? args.value(args.indexOf("--only") + 1).split(',', Qt::SkipEmptyParts)
                                 : QStringList();

    if (args.contains("--growth")) {
        const Walk empty = walks(repeats, false, 1, timeline, only);
        const Walk one = walks(repeats, true, 1, timeline, only);
        const Walk four = walks(repeats, true, 4, timeline, only);
        std::printf("how each step's cost grows from the library x1 to x4 (10,000 to 40,000 captures, 2,000 to "
                    "8,000 people, 10,000 to 40,000 promises, 1,000 to 4,000 chats), beside the empty library\n");
        std::printf("%s\n\n", repeats > 1 ? qPrintable(QStringLiteral("the median of %1 walks each, and the worst of them").arg(repeats))
                                          : "one walk each");
        // Each row: the main thread's own longest stall (and its factor from
        // x1 to x4), the worst of the repeated walks, the whole (with the
        // loop's waits the machine drew out), the pill's hover answer, the
        // resident memory and the time taken, for the empty library, x1, x4.
        std::printf("%-56s %35s %17s %26s %26s %26s %21s\n", "step", "longest stall, median (ms)", "worst (ms)",
                    "whole (ms)", "pill hover (ms)", "resident (MB)", "took (s)");
        std::printf("%-56s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s %10s %10s\n", "", "empty", "x1",
                    "x4", "factor", "x1", "x4", "empty", "x1", "x4", "empty", "x1", "x4", "empty", "x1", "x4", "x1", "x4");
        const auto number = [](const Step *s, double Step::*field) {
            return s ? QString::number(s->*field, 'f', 1) : QStringLiteral("-");
        };
        const auto hoverText = [](const Step *s) {
            return !s ? QStringLiteral("-") : s->hover == kOpen ? QStringLiteral("open") : QString::number(s->hover, 'f', 1);
        };
        const auto rssText = [](const Step *s) { return s ? QString::number(s->rssMB, 'f', 0) : QStringLiteral("-"); };
        int worse = 0;
        double slowestHover[3] = {0, 0, 0};
        const auto noteHover = [&](int walk, const Step *s) {
            if (s && answersHover(*s))
                slowestHover[walk] = s->hover < 0 ? 1e9 : std::max(slowestHover[walk], s->hover);
        };
        for (const Step &a : one.steps) {
            const Step *b = find(four.steps, a.key);
            const Step *e = find(empty.steps, a.key);
            // The probe ticks every 5 ms: a stall under a tick is at its
            // resolution, so the factor is taken from one tick up.
            const double factor = b ? std::max(b->stall, 5.0) / std::max(a.stall, 5.0) : -1;
            QString mark;
            if (!b || !a.done || !b->done)
                mark = b ? QStringLiteral("  (not made)") : QStringLiteral("  (not in the x4 walk)");
            else if (factor > 4 && b->stall > 16)
                mark = QStringLiteral("  << worse than linear");
            else if (factor > 4)
                mark = QStringLiteral("  < worse than linear, within a frame");
            worse += mark.startsWith(QStringLiteral("  <<"));
            noteHover(0, e);
            noteHover(1, &a);
            noteHover(2, b);
            std::printf("%-56s %8s %8.1f %8s %8.2f %8.1f %8s %8s %8.1f %8s %8s %8s %8s %8s %8s %8s %10.2f %10s%s\n",
                        qPrintable(shown(a, one.steps)), qPrintable(number(e, &Step::stall)), a.stall,
                        qPrintable(number(b, &Step::stall)), factor, a.worst, qPrintable(number(b, &Step::worst)),
                        qPrintable(number(e, &Step::whole)), a.whole, qPrintable(number(b, &Step::whole)),
                        qPrintable(hoverText(e)), qPrintable(hoverText(&a)), qPrintable(hoverText(b)),
                        qPrintable(rssText(e)), qPrintable(rssText(&a)), qPrintable(rssText(b)), a.tookMs / 1000,
                        b ? qPrintable(QString::number(b->tookMs / 1000, 'f', 2)) : "-", qPrintable(mark));
        }
        for (const Step &b : four.steps)
            if (!find(one.steps, b.key)) {
                noteHover(2, &b);
                std::printf("%-56s %8s %8s %8.1f %8s %8s %8.1f %8s %8s %8.1f %8s %8s %8s %8s %8s %8.0f %10s %10.2f  "
                            "(not in the x1 walk)\n",
                            qPrintable(shown(b, four.steps)), "-", "-", b.stall, "", "-", b.worst, "-", "-", b.whole,
                            "-", "-", qPrintable(hoverText(&b)), "-", "-", b.rssMB, "-", b.tookMs / 1000);
            }
        double worstOne = 0, worstFour = 0;
        for (const Step &s : one.steps)
            worstOne = std::max(worstOne, s.worst);
        for (const Step &s : four.steps)
            worstFour = std::max(worstFour, s.worst);
        std::printf("\n%d steps, %d pages of the Library walked; %d steps grew worse than linear past a frame\n",
                    int(one.steps.size()), int(one.pages.size()), worse);
        std::printf("longest stall of any step in any walk: x1 %.1f ms, x4 %.1f ms (limit 50, goal 16)\n", worstOne, worstFour);
        const auto hoverSummary = [](double ms) {
            return ms >= 1e9 ? QStringLiteral("one did not come") : QString::number(ms, 'f', 1) + " ms";
        };
        std::printf("slowest hover answer: empty %s, x1 %s, x4 %s (limit 100)\n", qPrintable(hoverSummary(slowestHover[0])),
                    qPrintable(hoverSummary(slowestHover[1])), qPrintable(hoverSummary(slowestHover[2])));
        const auto lastRss = [](const Walk &w) { return w.steps.isEmpty() ? -1.0 : w.steps.last().rssMB; };
        const auto peak = [](const Walk &w) { return w.steps.isEmpty() ? -1.0 : w.steps.last().peakMB; };
        std::printf("resident memory at the end: empty %.0f MB, x1 %.0f MB, x4 %.0f MB (limit 500); the highest at any "
                    "time: empty %.0f MB, x1 %.0f MB, x4 %.0f MB\n",
                    lastRss(empty), lastRss(one), lastRss(four), peak(empty), peak(one), peak(four));
        std::printf("\nset-up before the main loop: %.0f | %.0f | %.0f ms (empty | x1 | x4)\n", empty.launchMs,
                    one.launchMs, four.launchMs);
        std::printf("a tick on the Promises page reached promises.md in %.0f | %.0f ms (goal: within a second)\n",
                    one.tickWrittenMs, four.tickWrittenMs);
        const auto kept = [](const std::optional<bool> &k) { return !k ? "not tried" : *k ? "kept" : "LOST"; };
        std::printf("a tick, the app killed a second later: %s | %s\n", kept(one.killKept), kept(four.killKept));
        return 0;
    }

    const Walk empty = bigOnly ? Walk{} : walks(repeats, false, 1, timeline, only);
    const Walk big = walks(repeats, true, scale, timeline, only);

    std::printf("big library: %d captures, %d people, %d promises (%d open), %d chats and one of a megabyte, %d "
                "calendar events, a 4-hour transcript\n\n",
                10000 * scale, 2000 * scale, 10000 * scale, 6000 * scale, 1000 * scale, 5000 * scale);
    if (repeats > 1)
        std::printf("the median of %d walks each (the worst of them beside the big library's stall)\n\n", repeats);
    std::printf("%-52s %33s %10s %22s %20s %10s\n", "step", "longest stall (ms)", "whole", "pill hover (ms)",
                "resident (MB)", "took (s)");
    std::printf("%-52s %10s %11s %10s %10s %10s %11s %9s %10s %10s\n", "", "empty", "big", "worst", "big", "empty",
                "big", "empty", "big", "big");
    double worstStall = 0, worstHover = 0, lastRss = 0, peak = 0;
    bool allShown = true;
    const auto hoverText = [](double ms) {
        return ms == kOpen ? QStringLiteral("open") : QString::number(ms, 'f', 1);
    };
    for (const Step &b : big.steps) {
        const Step *e = find(empty.steps, b.key);
        std::printf("%-52s %10.1f %11.1f %10.1f %10.1f %10s %11s %9.0f %10.0f %10.1f%s\n", qPrintable(shown(b, big.steps)),
                    e ? e->stall : -1, b.stall, b.worst, b.whole, qPrintable(hoverText(e ? e->hover : -1)),
                    qPrintable(hoverText(b.hover)), e ? e->rssMB : -1, b.rssMB, b.tookMs / 1000,
                    b.done ? "" : "  (not made)");
        worstStall = std::max(worstStall, b.worst);
        if (answersHover(b))
            worstHover = b.hover < 0 ? 1e9 : std::max(worstHover, b.hover);
        allShown = allShown && b.done;
        lastRss = b.rssMB;
        peak = b.peakMB;
    }
    // Each page is measured both ways: a step comes to it and a step leaves it.
    QStringList notReached, notLeft;
    for (const QString &page : LibraryViewModel::pageNames()) {
        if (!big.pages.contains(page))
            notReached << page;
        if (!big.pagesLeft.contains(page))
            notLeft << page;
    }
    std::printf("\n%d steps; pages of the Library walked: %d of %d%s; left by a step: %d%s\n", int(big.steps.size()),
                int(big.pages.size()), int(LibraryViewModel::pageNames().size()),
                notReached.isEmpty() ? "" : qPrintable(" (not reached: " + notReached.join(", ") + ")"),
                int(big.pagesLeft.size()), notLeft.isEmpty() ? "" : qPrintable(" (not left: " + notLeft.join(", ") + ")"));
    std::printf("\nset-up before the main loop, from \"launch\" to \"ready\" (no window is shown yet): %.0f | %.0f ms\n",
                empty.launchMs, big.launchMs);
    std::printf("a tick on the Promises page reached promises.md in %.0f ms (goal: within a second)\n", big.tickWrittenMs);
    std::printf("a tick, the app killed a second later: %s\n",
                !big.killKept ? "not tried" : *big.killKept ? "promises.md kept it" : "LOST");
    std::printf("\nresident memory by kind (empty | big)\n");
    for (const Step &b : big.steps) {
        const Step *e = find(empty.steps, b.key);
        std::printf("%-52s %s | %s\n", qPrintable(shown(b, big.steps)), e ? qPrintable(e->memory) : "-", qPrintable(b.memory));
    }
    std::printf("\na hover of \"open\": the pill was open at that step (its own page), with nothing to grow into\n");
    std::printf("\nthe stalls are the main thread's own: \"whole\" also holds the loop's waits for events that the\n"
                "machine drew out (a virtual machine can wake a sleeping loop 10 ms and more late)\n");
    std::printf("\nlongest stall %.1f ms (limit 50, goal 16): %s\n", worstStall,
                worstStall <= 16 ? "goal met" : worstStall <= 50 ? "limit met" : "NOT met");
    std::printf("slowest hover answer %.1f ms (limit 100): %s\n", worstHover, worstHover <= 100 ? "met" : "NOT met");
    std::printf("resident memory at the end %.0f MB (limit 500): %s; the highest at any time %.0f MB\n", lastRss,
                lastRss < 500 ? "met" : "NOT met", peak);
    return allShown && notReached.isEmpty() && notLeft.isEmpty() ? 0 : 1;
}
