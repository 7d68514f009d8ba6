// A capture is found by its id through the one look-up the library keeps
// with its list (CaptureIndex): a table of its own, built over the list by
// whoever needs one, is a second walk of every capture each time the list
// changes, made on whichever thread asks, and one more place to keep in step
// with the list's order (the newest of two captures of one id wins). This
// reads every source outside the library and names each table filled or
// looked up by a capture's id (a record's id(), a link's captureID, or a key
// handed back by a function of a record), and each table that holds
// captures; each must be in the table below with why it is not CaptureIndex.
#include "allow_table.h"
#include "source_files.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// Each table by "file: name", and why it stays.
const QHash<QString, QString> &tablesAllowed()
{
    static const QHash<QString, QString> table = {
        {"ui/pages/company_pages.cpp: order",
         "CompanyPageModel::recordsOf: the company's own list of ids, each at its rank, found in one walk"},
        {"ui/pages/project_page.cpp: order",
         "ProjectSpace::captures: the project's links, each at its rank in the timeline, found in one walk"},
        {"ui/pages/project_page.cpp: ids", "the project's own captures, matched against the promises' sources"},
        {"ui/pages/person_page.cpp: texts", "what the person's timeline says of each capture it links"},
        {"ui/pages/person_page.cpp: noted", "the same, read for a row of the person's page"},
        {"app/home_entries.cpp: withResults", "the inbox's results, by the capture they came from"},
        {"app/home_entries.cpp: briefs", "the briefs Home already shows, by id"},
        {"assistants/meeting_brief.cpp: linked", "the captures the attendees' pages link, matched in one walk"},
        {"memory/memory_store.cpp: at", "the project each capture belongs to, not the capture"},
        {"memory/memory_store.cpp: projectOfCapture_", "the same, kept with the projects"},
        {"memory/memory_store.cpp: linked", "the captures a person's timeline links, matched in one walk"},
    };
    return table;
}

// "file: name" for each table of a file keyed by a capture's id or holding
// captures.
QStringList captureTables(const QString &name, const QString &code)
{
    // The names of the file's captures, and of its look-ups that are CaptureIndex.
    static const QRegularExpression record(R"(\bCaptureRecord\s*(?:const\s*)?[&*]*\s*(\w+))");
    static const QRegularExpression index(R"(\bCaptureIndex\s*(?:const\s*)?[&*]*\s*(\w+))");
    QSet<QString> records, indexes;
    for (auto it = record.globalMatch(code); it.hasNext();)
        records.insert(it.next().captured(1));
    for (auto it = index.globalMatch(code); it.hasNext();)
        indexes.insert(it.next().captured(1));
    // A key that is a capture's id: a record's id(), an element of a list of
    // captures, or a capture id by name.
    static const QRegularExpression ofList(R"(\b\w*(?:captures|records)\w*\s*(?:\.at\s*\(|\[))");
    static const QRegularExpression firstWord(R"(^\s*(\w+))");
    static const QRegularExpression linkID(R"(^(?:\w+(?:\.|->))*capture(?:ID|Id)$)");
    static const QRegularExpression wrapped(R"(^(?:QStringView|QString)\s*\((.*)\)$)");
    const auto isCaptureID = [&](QString key) {
        key = key.trimmed();
        if (const auto inner = wrapped.match(key); inner.hasMatch())
            key = inner.captured(1).trimmed();
        if (key.contains(linkID))
            return true;
        if (!key.endsWith(QLatin1String(".id()")) && !key.endsWith(QLatin1String("->id()"))
            && !key.endsWith(QLatin1String("idView()")))
            return false;
        return records.contains(firstWord.match(key).captured(1)) || key.contains(ofList);
    };
    static const QRegularExpression keyed(
        R"((\w+)\s*(?:\.|->)\s*(?:insert|emplace|value|constFind|find|contains|remove|take|count)\s*\()"
        R"(\s*((?:[^,()]|\([^()]*\))*)\s*[,)])"
        R"(|(\w+)\s*\[\s*([^\]]*?(?:\.|->)id\(\))\s*\])");
    QSet<QString> found;
    for (auto it = keyed.globalMatch(code); it.hasNext();) {
        const auto match = it.next();
        const QString table = match.captured(1).isEmpty() ? match.captured(3) : match.captured(1);
        const QString key = match.captured(1).isEmpty() ? match.captured(4) : match.captured(2);
        if (!indexes.contains(table) && isCaptureID(key))
            found.insert(name + QStringLiteral(": ") + table);
    }
    // A key handed back by a function of a record, for a helper to fill a table with.
    static const QRegularExpression keyOf(
        R"(\]\s*\(\s*const\s+CaptureRecord\s*&\s*(\w+)\s*\)\s*(?:->\s*\w+\s*)?\{\s*return\s+\1\.id\(\)\s*;)");
    for (auto it = keyOf.globalMatch(code); it.hasNext();)
        found.insert(name + QStringLiteral(": key of line %1").arg(SourceFiles::lineAt(code, it.next().capturedStart())));
    // A table of captures.
    static const QRegularExpression holding(
        R"(\bQ(?:Multi)?(?:Hash|Map)\s*<\s*\w+\s*,\s*(?:const\s+)?CaptureRecord\b[^>]*>\s*[&*]?\s*(\w+)\s*[;{=(])");
    for (auto it = holding.globalMatch(code); it.hasNext();) {
        const auto match = it.next();
        if (code.mid(match.capturedEnd() - 1, 1) != u"(")  // not a function handing one out
            found.insert(name + QStringLiteral(": ") + match.captured(1));
    }
    return QStringList(found.cbegin(), found.cend());
}

