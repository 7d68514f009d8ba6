// The app's background work runs on its own pool, never on Qt's global one:
// Qt's painting splits large fills over the global pool and waits for them
// on the main thread, so a long job of ours there held frames for as long as
// it ran. This reads every source and names each use of the global pool and
// each QtConcurrent::run given no pool of ours.
#include "library/workers.h"
#include "source_files.h"

#include <QDir>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtTest>

namespace {

QStringList onTheGlobalPool(const QString &file, const QString &text)
{
    static const QRegularExpression global(QStringLiteral("QThreadPool::globalInstance\\s*\\("));
    static const QRegularExpression run(QStringLiteral("QtConcurrent::run\\s*\\("));
    // A pool of ours: Workers::pool(), or a pool of its own kept by the caller.
    static const QRegularExpression aPool(QStringLiteral("(^&?(\\w+::)*\\w*[Pp]ool\\(\\)$)|(^updates$)"));
    QStringList found;
    for (auto it = global.globalMatch(text); it.hasNext();)
        found << QStringLiteral("%1:%2: the global pool").arg(file).arg(SourceFiles::lineAt(text, it.next().capturedStart()));
    for (auto it = run.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString first = SourceFiles::argumentsAt(text, match.capturedEnd() - 1).value(0);
        if (!aPool.match(first).hasMatch())
            found << QStringLiteral("%1:%2: run on %3").arg(file).arg(SourceFiles::lineAt(text, match.capturedStart())).arg(first.left(40));
    }
    return found;
}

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

    void noWorkOfOursOnTheGlobalPool()
    {
        // The reader itself.
        QCOMPARE(onTheGlobalPool("a", "QtConcurrent::run([x] { return x; });").size(), 1);
        QCOMPARE(onTheGlobalPool("a", "QThreadPool::globalInstance()->start(f);").size(), 1);
        QVERIFY(onTheGlobalPool("a", "QtConcurrent::run(Workers::pool(), [x] { return x; });").isEmpty());
        QVERIFY(onTheGlobalPool("a", "QtConcurrent::run(&probePool(), [] {});").isEmpty());

        QStringList found;
        const QDir root(SourceFiles::srcRoot());
        const QStringList files = SourceFiles::under(root.path(), {QStringLiteral(".cpp"), QStringLiteral(".h")});
        for (const QString &path : files)
            found << onTheGlobalPool(root.relativeFilePath(path), SourceFiles::read(path));
        QVERIFY2(files.size() > 200, qPrintable(QStringLiteral("only %1 files under %2").arg(files.size()).arg(root.path())));
        for (const QString &use : found)
            qWarning("%s", qPrintable(use));
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("%1 uses of the global pool").arg(found.size())));
    }
};

QTEST_GUILESS_MAIN(TestWorkers)
#include "test_workers.moc"
