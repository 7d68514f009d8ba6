// How long the main thread is kept from its events with a large library:
// 10,000 captures, 2,000 people pages and 10,000 promises. The library is
// started as the app starts it (bootstrap, memory, the 2 s poll); for the
// measured time a 1 ms timer notes how late each of its ticks comes, while a
// note is recorded (a capture session over an in-memory sound server, its
// transcriber scripted) and stopped, one capture deleted, the librarian
// applies an update to the note and a promise is ticked. The longest lateness
// is printed beside that of an empty loop measured in the same run, both as
// the thread's own (busy or blocked in a call) and whole, with the loop woken
// late by the machine while it slept (goal: the thread's own under 16 ms,
// one frame).
//
// Usage: bench_ui_stall [seconds]

#include "agents/ai_provider.h"
#include "audio_test_helpers.h"
#include "big_library.h"
#include "lateness.h"
#include "manual_scheduler.h"
#include "memory_sound_server.h"
#include "recording/capture_session.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/memory_clock.h"
#include "memory/librarian.h"
#include "memory/memory_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

// Answers the librarian at once with a small update.
class InstantAgent : public CommandProvider
{
public:
    AgentResult run(const AgentRequest &) override
    {
        return AgentResult::success(QStringLiteral(
            R"({"people":[{"name":"Person 7","timeline":"Talked again."},{"name":"New Person","about":["new"]}],)"
            R"("promises":[{"text":"Send the stall report","owner":"Me","to":"Person 7","due":"friday"}],)"
            R"("ideas":[{"hook":"Frames matter","angle":"why"}]})"));
    }
};

// Hears one line, given when the recording finishes.
class OneLineTranscriber : public TranscriptionSession
{
public:
    explicit OneLineTranscriber(Speaker speaker) : speaker_(speaker) {}
    void open(const AudioFormat &format) override { format_ = format; }
    void start(const QString &, std::function<void(std::optional<AudioFormat>, const QString &)> done) override
    {
        done(format_, QString());
    }
    void feed(const AudioBuffer &, float) override {}
    void finish(std::function<void()> done) override
    {
        if (speaker_ == Speaker::me)
            onFinal(TranscriptSegment{QUuid::createUuid(), speaker_, 1.0,
                                      QString("a few words of a thought worth keeping in the memory for later use ").repeated(2)});
        done();
    }
    void cancel() override {}

private:
    Speaker speaker_;
    AudioFormat format_;
};

struct Lateness
{
    double own = 0;  // the main thread busy or blocked
    double all = 0;  // with the machine waking the loop late
};