QStringList captureTables()
{
    QStringList found;
    for (const SourceFiles::File &file : SourceFiles::files(SourceFiles::srcRoot(), {".cpp", ".h"})) {
        if (!file.name.startsWith(QLatin1String("library/")))
            found << captureTables(file.name, file.code);
    }
    found.sort();
    return found;
}

} // namespace

class CaptureTablesTest : public QObject
{
    Q_OBJECT
private slots:
    // Each way of keying a table by a capture's id is found; a CaptureIndex is not.
    void findsTablesOfCaptureIDs_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("a record's id") << "void f(const CaptureList &all) { QHash<QString, qsizetype> at;\n"
                                          "for (const CaptureRecord &r : all) at.insert(r.id(), 0); }"
                                       << QStringList{"x.cpp: at"};
        QTest::newRow("a place of the list") << "void f() { byID.insert(table->captures.at(i).id(), i); }"
                                             << QStringList{"x.cpp: byID"};
        QTest::newRow("looked up") << "void f(const CaptureRecord *c) { seen[c->id()] = 1; }"
                                   << QStringList{"x.cpp: seen"};
        QTest::newRow("a link") << "void f() { order.insert(link.captureID, 1); }" << QStringList{"x.cpp: order"};
        QTest::newRow("a key for a helper")
            << "auto at = firstPositions(captures, [](const CaptureRecord &c) { return c.id(); });"
            << QStringList{"x.cpp: key of line 1"};
        QTest::newRow("captures held") << "static QMultiHash<QString, CaptureRecord> preps;"
                                       << QStringList{"x.cpp: preps"};
        QTest::newRow("the index") << "void f(const CaptureRecord &r) { const CaptureIndex of(all); of.find(r.id()); }"
                                   << QStringList{};
        QTest::newRow("a set of ids") << "void f(const CaptureRecord &r) { present.insert(r.idView()); }"
                                      << QStringList{"x.cpp: present"};
        QTest::newRow("another id") << "void f(const MemoryEntity &p) { at.insert(p.id, 0); }" << QStringList{};
        QTest::newRow("a key made of one") << "void f() { runs.value(runKey(captureID, engine)); }" << QStringList{};
    }
    void findsTablesOfCaptureIDs()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, found);
        QStringList tables = captureTables(QStringLiteral("x.cpp"), SourceFiles::codeOf(code));
        tables.sort();
        QCOMPARE(tables, found);
    }

    void everyTableOfCapturesIsTheLibrarysOrSaysWhy()
    {
        const QString mismatch = SourceFiles::tableMismatch(
            captureTables(), tablesAllowed(),
            QStringLiteral("Tables of captures by id outside the library (find a capture through "
                           "ContextLibrary::record or a CaptureIndex over the list read; a table that must stay "
                           "goes in the table with why):"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
};

QTEST_GUILESS_MAIN(CaptureTablesTest)
#include "test_capture_tables.moc"
