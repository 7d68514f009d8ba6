// A test that waits on the running app asks it through a second start (where,
// click, answer, again, --controls), which takes most of a second. QTRY_*
// count their own 50 ms steps rather than the time gone, so such a wait
// stretches twentyfold when the control never comes and a failing desktop
// test runs for minutes instead of failing at its time. This reads every test
// and names each QTRY_ whose condition asks the app; DESK_WAIT and
// DESK_WAIT_COMPARE (desktop_fixture.h) wait by the clock instead.
#include "source_files.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// A call to one of `names`: the fixture's questions to the app (QmlSmoke's
// click is in-process) and the helpers that ask through them.
QRegularExpression callTo(const QSet<QString> &names)
{
    QStringList list(names.cbegin(), names.cend());
    list.sort();
    return QRegularExpression(QStringLiteral("(?<!QmlSmoke::)\\b(%1)\\s*\\(").arg(list.join(QLatin1Char('|'))));
}

// Adds to `names` the functions and lambdas defined in `text` whose body
// calls one of them, until no more come.
void addAskingHelpers(const QString &text, QSet<QString> &names)
{
    static const QRegularExpression definition(
        QStringLiteral("(?m)(?:^[A-Za-z][\\w:<>,\\s\\*&]*?\\b(\\w+)\\s*\\([^;{}]*\\)\\s*(?:const\\s*)?"
                       "|\\bauto\\s+(\\w+)\\s*=\\s*\\[[^\\]]*\\]\\s*(?:\\([^)]*\\))?[^{;]*?)\\{"));
    for (qsizetype before = -1; before != names.size();) {
        before = names.size();
        const QRegularExpression asks = callTo(names);
        for (auto it = definition.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            const QString name = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
            if (!names.contains(name) && asks.match(SourceFiles::enclosedAt(text, match.capturedEnd() - 1)).hasMatch())
                names.insert(name);
        }
    }
}

// "file:line: condition" for each QTRY_ in `text` that asks the running app
// through one of `names`.
QStringList slowTries(const QString &file, const QString &text, QSet<QString> names)
{
    static const QRegularExpression tryCall(QStringLiteral("\\bQTRY_[A-Z0-9_]+\\s*\\("));
    addAskingHelpers(text, names);
    const QRegularExpression asksTheApp = callTo(names);
    QStringList found;
    for (auto it = tryCall.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString arguments = SourceFiles::enclosedAt(text, match.capturedEnd() - 1);
        if (asksTheApp.match(arguments).hasMatch())
            found << QStringLiteral("%1:%2: %3")
                         .arg(file)
                         .arg(SourceFiles::lineAt(text, match.capturedStart()))
                         .arg(arguments.simplified().left(100));
    }
    return found;
}

const QSet<QString> kQuestions = {QStringLiteral("where"), QStringLiteral("click"), QStringLiteral("answer"),
                                  QStringLiteral("again"), QStringLiteral("controls")};

} // namespace

class TestDesktopWaits : public QObject
{
    Q_OBJECT
private slots:
    void noTryAsksTheRunningApp()
    {
        // The reader itself (the samples are split so that this file is not
        // named): a slow wait is named, also through a helper that asks, and
        // an in-process click is not.
        QCOMPARE(slowTries("a", "x;\nQTRY_" "VERIFY_WITH_TIMEOUT(desk.where(\"row\").has_value(), 10000);", kQuestions).size(), 1);
        QCOMPARE(slowTries("a", "QTRY_" "COMPARE(fixture.answer({\"--pressed\"}),\n  QByteArray(\"x\"));", kQuestions).size(), 1);
        QCOMPARE(slowTries("a",
                           "QString focusOf(const Fixture &desk)\n{\n    return desk.where(\"@focus\")->names;\n}\n"
                           "auto shown = [&](const QString &n) { return focusOf(desk) == n; };\n"
                           "void t() { QTRY_" "VERIFY(shown(\"x\")); }",
                           kQuestions)
                     .size(),
                 1);
        QVERIFY(slowTries("a", "QTRY_" "VERIFY(QmlSmoke::click(*w, item));", kQuestions).isEmpty());
        QVERIFY(slowTries("a", "DESK_WAIT(desk.where(\"row\"), 5000);", kQuestions).isEmpty());

        // The support library's helpers that ask the app count in every test.
        const QList<SourceFiles::File> files = SourceFiles::files(SourceFiles::testsRoot(), {".cpp", ".h"});
        QSet<QString> asking = kQuestions;
        for (const SourceFiles::File &file : files)
            if (file.name.startsWith(QLatin1String("support/")) && file.name.endsWith(QLatin1String(".cpp")))
                addAskingHelpers(file.text, asking);
        QVERIFY2(asking.contains(QStringLiteral("startWithLibrary")), "the support library's helpers were not read");

        QStringList found;
        for (const SourceFiles::File &file : files)
            found << slowTries(file.name, file.text, asking);
        QVERIFY2(files.size() > 100,
                 qPrintable(QStringLiteral("only %1 test files under %2").arg(files.size()).arg(SourceFiles::testsRoot())));
        for (const QString &wait : found)
            qWarning("waits by steps on the running app: %s", qPrintable(wait));
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("%1 waits by steps on the running app").arg(found.size())));
    }

    // A page turned with the wheel moves on after the control sought shows
    // (wheel clicks still on their way): a click at the place read then
    // lands elsewhere. Tests turn pages through the fixture's wheelTo, which
    // waits for the page to rest; this names every wheel click made apart
    // from it, in the tests and their support.
    void wheelTurnsWaitForRest()
    {
        const QRegularExpression wheel(QStringLiteral(R"re("click"\s*,(\s*"--[a-z]+"\s*,\s*"\d+"\s*,)*\s*"[45]")re"));
        QVERIFY(wheel.match(QStringLiteral(R"(xdotool({"click", "--repeat", "3", "5"}))")).hasMatch());
        QVERIFY(wheel.match(QStringLiteral(R"(xdotool({"mousemove", "1", "2", "click", "4"}))")).hasMatch());
        QVERIFY(!wheel.match(QStringLiteral(R"(xdotool({"click", "--repeat", "2", "1"}))")).hasMatch());

        QStringList found;
        for (const SourceFiles::File &file : SourceFiles::files(SourceFiles::testsRoot(), {".cpp", ".h"})) {
            for (auto it = wheel.globalMatch(file.text); it.hasNext();) {
                const auto match = it.next();
                if (file.name != QStringLiteral("app/test_desktop_waits.cpp"))
                    found << QStringLiteral("%1:%2").arg(file.name).arg(SourceFiles::lineAt(file.text, match.capturedStart()));
            }
        }
        QVERIFY2(found.isEmpty(), qPrintable("wheel clicks that do not wait for the page to rest: " + found.join(", ")));
    }
};

QTEST_GUILESS_MAIN(TestDesktopWaits)
#include "test_desktop_waits.moc"
