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
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>
#include <QMutex>
#include <QSemaphore>
#include <QtTest>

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
};

QTEST_GUILESS_MAIN(TestWorkers)
#include "test_workers.moc"
