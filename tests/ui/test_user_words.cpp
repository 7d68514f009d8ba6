#include "source_files.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <QtTest>

// The words a user reads: every text written in the views and in the code
// (each string literal of src/) is walked against a table of words that have
// no place in front of a user on this desktop: the names of X11 extensions,
// markdown backticks, places and keys of another system, a mail program's
// name. A literal that only goes to the log is not read by users and is left
// alone; one that is read only by the agent, or that names such a word on
// purpose, says so with "// words: <why>" on its line, or on a line of its own
// before the statement that holds it.
namespace {

struct Literal
{
    QString file;
    int line = 0;
    QString text;
    bool exempt = false;
};

struct Rule
{
    const char *pattern;
    const char *why;
};

const Rule kRules[] = {
    {R"(\bX(Input2?|Test|KB|Fixes|Composite)\b)", "names an X11 extension; say what the display cannot do"},
    {R"(`[^`\s][^`]*`)", "markdown backticks show as they are; put a command in double quotes"},
    {R"(\S  \S)", "two spaces inside a sentence"},
    {R"(\b(in|from|open|opens) Terminal\b)", "a program of another system; say \"a terminal\""},
    {R"(System (Settings|Preferences)|\bFinder\b|\bKeychain\b|\bSpotlight\b|⌘|\bCmd\b|\bCommand-|\bOption-)",
     "a place or key of another system"},
    {R"(\b(in|to|into|open in|opens) Mail\b)", "a mail program's name; say \"your mail app\""},
};

// Calls whose texts go only to the log (or to a developer's terminal).
const QRegularExpression kLogCall(
    QStringLiteral(R"(\b(AppLog::\w+|qDebug|qInfo|qWarning|qCritical|qFatal|fprintf|logLine|logSkip|noteSkipped|logOnce)\s*\()"));

// The string literals of a C++ or QML source, with the statement each is in:
// comments, character literals and QML's template strings are skipped.
QList<Literal> literalsOf(const QString &path, const QString &source)
{
    QList<Literal> found;
    const bool qml = path.endsWith(QLatin1String(".qml"));
    static const QRegularExpression marker(QStringLiteral(R"(^//\s*words:\s*\S)"));
    int line = 1;
    int statementStart = 0;
    bool marked = false;  // a "// words:" comment before this statement
    for (int i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        if (c == '\n') {
            ++line;
            continue;
        }
        if (c == ';' || c == '{' || c == '}') {
            statementStart = i + 1;
            marked = false;
            continue;
        }
        if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
            const int start = i;
            while (i < source.size() && source[i] != '\n')
                ++i;
            // A mark on a line of its own holds for the statement after it.
            const int lineStart = source.lastIndexOf('\n', start) + 1;
            if (QStringView(source).mid(lineStart, start - lineStart).trimmed().isEmpty())
                marked = marked || marker.match(QStringView(source).mid(start, i - start)).hasMatch();
            --i;
            continue;
        }
        if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
            const int end = source.indexOf(QLatin1String("*/"), i + 2);
            const int stop = end < 0 ? source.size() : end + 2;
            line += QStringView(source).mid(i, stop - i).count('\n');
            i = stop - 1;
            continue;
        }
        // A C++ raw string: R"delim( ... )delim"
        if (!qml && c == 'R' && i + 1 < source.size() && source[i + 1] == '"'
            && (i == 0 || !(source[i - 1].isLetterOrNumber() || source[i - 1] == '_'))) {
            const int open = source.indexOf('(', i + 2);
            const QString delim = source.mid(i + 2, open - i - 2);
            const QString close = ')' + delim + '"';
            const int end = source.indexOf(close, open + 1);
            const int stop = end < 0 ? source.size() : end + close.size();
            Literal lit{path, line, source.mid(open + 1, end - open - 1), false};
            lit.exempt = marked || kLogCall.match(QStringView(source).mid(statementStart, i - statementStart)).hasMatch();
            found.append(lit);
            line += QStringView(source).mid(i, stop - i).count('\n');
            i = stop - 1;
            continue;
        }
        const bool quote = c == '"' || (qml && c == '\'');
        if (!quote && c != '\'')
            continue;
        if (!quote) {  // a C++ character literal (or a digit separator)
            if (i + 1 < source.size() && source[i + 1] == '\\')
                i = source.indexOf('\'', i + 3);
            else if (i + 2 < source.size() && source[i + 2] == '\'')
                i += 2;
            if (i < 0)
                break;
            continue;
        }
        QString text;
        int j = i + 1;
        for (; j < source.size() && source[j] != c && source[j] != '\n'; ++j) {
            if (source[j] == '\\' && j + 1 < source.size()) {
                ++j;
                text += source[j] == 'n' ? QChar('\n') : source[j];
                continue;
            }
            text += source[j];
        }
        Literal lit{path, line, text, false};
        lit.exempt = marked || kLogCall.match(QStringView(source).mid(statementStart, i - statementStart)).hasMatch();
        found.append(lit);
        i = j;
    }
    return found;
}