// Runs the event loop for `ms` with a 1 ms timer; the longest lateness of
// its ticks, in milliseconds. `events` run at their offsets meanwhile;
// `after[i]` is the longest lateness of the thread's own from event i until
// the next one (`before` until the first).
Lateness longestLateness(int ms, const QList<std::pair<int, std::function<void()>>> &events = {},
                         double *before = nullptr, QList<double> *after = nullptr)
{
    LatenessProbe probe;
    probe.notePhase(before);
    if (after)
        after->fill(0, events.size());
    for (qsizetype i = 0; i < events.size(); ++i) {
        QTimer::singleShot(events.at(i).first, [&, i] {
            if (after)
                probe.notePhase(&(*after)[i]);
            events.at(i).second();
        });
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    probe.start();
    loop.exec();
    return {probe.worstOwn(), probe.worst()};
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_STATE_HOME", (home.path() + "/.local/state").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qputenv("PELKO_ROOT", (home.path() + "/Pelko").toUtf8());
    QCoreApplication app(argc, argv);
    const int seconds = app.arguments().size() > 1 ? std::max(4, app.arguments().at(1).toInt()) : 20;
    MemoryClock::setFixed(QDateTime(QDate(2025, 3, 5), QTime(10, 30)));

    const QString root = home.path() + "/Pelko";
    if (!BigLibrary::buildLibrary(root, 10000))
        return 1;
    // Notes keep meetings and notes without a transcript from counting as
    // empty (and going to the Trash at start).
    const QString capturesFolder = root + "/captures";
    for (const QString &name : QDir(capturesFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        BigLibrary::writeFile(capturesFolder + '/' + name + "/notes.md", "what was agreed, in a few words");
    BigLibrary::makeMemory(root + "/memory");
    CommandProviders::setProvider(AIProvider::claude, std::make_shared<InstantAgent>());

    const Lateness empty = longestLateness(seconds * 1000 / 4);

    ContextLibrary &library = ContextLibrary::shared();
    library.hooks.startMemory = [] { MemoryStore::shared().bootstrap(); };
    double longestPoll = 0;
    library.hooks.reloadMemory = [&longestPoll] {
        QElapsedTimer t;
        t.start();
        MemoryStore::shared().poll();
        longestPoll = std::max(longestPoll, t.nsecsElapsed() / 1e6);
    };
    QElapsedTimer startup;
    startup.start();
    library.bootstrap();
    const double bootstrapMs = startup.nsecsElapsed() / 1e6;
    MemoryStore &memory = MemoryStore::shared();
    std::printf("library: %lld captures, %lld people, %lld promises (start-up %.0f ms, not measured below)\n",
                qlonglong(library.captures().size()), qlonglong(memory.people().size()),
                qlonglong(memory.promises().size()), bootstrapMs);

    const int span = seconds * 1000;
    MemorySoundServer server;
    server.setSources({{1, "builtin", "Built-in Microphone", false, {16000, 1}}});
    server.setDefaultSource(QString("builtin"));
    ManualScheduler clock;
    SessionSpeech speech;
    speech.warm = [](SessionSpeech::WarmDone done) { done(SessionSpeech::Warmed{"en-US", {16000, 1}}); };
    speech.makeTranscriber = [](Speaker speaker) { return std::make_unique<OneLineTranscriber>(speaker); };
    std::unique_ptr<CaptureSession> session;
    QFuture<void> heard;
    std::optional<CaptureRecord> created;
    QList<std::pair<const char *, double>> took;  // each action's own time on the main thread
    const auto timed = [&took](const char *what, const std::function<void()> &work) {
        return [&took, what, work] {
            QElapsedTimer t;
            t.start();
            work();
            took.append({what, t.nsecsElapsed() / 1e6});
        };
    };
    QFuture<void> librarian;
    const QString tickID = QString("p-%1").arg(4243, 6, 16, QChar('0'));  // an open one
    double beforeEvents = 0;
    QList<double> afterEvents;
    const QList<std::pair<int, std::function<void()>>> events{
               // What starting and stopping a note does on the main thread.
               {span / 5, timed("create a capture, start recording", [&] {
                    const CaptureRecord record = library.createCapture(CaptureKind::thought, "New note", {"mic"},
                                                                       QDateTime::currentDateTime());
                    session = std::make_unique<CaptureSession>(record, false,
                                                               CaptureSession::Services{&server, &clock, speech});
                    session->start([](std::optional<QString> error) {
                        if (error)
                            std::printf("the recording did not start: %s\n", qPrintable(*error));
                    });
                    // Audio arrives on a thread of its own.
                    heard = QtConcurrent::run([&server] { server.play("builtin", AudioTest::tone({16000, 1}, 1.0)); });
                })},
               {span * 3 / 10, timed("stop recording", [&] {
                    heard.waitForFinished();
                    session->halt();
                    session->stop([&](const CaptureRecord &record) { created = record; });
                })},
               {span * 2 / 5, timed("start the librarian", [&] {
                    if (created)
                        librarian = Librarian::run(*created);
                })},
               {span * 3 / 5, timed("tick a promise", [&] {
                    memory.setPromise(tickID, true);
                })},
               {span * 4 / 5, timed("delete a capture", [&] { library.deleteCapture(library.captures().last()); })}};
    const Lateness busy = longestLateness(span, events, &beforeEvents, &afterEvents);
    if (!created) {
        std::printf("the recording did not finish its stop in time\n");
        return 1;
    }
    if (!librarian.isFinished() || !library.record(created->id())->meta.memorizedAt) {
        std::printf("the librarian did not finish its update in time\n");
        return 1;
    }

    std::printf("%-44s %8s   %s\n", "action", "its time", "longest own lateness until the next");
    std::printf("%-44s %8s   %8.2f ms\n", "(polling only)", "", beforeEvents);
    for (qsizetype i = 0; i < took.size(); ++i)
        std::printf("%-44s %8.2f ms %8.2f ms\n", took.at(i).first, took.at(i).second, afterEvents.value(i));
    std::printf("%-44s %8.2f ms\n", "longest memory poll (on the main thread)", longestPoll);
    std::printf("\n%-52s %s\n", "main loop", "longest lateness of a 1 ms timer:");
    std::printf("%-52s %12s %18s\n", "", "the thread's", "whole, with waits");
    std::printf("%-52s %12s %18s\n", "", "own", "the machine drew out");
    std::printf("%-52s %9.2f ms %15.2f ms\n", "empty loop", empty.own, empty.all);
    std::printf("%-52s %9.2f ms %15.2f ms\n", "big library: poll, record, librarian, tick, delete", busy.own, busy.all);
    std::printf("goal: under 16 ms (the thread's own) -> %s\n", busy.own < 16 ? "met" : "NOT met");
    session.reset();
    CaptureSession::waitForPacking();
    BackgroundWriter::shared().waitForAll();
    // The tick reaches the file after the call returned.
    const QString ticked = QString("^%1\n").arg(tickID);
    bool written = false;
    QFile file(memory.promisesPath());
    file.open(QIODevice::ReadOnly);
    for (const QByteArray &line : file.readAll().split('\n'))
        written = written || (line.startsWith("- [x] ") && (line + '\n').endsWith(ticked.toUtf8()));
    if (!written) {
        std::printf("the tick never reached %s\n", qPrintable(memory.promisesPath()));
        return 1;
    }
    return 0;
}
