// The app's background work runs on pools of its own, never on Qt's global
// one: Qt's painting splits large fills over the global pool and waits for
// them on the main thread, so a long job of ours there held frames for as
// long as it ran. This reads every source and names each use of the global
// pool, each QtConcurrent call given no pool of ours, and each pool made
// anywhere but by Workers. It also names each hook handed in (a calendar
// reader, a probe) that work on a worker calls without a gate.
#include "library/workers.h"
#include "allow_table.h"
#include "source_files.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>
#include <QMutex>
#include <QSemaphore>
#include <QtTest>

#include <algorithm>
#include <thread>

#include <unistd.h>

namespace {

// The names the sources declare as a QThreadPool (a function returning one,
// a pointer, a reference or an owner of one).
QSet<QString> poolNames(const QString &code)
{
    static const QRegularExpression declared(QStringLiteral(
        "\\bQThreadPool\\s*(?:\\*\\s*(?:const\\b\\s*)?|&\\s*)(?:\\w+::)*(\\w+)|"
        "\\bunique_ptr\\s*<\\s*QThreadPool\\s*>\\s*(?:&\\s*)?(?:\\w+::)*(\\w+)"));
    QSet<QString> names;
    for (auto it = declared.globalMatch(code); it.hasNext();) {
        const auto match = it.next();
        names.insert(match.captured(1).isEmpty() ? match.captured(2) : match.captured(1));
    }
    return names;
}

// "file:line: what" for each piece of work of `text` that may land on Qt's
// global pool, and for each pool it makes itself; `pools` are the names
// declared as pools.
QStringList onTheGlobalPool(const QString &file, const QString &text, const QSet<QString> &pools)
{
    static const QRegularExpression global(QStringLiteral("QThreadPool::globalInstance\\s*\\("));
    static const QRegularExpression concurrent(
        QStringLiteral("QtConcurrent::(?:run|map\\w*|filter\\w*|blocking\\w+)\\s*\\("));
    // What the first argument names, without "&", a namespace, a call's
    // parentheses or ".get()".
    static const QRegularExpression named(QStringLiteral(
        "^[&*]?\\s*(?:\\w+::)*(\\w+)\\s*(?:\\([^()]*\\))?(?:\\s*(?:\\.|->)\\s*get\\s*\\(\\s*\\))?$"));
    static const QRegularExpression made(QStringLiteral(
        "\\bnew\\s+QThreadPool\\b|\\bmake_(?:unique|shared)\\s*<\\s*QThreadPool\\s*>|"
        "\\bQThreadPool\\s+\\w+\\s*[;({=\\[]|\\bQThreadPool\\s*[({]"));
    QStringList found;
    const auto at = [&](qsizetype place) { return QStringLiteral("%1:%2: ").arg(file).arg(SourceFiles::lineAt(text, place)); };
    for (auto it = global.globalMatch(text); it.hasNext();)
        found << at(it.next().capturedStart()) + QStringLiteral("the global pool");
    for (auto it = concurrent.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString first = SourceFiles::codeOf(SourceFiles::argumentsAt(text, match.capturedEnd() - 1).value(0)).trimmed();
        if (!pools.contains(named.match(first).captured(1)))
            found << at(match.capturedStart()) + QStringLiteral("run on ") + first.left(40);
    }
    if (file != QLatin1String("library/workers.cpp"))
        for (auto it = made.globalMatch(SourceFiles::codeOf(text)); it.hasNext();) {
            const auto match = it.next();
            found << at(match.capturedStart()) + QStringLiteral("a pool not made by Workers: ") + match.captured(0);
        }
    return found;
}

// The names the headers give to hooks: members that hold a std::function,
// directly or through a name declared for one.
QSet<QString> hookNames(const QList<SourceFiles::File> &headers)
{
    static const QRegularExpression alias(QStringLiteral("\\busing\\s+(\\w+)\\s*=\\s*std::function\\s*<"));
    QStringList types{QStringLiteral("std::function\\s*<[^;{}]*>")};
    for (const SourceFiles::File &header : headers)
        for (auto it = alias.globalMatch(header.code); it.hasNext();)
            types << QStringLiteral("\\b") + it.next().captured(1) + QStringLiteral("\\b");
    const QRegularExpression member(QStringLiteral("(?:%1)\\s+(\\w+)\\s*[;={]").arg(types.join('|')));
    QSet<QString> names;
    for (const SourceFiles::File &header : headers)
        for (auto it = member.globalMatch(header.code); it.hasNext();)
            names.insert(it.next().captured(1));
    return names;
}

// "file: hook" for each hook that work handed to a worker in `file` takes
// from an object (".hook", "->hook", not written to) or copies from its own
// ("hook = hook"),
// unless the work is handed it through a gate (HookGate::guarded, or a
// getter named ...ForWorkers).
QList<SourceFiles::Found> hooksOnWorkers(const SourceFiles::File &file, const QSet<QString> &hooks)
{
    static const QRegularExpression work(QStringLiteral("QtConcurrent::run\\s*\\(|\\bpool\\s*\\(\\s*\\)\\s*->\\s*start\\s*\\("));
    static const QRegularExpression taken(QStringLiteral("(?:\\.|->)\\s*(\\w+)\\b(?!\\s*=[^=])|\\b(\\w+)\\s*=\\s*(\\w+)\\b"));
    static const QRegularExpression gated(QStringLiteral("\\bguarded\\s*\\(|ForWorkers\\s*\\("));
    QList<SourceFiles::Found> found;
    for (auto it = work.globalMatch(file.code); it.hasNext();) {
        const auto call = it.next();
        const QString handed = SourceFiles::enclosedAt(file.code, call.capturedEnd() - 1);
        if (handed.contains(gated))
            continue;
        QSet<QString> named;
        for (auto t = taken.globalMatch(handed); t.hasNext();) {
            const auto match = t.next();
            if (hooks.contains(match.captured(1)))
                named.insert(match.captured(1));
            else if (hooks.contains(match.captured(2)) && match.captured(2) == match.captured(3))
                named.insert(match.captured(2));
        }
        for (const QString &hook : std::as_const(named))
            found.append({file.name + QStringLiteral(": ") + hook,
                          QStringLiteral("%1:%2: %3").arg(file.name).arg(SourceFiles::lineAt(file.code, call.capturedStart())).arg(hook)});
    }
    return found;
}

// Hooks that work on a worker calls without a gate, with why each may.
const QHash<QString, QString> kUngatedHooks{
    {"library/context_library.cpp: packTracks", "the library waits for its packing before it goes"},
    // Not hooks: names the hooks share with other things.
    {"agents/ai_provider.cpp: ended", "AgentPause::ended, a method, called back on the main thread"},
    {"dictation/text_action_state.cpp: rewrite", "the worker's own result's text"},
    {"ui/notes/capture_note_model.cpp: folder", "the capture's folder, a path"},
};

// The classes whose shared object a test may drop and whose shared() makes
// it again when asked: each class declaring a resetShared().
QSet<QString> remadeWhenAsked(const QList<SourceFiles::File> &headers)
{
    static const QRegularExpression reset(QStringLiteral("\\bstatic\\s+void\\s+resetShared\\s*\\("));
    static const QRegularExpression declared(QStringLiteral("\\b(?:class|struct)\\s+(\\w+)\\b[^;{()]*\\{"));
    QSet<QString> names;
    for (const SourceFiles::File &header : headers)
        for (auto it = reset.globalMatch(header.code); it.hasNext();) {
            const qsizetype at = it.next().capturedStart();
            QString owner;
            for (auto c = declared.globalMatch(header.code); c.hasNext();) {
                const auto match = c.next();
                if (match.capturedStart() > at)
                    break;
                owner = match.captured(1);
            }
            names.insert(owner);
        }
    return names;
}

// The bodies of the functions `code` defines at the start of a line (free
// functions and members defined out of their class), by name.
QMultiHash<QString, QString> definedIn(const QString &code)
{
    static const QRegularExpression head(QStringLiteral("^(?!(?:if|for|while|switch|return|else|do)\\b)[A-Za-z_][^;{}()\\n]*?\\b(\\w+)\\s*\\("),
                                         QRegularExpression::MultilineOption);
    static const QRegularExpression tail(QStringLiteral("^\\s*(?:const\\s*)?(?:noexcept\\s*)?(?:override\\s*)?(?:->\\s*[\\w:<>,\\s*&]+)?\\{"));
    QMultiHash<QString, QString> bodies;
    for (auto it = head.globalMatch(code); it.hasNext();) {
        const auto match = it.next();
        const qsizetype open = match.capturedEnd() - 1;
        const qsizetype after = open + SourceFiles::enclosedAt(code, open).size() + 2;
        const auto opened = tail.match(code.mid(after, 200));
        if (opened.hasMatch())
            bodies.insert(match.captured(1), SourceFiles::enclosedAt(code, after + opened.capturedLength() - 1));
    }
    return bodies;
}

// The answers in `file` that only the application owns: a call that runs
// its slot in the application's context, and the slots of a watcher of a
// worker's result made as the application's child. Such an answer comes
// whenever the work ends, after whatever asked for it went. Each with the
// place it starts at.
QList<std::pair<qsizetype, QString>> answersOwnedByTheApp(const QString &code)
{
    static const QString app = QStringLiteral("(?:QCoreApplication::instance\\s*\\(\\s*\\)|qApp)");
    static const QRegularExpression call(QStringLiteral("\\b(?:connect|whenAgentDone|singleShot|invokeMethod|then)\\s*\\("));
    static const QRegularExpression isApp(QStringLiteral("^") + app + QStringLiteral("$"));
    static const QRegularExpression watcher(
        QStringLiteral("\\b(\\w+)\\s*=\\s*new\\s+QFutureWatcher\\s*<[^;]*?>\\s*\\(\\s*") + app + QStringLiteral("\\s*\\)"));
    QList<std::pair<qsizetype, QString>> answers;
    for (auto it = call.globalMatch(code); it.hasNext();) {
        const auto match = it.next();
        const QStringList arguments = SourceFiles::argumentsAt(code, match.capturedEnd() - 1);
        if (std::any_of(arguments.begin(), arguments.end(), [](const QString &a) { return isApp.match(a).hasMatch(); }))
            answers.append({match.capturedStart(), SourceFiles::enclosedAt(code, match.capturedEnd() - 1)});
    }
    for (auto it = watcher.globalMatch(code); it.hasNext();) {
        const auto match = it.next();
        const QString name = match.captured(1);
        const QRegularExpression future(QStringLiteral("\\b%1\\s*->\\s*setFuture\\s*\\(").arg(name));
        const QRegularExpression slot(QStringLiteral("\\bconnect\\s*\\(\\s*%1\\s*,").arg(name));
        const qsizetype end = code.indexOf(future, match.capturedEnd());
        const QString span = code.mid(match.capturedEnd(), end < 0 ? -1 : end - match.capturedEnd());
        for (auto s = slot.globalMatch(span); s.hasNext();) {
            const auto connected = s.next();
            const qsizetype open = match.capturedEnd() + connected.capturedStart() + connected.captured(0).indexOf('(');
            answers.append({open, SourceFiles::enclosedAt(code, open)});
        }
    }
    return answers;
}

// "file: Class" for each shared object that an answer only the application
// owns asks for, itself or through the functions of its file it calls: one
// dropped since (a test's reset) would be made again by it, and one made
// anew answered with what was asked of another.
QList<SourceFiles::Found> sharedAskedByLateAnswers(const SourceFiles::File &file, const QSet<QString> &remade)
{
    static const QRegularExpression shared(QStringLiteral("\\b(\\w+)::shared\\s*\\(\\s*\\)"));
    static const QRegularExpression called(QStringLiteral("\\b(\\w+)\\s*\\("));
    const QMultiHash<QString, QString> bodies = definedIn(file.code);
    QList<SourceFiles::Found> found;
    for (const auto &[at, answer] : answersOwnedByTheApp(file.code)) {
        QSet<QString> asked;
        QSet<QString> walked;
        QStringList toRead{answer};
        while (!toRead.isEmpty()) {
            const QString text = toRead.takeLast();
            for (auto it = shared.globalMatch(text); it.hasNext();)
                if (const QString name = it.next().captured(1); remade.contains(name))
                    asked.insert(name);
            for (auto it = called.globalMatch(text); it.hasNext();)
                if (const QString name = it.next().captured(1); !walked.contains(name)) {
                    walked.insert(name);
                    toRead << bodies.values(name);
                }
        }
        for (const QString &name : std::as_const(asked))
            found.append({file.name + QStringLiteral(": ") + name,
                          QStringLiteral("%1:%2: %3::shared()").arg(file.name).arg(SourceFiles::lineAt(file.code, at)).arg(name)});
    }
    return found;
}

// Shared objects that answers owned by the application ask for, with why
// each may.
// The threads made apart from the pools, by file, and why each may run at
// the priority of the thread that made it (the main thread, mostly); those
// whose work takes a processor for long put themselves below it instead
// ("below main": the file calls Workers::runBelowMain()).
const QHash<QString, QString> kThreadsApartFromThePools{
    {"platform/pocketsphinx_analyzer.cpp", "below main: a decoder's load (the decoding after it keeps the priority of live audio)"},
    {"platform/graphics_driver_preload.cpp", "below main: a driver loaded while the start-up draws"},
    {"platform/x11_selection.cpp", "waits for another app to hand over the selection"},
    {"library/app_log.cpp", "writes the log's lines, a moment each"},
    {"recording/timeline_player.cpp", "decodes playback just ahead of the sound server: late audio is heard"},
    {"recording/system_audio_source.cpp", "the system audio's control thread, waiting on the sound server"},
};

QList<SourceFiles::Found> threadsApartFromThePools(const SourceFiles::File &file)
{
    static const QRegularExpression made(
        QStringLiteral("\\bstd::j?thread\\b(?!::)|\\bnew\\s+QThread\\b|\\bQThread::create\\b|\\bpthread_create\\b"));
    QList<SourceFiles::Found> found;
    if (file.name != QStringLiteral("library/workers.cpp") && made.match(file.code).hasMatch())
        found.append({file.name, {}});
    return found;
}

const QHash<QString, QString> kSharedInLateAnswers{
    {"app/application.cpp: AppModel", "the app's own wiring: the app never drops its shared objects"},
    {"app/application.cpp: ContextLibrary", "the app's own wiring: the app never drops its shared objects"},
    {"app/application.cpp: MemoryStore", "the app's own wiring: the app never drops its shared objects"},
    {"ui/settings/settings_form.cpp: ContextLibrary", "answers only while its form is there (a guarded pointer)"},
};

} // namespace

