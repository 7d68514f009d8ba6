// A test that waits on the running app asks it through a second start (where,
// click, answer, again, --controls), which takes most of a second. QTRY_*
// count their own 50 ms steps rather than the time gone, so such a wait
// stretches twentyfold when the control never comes and a failing desktop
// test runs for minutes instead of failing at its time. This reads every test
// and names each QTRY_ whose condition asks the app; DESK_WAIT and
// DESK_WAIT_COMPARE (desktop_fixture.h) wait by the clock instead.
#include "testsupport.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

namespace {

QString testsRoot()
{
    return QFileInfo(QStringLiteral(PELKO_TEST_FIXTURES "/..")).canonicalFilePath();
}

// The argument text of the macro call whose opening parenthesis is at `open`.
QString argumentsAt(const QString &text, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('('))
            ++depth;
        else if (text.at(i) == QLatin1Char(')') && --depth == 0)
            return text.mid(open + 1, i - open - 1);
    }
    return text.mid(open + 1);
}

// "file:line: condition" for each QTRY_ in `text` that asks the running app.
QStringList slowTries(const QString &file, const QString &text)
{
    static const QRegularExpression tryCall(QStringLiteral("\\bQTRY_[A-Z0-9_]+\\s*\\("));
    // The desktop fixture's questions; QmlSmoke's click is in-process.
    static const QRegularExpression asksTheApp(
        QStringLiteral("(?<!QmlSmoke::)\\b(where|click|answer|again|controls)\\s*\\("));
    QStringList found;
    for (auto it = tryCall.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString arguments = argumentsAt(text, match.capturedEnd() - 1);
        if (asksTheApp.match(arguments).hasMatch())
            found << QStringLiteral("%1:%2: %3")
                         .arg(file)
                         .arg(text.left(match.capturedStart()).count(QLatin1Char('\n')) + 1)
                         .arg(arguments.simplified().left(100));
    }
    return found;
}

} // namespace

class TestDesktopWaits : public QObject
{
    Q_OBJECT
private slots:
    void noTryAsksTheRunningApp()
    {
        // The reader itself (the samples are split so that this file is not
        // named): a slow wait is named, an in-process click is not.
        QCOMPARE(slowTries("a", "x;\nQTRY_" "VERIFY_WITH_TIMEOUT(desk.where(\"row\").has_value(), 10000);").size(), 1);
        QCOMPARE(slowTries("a", "QTRY_" "COMPARE(fixture.answer({\"--pressed\"}),\n  QByteArray(\"x\"));").size(), 1);
        QVERIFY(slowTries("a", "QTRY_" "VERIFY(QmlSmoke::click(*w, item));").isEmpty());
        QVERIFY(slowTries("a", "DESK_WAIT(desk.where(\"row\"), 5000);").isEmpty());

        QStringList found;
        int files = 0;
        for (QDirIterator it(testsRoot(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            ++files;
            found << slowTries(QDir(testsRoot()).relativeFilePath(path), QString::fromUtf8(TestSupport::readAll(path)));
        }
        QVERIFY2(files > 100, qPrintable(QStringLiteral("only %1 test files under %2").arg(files).arg(testsRoot())));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestDesktopWaits)
#include "test_desktop_waits.moc"
