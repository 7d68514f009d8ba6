#include "allow_table.h"
#include "source_files.h"
#include "write_calls.h"

#include <QRegularExpression>
#include <QTest>

// A keyed list's new rows are compared with those shown where they are
// made: KeyedRowsModel::refresh() works them out and plans their changes on
// a worker. setRows() compares them on the calling thread, the main one:
// over a list that grows with the library (promises, people, captures,
// chats) every change would hold the interface in proportion to the list.
// This reads every view model and names each setRows() call by its file and
// model; each must be in the table below, with why its list stays short,
// so a list added later that compares its rows here fails until it is
// looked at.

namespace {


// "folder/file.cpp: model" for each setRows() call under src/ui.
QStringList setRowsCalls()
{
    static const QRegularExpression call(QStringLiteral("(\\w+)\\s*(?:\\.|->)\\s*setRows\\s*\\("));
    QStringList found;
    for (const SourceFiles::File &source : SourceFiles::files(SourceFiles::srcRoot() + QStringLiteral("/ui"), {".cpp"}))
        for (auto m = call.globalMatch(source.text); m.hasNext();)
            found << source.name + QStringLiteral(": ") + m.next().captured(1);
    found.sort();
    return found;
}

} // namespace

class RowsComparedElsewhereTest : public QObject
{
    Q_OBJECT

private slots:
    void everyListComparedHereIsShort()
    {
        // Why each list compared on the main thread stays short.
        const QHash<QString, QString> shortLists{
            {"pill/promises_page.cpp: rows_", "the pill's first PromisesPage::maxRows due promises"},
            {"pill/home_page.cpp: rowModel_", "the pill's home cards: calls, briefs, due promises and waiting items, a few each"},
            {"today/today_model.cpp: needsYou_", "the first few due promises (needsYou's limit)"},
            {"today/calendar_card_model.cpp: dayList_", "the calendar card's page: two days of at most four meetings each"},
            {"today/today_model.cpp: dayRows_", "the days of notes shown, one page more per \"Show older notes\""},
            {"today/search_page.cpp: rows_", "a page of each group of results, a page more per \"Show more\": taken in "
                                             "with the results they open by their place"},
            {"windows/text_action_rows.cpp: rows_", "emptied when there is no text action: nothing to compare"},
        };
        const QStringList calls = setRowsCalls();
        QVERIFY2(!calls.isEmpty(), qPrintable(SourceFiles::srcRoot()));
        const QString mismatch = SourceFiles::tableMismatch(
            calls, shortLists,
            QStringLiteral("rows compared on the main thread; use refresh(), or say why the list is short:"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // Nor does a model of its own compare or rebuild its rows there: every
    // function of the views that changes a model's rows (a reset, rows put
    // in, taken out or moved, rows changed in place) is named, and each must
    // be in the table with how it takes a change, so a model that diffs
    // its rows on the main thread, or resets a whole list, is looked at.
    void everyModelChangeSaysHowItIsMade()
    {
        static const QRegularExpression change(QStringLiteral(
            R"(\b(beginResetModel|beginInsertRows|beginRemoveRows|beginMoveRows|beginInsertColumns|)"
            R"(beginRemoveColumns|layoutAboutToBeChanged)\s*\(|\bemit\s+(dataChanged)\s*\()"));
        const QHash<QString, QString> made{
            {"ui/kit/keyed_rows_model.cpp KeyedRowsModel::take: beginResetModel, beginRemoveRows, beginMoveRows, "
             "beginInsertRows, dataChanged",
             "the steps a worker planned (refresh), taken as planned; planned again here only when the rows "
             "changed while it was made"},
            {"ui/kit/pieced_list_model.cpp PiecedListModel::replaceRows: beginResetModel",
             "a text's rows, its first part at most (LongReply), put in a piece per turn"},
            {"ui/kit/pieced_list_model.cpp PiecedListModel::showMore: beginInsertRows",
             "the next piece of a text's rows, sized to a quarter of a frame"},
            {"ui/notes/enhanced_text.cpp EnhancedTextModel::setMine: dataChanged",
             "the rows made are drawn again with the words now the user's: no row compared or made"},
        };
        QStringList found;
        for (const WriteCalls::Function &function : WriteCalls::functionsUnder({"ui"})) {
            QStringList what;
            for (auto m = change.globalMatch(function.body); m.hasNext();) {
                const auto match = m.next();
                what << (match.captured(1).isEmpty() ? match.captured(2) : match.captured(1));
            }
            what.removeDuplicates();
            if (!what.isEmpty())
                found << function.file + QLatin1Char(' ') + function.name + QStringLiteral(": ") + what.join(QStringLiteral(", "));
        }
        QVERIFY2(found.size() > 2, qPrintable(found.join(QStringLiteral("\n"))));
        const QString mismatch = SourceFiles::tableMismatch(
            found, made, QStringLiteral("models changing their rows; say how each change is worked out:"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
};

QTEST_GUILESS_MAIN(RowsComparedElsewhereTest)
#include "test_rows_compared_elsewhere.moc"
