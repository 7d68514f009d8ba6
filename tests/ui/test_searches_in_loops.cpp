// A search of a list made inside a loop over another walks the one list
// once for each item of the other: where both grow with the library (the
// chats read against the chats kept, the captures grouped into their days,
// the events into theirs) the work grows with their product, and a page or
// a reload that took a frame at ten thousand items holds the interface for
// seconds at forty thousand. Such a look-up goes through a table made once
// before the loop (a QHash by id or by day). This reads every source of the
// app and names each search (std::find_if, std::find, std::any_of,
// std::all_of, std::none_of, std::count_if, removeIf) written inside the
// body of a for or while loop, by its file and the list it searches; each
// must be in the table below with why that list stays short.
// Not reached: a search in a helper called from a loop (the helper's own
// loops are read, not its callers'), a walk written as a loop of its own
// inside another, and QList::contains/indexOf (told from a table's only by
// the type, which the text does not show).
#include "allow_table.h"
#include "source_files.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

struct Search
{
    QString file;  // below src/
    QString list;  // what it searches: the first argument, or the object of removeIf
    int line = 0;
};

QList<Search> searchesInLoops()
{
    static const QRegularExpression loop(QStringLiteral(R"(\b(?:for|while)\s*\()"));
    static const QRegularExpression search(
        QStringLiteral(R"(\bstd::(?:find_if|find|any_of|all_of|none_of|count_if)\s*\(|([\w.\->()]+?)\s*(?:\.|->)\s*removeIf\s*\()"));
    QList<Search> found;
    for (const SourceFiles::File &source : SourceFiles::files(SourceFiles::srcRoot(), {".cpp", ".h"})) {
        const QString &code = source.code;
        const QString &file = source.name;
        QSet<qsizetype> seen;  // a search in nested loops is named once
        for (auto m = loop.globalMatch(code); m.hasNext();) {
            const auto head = m.next();
            const qsizetype open = head.capturedEnd() - 1;
            const qsizetype headEnd = open + SourceFiles::enclosedAt(code, open).size() + 2;
            // The body: a braced block, or the one statement up to its ";".
            qsizetype from = headEnd;
            while (from < code.size() && code.at(from).isSpace())
                ++from;
            if (from >= code.size())
                continue;
            const QString body = code.at(from) == QLatin1Char('{') ? SourceFiles::enclosedAt(code, from)
                                                                   : code.mid(from, code.indexOf(QLatin1Char(';'), from) - from);
            const qsizetype bodyAt = code.at(from) == QLatin1Char('{') ? from + 1 : from;
            for (auto s = search.globalMatch(body); s.hasNext();) {
                const auto hit = s.next();
                const qsizetype at = bodyAt + hit.capturedStart();
                if (seen.contains(at))
                    continue;
                seen.insert(at);
                QString list = hit.captured(1);
                if (list.isEmpty()) {
                    const QStringList args = SourceFiles::argumentsAt(code, bodyAt + hit.capturedEnd() - 1);
                    list = args.value(0);
                    list.remove(QRegularExpression(QStringLiteral(R"(\s*(?:\.|->)\s*c?r?begin\s*\(\s*\)\s*$)")));
                }
                found.append({file, list.simplified(), SourceFiles::lineAt(code, at)});
            }
        }
    }
    return found;
}

// "file: list" → why the list searched stays short.
const QHash<QString, QString> &bounded()
{
    static const QHash<QString, QString> table = {
        {"agents/action_runner.cpp: runs_", "the pump's loop turns once per run it starts, up to the few that run at once"},
        {"agents/connectors.cpp: list", "the connectors found on the machine: a handful"},
        {"agents/event_draft.cpp: eventKeys()", "a fixed set of a few keys"},
        {"app/item_finder.cpp: hits", "the items under one point of the window (test hooks)"},
        {"app/item_finder.cpp: self + 1", "the items under one point of the window (test hooks)"},
        {"app/item_finder.cpp: takers", "the items under one point of the window (test hooks)"},
        {"assistants/chat_reader.cpp: excluded", "the folders the user left out of the import: a few"},
        {"assistants/redact.cpp: piece", "the characters of one word"},
        {"assistants/redact.cpp: segment", "the characters of one piece of a path"},
        {"library/engine_catalogue.cpp: front", "the front matter lines of one engine file"},
        {"library/session_log.cpp: g.entries", "the entries of one group of a session's log"},
        {"memory/librarian.cpp: known", "the loop is over the projects one capture's memorising names: a few"},
        {"ui/capture/transcript_model.cpp: terms", "the words of one query"},
        {"ui/core/ask_service.cpp: read.threads", "the loop is over the threads saved or removed while a read was on its way: a few"},
        {"ui/pagekit/home_kit.cpp: words", "the words of one title, per font size tried"},
    };
    return table;
}

} // namespace

class TestSearchesInLoops : public QObject
{
    Q_OBJECT

private slots:
    void aLoopLooksUpThroughATable()
    {
        const QList<Search> found = searchesInLoops();
        QVERIFY2(found.size() >= 5, "the sources were not read");
        QList<SourceFiles::Found> places;
        for (const Search &s : found)
            places.append({s.file + QStringLiteral(": ") + s.list,
                           QStringLiteral("%1:%2 searches %3 inside a loop").arg(s.file).arg(s.line).arg(s.list)});
        const QString mismatch = SourceFiles::tableMismatch(
            places, bounded(),
            QStringLiteral("a search of a list for each item of a loop; look it up through a table made before the "
                           "loop, or list it with why it stays short:"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

};

QTEST_GUILESS_MAIN(TestSearchesInLoops)
#include "test_searches_in_loops.moc"