// What is wrong with each literal of a source, as "file:line: why: text".
QStringList offences(const QString &path, const QString &source)
{
    static const QRegularExpression marker(QStringLiteral(R"(//\s*words:\s*\S)"));
    const QStringList lines = source.split('\n');
    QStringList found;
    for (const Literal &lit : literalsOf(path, source)) {
        if (lit.exempt)
            continue;
        const auto marked = [&](int n) { return n >= 1 && n <= lines.size() && marker.match(lines[n - 1]).hasMatch(); };
        if (marked(lit.line))
            continue;
        for (const Rule &rule : kRules) {
            if (QRegularExpression(QString::fromUtf8(rule.pattern)).match(lit.text).hasMatch())
                found << QStringLiteral("%1:%2: %3: \"%4\"").arg(lit.file).arg(lit.line).arg(rule.why, lit.text.left(100));
        }
    }
    return found;
}

}  // namespace

class UserWordsTest : public QObject
{
    Q_OBJECT
private slots:
    void textsUseThisDesktopsWords()
    {
        const QString root = SourceFiles::srcRoot();
        QVERIFY(QFileInfo(root + "/app/application.cpp").isFile());
        QStringList found;
        const QList<SourceFiles::File> files = SourceFiles::files(root, {".cpp", ".h", ".qml"});
        for (const SourceFiles::File &file : files)
            found << offences(file.name, file.text);
        QVERIFY2(files.size() > 300, qPrintable(QString::number(files.size())));
        for (const QString &offence : found)
            qWarning().noquote() << offence;
        QVERIFY2(found.isEmpty(), qPrintable(QString::number(found.size()) + " texts use words a user should not meet (listed above)"));
    }

    // The walk itself: each rule is met in a view and in the code, a log line
    // and a marked literal are let through, comments are not texts.
    void theWalkFindsEachKind_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("offences");
        QTest::newRow("extension in a view") << "A.qml" << "Text { text: \"needs XTest\" }" << 1;
        QTest::newRow("single quotes in a view") << "A.qml" << "Text { text: 'needs XInput2' }" << 1;
        QTest::newRow("template string is code") << "A.qml" << "Text { text: `${a} b` }" << 0;
        QTest::newRow("backticks in code") << "a.cpp" << "auto s = QStringLiteral(\"Run `claude`\");" << 1;
        QTest::newRow("two spaces") << "a.cpp" << "auto s = \"codex  login\";" << 1;
        QTest::newRow("macOS place") << "a.cpp" << "x(\"Open System Settings\");" << 1;
        QTest::newRow("terminal") << "a.cpp" << "x(\"Run it in Terminal once\");" << 1;
        QTest::newRow("mail program") << "a.cpp" << "x(\"Draft open in Mail.\");" << 1;
        QTest::newRow("log line") << "a.cpp" << "AppLog::write(\"INFO\", tag,\n  QStringLiteral(\"no XTest\"));" << 0;
        QTest::newRow("after a log line") << "a.cpp" << "AppLog::write(\"a\");\nx(\"no XTest\");" << 1;
        QTest::newRow("marked") << "a.cpp" << "// words: the agent reads this\nx(\"`ACTION: app`\");" << 0;
        QTest::newRow("marked statement") << "a.cpp" << "// words: for the agent\nconst auto p = QStringLiteral(\n  \"a\"\n  \"`b`\");" << 0;
        QTest::newRow("marked on its line") << "a.cpp" << "x(\"`b`\"); // words: for the agent\ny(\"`c`\");" << 1;
        QTest::newRow("mark ends with its statement") << "a.cpp" << "// words: x\nx(\"a\");\ny(\"`c`\");" << 1;
        QTest::newRow("a lone backtick is code") << "a.cpp" << "trim(\" *`\"); f(\"```\");" << 0;
        QTest::newRow("comment") << "a.cpp" << "// needs XTest\n/* `x` */ int a = 'b';" << 0;
        QTest::newRow("raw string") << "a.cpp" << "x(R\"(needs `XTest`)\");" << 2;
        QTest::newRow("escaped quote") << "a.cpp" << "x(\"say \\\"Cmd\\\" \");" << 1;
        QTest::newRow("plain Linux words") << "a.cpp" << "x(\"Dictation needs an X11 session\");" << 0;
    }
    void theWalkFindsEachKind()
    {
        QFETCH(QString, file);
        QFETCH(QString, source);
        QFETCH(int, offences);
        const QStringList found = ::offences(file, source);
        QVERIFY2(found.size() == offences, qPrintable(found.join('\n')));
    }
};

QTEST_GUILESS_MAIN(UserWordsTest)
#include "test_user_words.moc"
