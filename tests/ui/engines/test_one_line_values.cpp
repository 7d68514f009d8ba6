// Values written into one-line places of the library's markdown files (an
// Ask thread's title, a voice's name, an engine's fields, a memory page's
// fields and bullets) read back whole whatever line break the text held: the
// readers split at every break (LF, CR, CR LF, VT, FF, NEL, U+2028, U+2029),
// so every writer folds each of them. One table walks every writer.
#include "library/engine.h"
#include "library/frontmatter.h"
#include "library/voices.h"
#include "memory/markdown_doc.h"
#include "testsupport.h"
#include "ui/core/ask_service.h"
#include "ui/engines/engine_draft.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

using Writer = std::function<QString(const QString &value)>;  // the value as read back

// The value goes through both sides of the Ask file: render writes the thread, which has no turns,
// and load reads it back from disk. The bracketed fallbacks cannot equal the expected "Kitchen
// plumbing", so a failed write or load shows up in the comparison as its own text.
QString askTitle(const QString &value)
{
    QTemporaryDir dir;
    AskThread thread;
    thread.id = QStringLiteral("t");
    thread.title = value;
    thread.created = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    const QString path = dir.filePath(QStringLiteral("t.md"));
    if (!TestSupport::writeFile(path, AskService::render(thread, {}).toUtf8()))
        return QStringLiteral("<not written>");
    // The title is reached only through a checked result, so a file the reader refuses gives the
    // fallback text and not a read of an empty optional.
    const auto read = AskService::load(path);
    return read ? read->title : QStringLiteral("<not read>");
}

// Works in memory: the text a voice file would hold goes straight to the front matter parser. A
// break left in the name would end the field's line early, and only the part before it would come
// back.
QString voiceName(const QString &value)
{
    return Frontmatter::parse(Voice::fileText(value, QStringLiteral("A sample."))).fields.value(QStringLiteral("name"));
}

// One round trip serves several fields: the caller passes how to set a field on the draft and how
// to read it from the engine parsed afterwards. The path is only handed to the parser; no file is
// written here.
QString engineField(const std::function<void(EngineDraft &)> &set, const std::function<QString(const Engine &)> &get)
{
    const QString text = QStringLiteral("---\nname: Recap\ndescription: Sums up\nversion: 1\n---\nDo it.\n");
    const auto parsed = Engine::parse(text, QStringLiteral("/lib/engines/recap.md"));
    if (!std::holds_alternative<Engine>(parsed))
        return QStringLiteral("<fixture refused>");
    // The parse result is checked first because std::get throws when the variant holds the other
    // alternative.
    EngineDraft draft(std::get<Engine>(parsed), text);
    set(draft);
    // The draft writes against the same text it was built from, and that result must parse as an
    // engine again. A break that spoiled the front matter would end in "<refused>" or in a
    // shortened field.
    const auto again = Engine::parse(draft.written(text), QStringLiteral("/lib/engines/recap.md"));
    return std::holds_alternative<Engine>(again) ? get(std::get<Engine>(again)) : QStringLiteral("<refused>");
}

QString memoryField(const QString &value)
{
    MarkdownDoc doc;
    doc.setField(QStringLiteral("role"), value, false);
    return MarkdownDoc::parse(doc.render()).field(QStringLiteral("role"));
}

// The bullet is read back from the section it was appended to, after a full render and parse.
QString memoryBullet(const QString &value)
{
    MarkdownDoc doc;
    doc.appendBullet(value, QStringLiteral("Notes"));
    const QStringList bullets = MarkdownDoc::parse(doc.render()).bullets(QStringLiteral("Notes"));
    // A bullet that broke in two comes back with its pieces joined by " | ", so the failure
    // message shows where it split. No bullet at all gives an empty string.
    return bullets.size() == 1 ? bullets.first() : bullets.join(QStringLiteral(" | "));
}

} // namespace

// Qt Test keeps column values in a QVariant, so the function type needs a metatype. The macro has
// to stand outside the namespace that holds the alias.
Q_DECLARE_METATYPE(Writer)