class TestWorkers : public QObject
{
    Q_OBJECT
private slots:
    void oneLastingPoolApartFromQts()
    {
        QThreadPool *pool = Workers::pool();
        QVERIFY(pool);
        QCOMPARE(Workers::pool(), pool);
        QVERIFY(pool != QThreadPool::globalInstance());
    }

    // Every pool's threads run below the priority of the thread that made
    // it, however much is asked of them at once: the main thread is not
    // held by a load that keeps every worker busy.
    void workersRunBelowTheirMaker()
    {
        const int maker = Workers::niceOf(Workers::currentThreadID());
        QVERIFY2(maker + Workers::kBelowMain <= 19, "the test runs too low already to tell");
        const auto owned = Workers::ownPool(3);
        const std::initializer_list<std::pair<const char *, QThreadPool *>> pools{
            {"the shared pool", Workers::pool()}, {"a pool of its own", owned.get()},
            {"a lasting pool", &Workers::lastingPool(2)}};
        for (const auto &[name, pool] : pools) {
            // More work than threads, all at once, twice: threads made when
            // more is asked, or made anew later, would come out at the
            // maker's priority.
            // (A future's result would run a task not yet begun on the
            // waiting thread itself, and a wait for the whole pool lets its
            // threads go: each task reports in instead.)
            for (int round = 0; round < 2; ++round) {
                QMutex guard;
                QSemaphore ran;
                QList<int> niceness;
                for (int i = 0; i < 3 * pool->maxThreadCount(); ++i)
                    pool->start([&] {
                        const int nice = Workers::niceOf(Workers::currentThreadID());
                        const QMutexLocker lock(&guard);
                        niceness << nice;
                        ran.release();
                    });
                ran.acquire(3 * pool->maxThreadCount());
                QCOMPARE(niceness.size(), 3 * pool->maxThreadCount());
                for (int nice : std::as_const(niceness))
                    QVERIFY2(nice >= maker + Workers::kBelowMain, name);
            }
        }
    }

