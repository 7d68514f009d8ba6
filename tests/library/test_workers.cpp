// The app's background work runs on its own pool, never on Qt's global one:
// Qt's painting splits large fills over the global pool and waits for them
// on the main thread, so a long job of ours there held frames for as long as
// it ran. This reads every source and names each use of the global pool and
// each QtConcurrent::run given no pool of ours.
#include "library/workers.h"
#include "testsupport.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtTest>

namespace {

QString srcRoot()
{
    return QFileInfo(QStringLiteral(PELKO_TEST_FIXTURES "/../../src")).canonicalFilePath();
}

// The first argument of the call whose opening parenthesis ends at `open`.
QString firstArgument(const QString &text, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}'))
            --depth;
        if (depth == 0 || (depth == 1 && c == QLatin1Char(',')))
            return text.mid(open + 1, i - open - 1).trimmed();
    }
    return {};
}

QStringList onTheGlobalPool(const QString &file, const QString &text)
{
    static const QRegularExpression global(QStringLiteral("QThreadPool::globalInstance\\s*\\("));
    static const QRegularExpression run(QStringLiteral("QtConcurrent::run\\s*\\("));
    // A pool of ours: Workers::pool(), or a pool of its own kept by the caller.
    static const QRegularExpression aPool(QStringLiteral("(^&?(\\w+::)*\\w*[Pp]ool\\(\\)$)|(^updates$)"));
    QStringList found;
    const auto line = [&text](qsizetype at) { return text.left(at).count(QLatin1Char('\n')) + 1; };
    for (auto it = global.globalMatch(text); it.hasNext();)
        found << QStringLiteral("%1:%2: the global pool").arg(file).arg(line(it.next().capturedStart()));
    for (auto it = run.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString first = firstArgument(text, match.capturedEnd() - 1);
        if (!aPool.match(first).hasMatch())
            found << QStringLiteral("%1:%2: run on %3").arg(file).arg(line(match.capturedStart())).arg(first.left(40));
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
        int files = 0;
        for (QDirIterator it(srcRoot(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            ++files;
            found << onTheGlobalPool(QDir(srcRoot()).relativeFilePath(path), QString::fromUtf8(TestSupport::readAll(path)));
        }
        QVERIFY2(files > 200, qPrintable(QStringLiteral("only %1 files under %2").arg(files).arg(srcRoot())));
        for (const QString &use : found)
            qWarning("%s", qPrintable(use));
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("%1 uses of the global pool").arg(found.size())));
    }
};

QTEST_GUILESS_MAIN(TestWorkers)
#include "test_workers.moc"