class OneLineValuesTest : public QObject
{
    Q_OBJECT
private slots:
    // Crosses eight breaks with six writers, giving 48 rows with names such as "ask title, CR LF".
    // A new writer needs one entry here to be tried with each break.
    void foldsEveryBreak_data()
    {
        QTest::addColumn<QString>("brk");
        QTest::addColumn<Writer>("writer");
        const QList<QPair<const char *, QString>> breaks{
            {"LF", "\n"}, {"CR", "\r"}, {"CR LF", "\r\n"}, {"VT", "\v"}, {"FF", "\f"},
            {"NEL", QString(QChar(0x85))}, {"LS", QString(QChar(0x2028))}, {"PS", QString(QChar(0x2029))}};
        const QList<QPair<const char *, Writer>> writers{
            {"ask title", askTitle},
            {"voice name", voiceName},
            {"engine name",
             [](const QString &v) {
                 return engineField([v](EngineDraft &d) { d.name = v; }, [](const Engine &e) { return e.name; });
             }},
            {"engine description",
             [](const QString &v) {
                 return engineField([v](EngineDraft &d) { d.description = v; },
                                    [](const Engine &e) { return e.description; });
             }},
            {"memory field", memoryField},
            {"memory bullet", memoryBullet},
        };
        for (const auto &[writerName, writer] : writers)
            for (const auto &[breakName, brk] : breaks)
                QTest::addRow("%s, %s", writerName, breakName) << brk << writer;
    }
    void foldsEveryBreak()
    {
        QFETCH(QString, brk);
        QFETCH(Writer, writer);
        // One space is expected in each row, so CR LF has to fold as a single break: a writer that
        // replaced its two characters one by one would give two spaces.
        QCOMPARE(writer(QStringLiteral("Kitchen") + brk + QStringLiteral("plumbing")), QString("Kitchen plumbing"));
    }

    void helperFoldsOnlyBreaks()
    {
        // Folding goes break by break and does not squeeze white space: CR LF gives one space, two
        // LFs give two, and the tab stays.
        QCOMPARE(Frontmatter::oneLine(QStringLiteral("a\r\nb\n\nc\td")), QString("a b  c\td"));
        // The folded text goes through the same splitter the readers use. A break that survived
        // would give several shorter lines, and none of them would equal the whole text.
        for (const QString &line : Frontmatter::lines(Frontmatter::oneLine(QStringLiteral("x\u2028y\u0085z\rw"))))
            QCOMPARE(line, QString("x y z w"));
    }

    // An Ask question keeps its lines: one that reads as a heading after any
    // kind of break is escaped, so the turn comes back whole.
    void askQuestionLinesAreEscapedAtEveryBreak()
    {
        for (const QString brk : {QStringLiteral("\r"), QString(QChar(0x2028)), QStringLiteral("\v")}) {
            QTemporaryDir dir;
            AskThread thread;
            thread.id = QStringLiteral("q");
            thread.title = QStringLiteral("Q");
            thread.created = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
            AskTurn turn;
            // The second line starts with "### ", so unescaped it could be taken for a heading of
            // the file.
            turn.question = QStringLiteral("What next?") + brk + QStringLiteral("### Corvalint Bar");
            turn.answer = QStringLiteral("Ship it.");
            turn.date = thread.created;
            thread.turns << turn;
            const QString path = dir.filePath(QStringLiteral("q.md"));
            QVERIFY(TestSupport::writeFile(path, AskService::render(thread, {}).toUtf8()));
            const auto read = AskService::load(path);
            QVERIFY(read);
            // A count of one shows that the second line did not open a turn of its own.
            QCOMPARE(read->turns.size(), 1);
            // The break comes back as LF whichever one was written, and the escape is gone from
            // the text.
            QCOMPARE(read->turns.first().question, QString("What next?\n### Corvalint Bar"));
            QCOMPARE(read->turns.first().answer, QString("Ship it."));
        }
    }
};

QTEST_GUILESS_MAIN(OneLineValuesTest)
#include "test_one_line_values.moc"