    void theReaderFindsEachKind_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("found");
        const QString declared = QStringLiteral("QThreadPool &probePool();\nstd::unique_ptr<QThreadPool> pool_;\n");
        QTest::newRow("run without a pool") << "QtConcurrent::run([x] { return x; });" << 1;
        QTest::newRow("the global pool") << "QThreadPool::globalInstance()->start(f);" << 1;
        QTest::newRow("a map without a pool") << "QtConcurrent::blockingMap(jobs, run);" << 1;
        QTest::newRow("a call that is no pool") << declared + "QtConcurrent::run(&probes(), [] {});" << 1;
        QTest::newRow("the shared pool") << "QtConcurrent::run(Workers::pool(), [x] { return x; });" << 0;
        QTest::newRow("a pool of its own") << declared + "QtConcurrent::run(&probePool(), [] {});" << 0;
        QTest::newRow("an owned pool") << declared + "QtConcurrent::blockingMap(pool_.get(), jobs, run);" << 0;
        QTest::newRow("a lasting pool") << "QtConcurrent::run(&Workers::lastingPool(1), [] {});" << 0;
        QTest::newRow("brackets in strings and comments")
            << "QtConcurrent::run(/* ( */ Workers::pool(), [] { return QString(\")'\"); });\n"
               "QtConcurrent::run(R\"x()\")x\", f);" << 1;
        QTest::newRow("made with new") << "static auto *pool = new QThreadPool();" << 1;
        QTest::newRow("a member") << "QThreadPool lookups;" << 1;
        QTest::newRow("made unique") << "auto p = std::make_unique<QThreadPool>();" << 1;
        QTest::newRow("named in a comment") << "// a QThreadPool lookups; of its own\nQThreadPool &pool();" << 0;
    }

    void theReaderFindsEachKind()
    {
        QFETCH(QString, text);
        QFETCH(int, found);
        // The reader itself, with the names Workers declares.
        const QSet<QString> pools = poolNames(text) + poolNames(SourceFiles::read(SourceFiles::srcRoot() + "/library/workers.h"));
        QCOMPARE(onTheGlobalPool("a", text, pools).size(), found);
    }

    void noWorkOfOursOnTheGlobalPool()
    {
        const QList<SourceFiles::File> files = SourceFiles::files(SourceFiles::srcRoot(), {".cpp", ".h"});
        QVERIFY2(files.size() > 200,
                 qPrintable(QStringLiteral("only %1 files under %2").arg(files.size()).arg(SourceFiles::srcRoot())));
        QSet<QString> pools;
        for (const SourceFiles::File &file : files)
            pools += poolNames(file.code);
        QStringList found;
        for (const SourceFiles::File &file : files)
            found << onTheGlobalPool(file.name, file.text, pools);
        for (const QString &use : found)
            qWarning("%s", qPrintable(use));
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("%1 uses of the global pool").arg(found.size())));
    }

    // A hook handed in may hold what its maker frees once the object it was
    // handed to is gone (a test's calendar, a desk's fields): work still
    // queued on a worker, or under way, must not call it after that. Each
    // hook that work on a worker calls goes through the gate of the object
    // it was handed to, or is listed here with why it may go without.
    void hooksOnWorkersGoThroughAGate()
    {
        const QSet<QString> hooks = hookNames(SourceFiles::files(SourceFiles::srcRoot(), {".h"}));
        QVERIFY2(hooks.contains("source") && hooks.contains("packTracks"), "the hooks' names were not read");
        QList<SourceFiles::Found> found;
        for (const SourceFiles::File &file : SourceFiles::files(SourceFiles::srcRoot(), {".cpp"}))
            found << hooksOnWorkers(file, hooks);
        const QString mismatch = SourceFiles::tableMismatch(
            found, kUngatedHooks, QStringLiteral("hand these to the worker through a HookGate, or list them with why:"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // A thread made apart from the pools starts at the priority of the one
    // that made it; one whose work takes a processor for long goes below
    // the main thread, as the pools' threads do, or the main thread takes
    // turns with it and its frames come late.
    void threadsApartFromThePoolsAreListed()
    {
        QList<SourceFiles::Found> found;
        const QList<SourceFiles::File> files = SourceFiles::files(SourceFiles::srcRoot(), {".cpp"});
        for (const SourceFiles::File &file : files)
            found << threadsApartFromThePools(file);
        const QString mismatch = SourceFiles::tableMismatch(
            found, kThreadsApartFromThePools,
            QStringLiteral("put these threads below the main thread (Workers::runBelowMain), or list them with why:"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        QStringList notLowered;
        for (const SourceFiles::File &file : files) {
            const QString why = kThreadsApartFromThePools.value(file.name);
            if (why.startsWith(QStringLiteral("below main")) && !file.code.contains(QStringLiteral("Workers::runBelowMain()")))
                notLowered << file.name;
        }
        QVERIFY2(notLowered.isEmpty(), qPrintable("listed below the main thread, but not put there: " + notLowered.join(", ")));

        // And the call does put a thread there.
        int nice = 0;
        std::thread([&nice] {
            Workers::runBelowMain();
            nice = Workers::niceOf(Workers::currentThreadID());
        }).join();
        QCOMPARE(nice, std::min(19, Workers::niceOf(int(::getpid())) + Workers::kBelowMain));
    }

    // An answer nothing but the application owns (a worker's result, the
    // agent's reply, a queued call) uses the library, memory or assistant it
    // was started with, not the shared one of the moment: a test's reset in
    // between would have the answer make the object again, over the next
    // case's files.
    void lateAnswersUseWhatTheyStartedWith()
    {
        const QSet<QString> remade = remadeWhenAsked(SourceFiles::files(SourceFiles::srcRoot(), {".h"}));
        QVERIFY2(remade.contains("MemoryStore") && remade.contains("ContextLibrary"), "the shared objects were not read");
        QList<SourceFiles::Found> found;
        for (const SourceFiles::File &file : SourceFiles::files(SourceFiles::srcRoot(), {".cpp"}))
            found << sharedAskedByLateAnswers(file, remade);
        const QString mismatch = SourceFiles::tableMismatch(
            found, kSharedInLateAnswers,
            QStringLiteral("have these answers keep what they started with (or drop themselves once it went), or list them with why:"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
};

QTEST_GUILESS_MAIN(TestWorkers)
#include "test_workers.moc"
