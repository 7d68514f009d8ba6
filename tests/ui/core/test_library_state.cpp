#include "ui/core/library_state.h"

#include <QSignalSpy>
#include <QtTest>

using Place = std::optional<SidebarItem>;
using Places = QList<SidebarItem>;
// Lets the type travel through the QVariant columns that addColumn and QFETCH use.
Q_DECLARE_METATYPE(Place)
Q_DECLARE_METATYPE(Places)

namespace {

SidebarItem place(const QString &id) { return SidebarItem::capture(id); }

Places places(const QStringList &ids)
{
    Places list;
    for (const QString &id : ids)
        list.append(place(id));
    return list;
}

// A state whose selection lives here, recorded the way the window records it.
struct Window
{
    LibraryState state;
    Place selection;
    Window()
    {
        // Both callbacks capture this window, so it has to stay where it was built; a copy would
        // still act on the first one.
        state.selection = [this] { return selection; };
        state.select = [this](const Place &item) { go(item); };
    }
    // Serves as both the user's click and the state's select callback, so record() is also reached
    // in the middle of goBack() and goForward(). The state has to tell these calls apart.
    void go(const Place &item)
    {
        // Choosing the current place again is no move and is not reported.
        if (item == selection)
            return;
        // The old place is kept first because record() needs both ends of the move, and the
        // selection is already the new one when it runs.
        const Place old = selection;
        selection = item;
        state.record(old, item);
    }
};

} // namespace

class LibraryStateTest : public QObject
{
    Q_OBJECT
private slots:
    void recording_data()
    {
        QTest::addColumn<Place>("from");
        QTest::addColumn<Place>("to");
        QTest::addColumn<Places>("backAfter");
        QTest::addColumn<Places>("forwardAfter");
        // Each row starts with back = x and forward = y.
        QTest::newRow("same place") << Place(place("a")) << Place(place("a")) << places({"x"}) << places({"y"});
        // With no place to return to, nothing is added to back, and forward is kept too.
        QTest::newRow("from nothing") << Place() << Place(place("a")) << places({"x"}) << places({"y"});
        // Clearing the selection is a move like any other: a goes onto back and forward is
        // emptied.
        QTest::newRow("to nothing") << Place(place("a")) << Place() << places({"x", "a"}) << Places();
        QTest::newRow("new place") << Place(place("a")) << Place(place("b")) << places({"x", "a"}) << Places();
    }
    void recording()
    {
        QFETCH(Place, from);
        QFETCH(Place, to);
        Window w;
        // The first move starts from nothing and adds nothing. After the three moves back holds x
        // and current; going back selects current, leaves x and puts y on forward.
        w.go(place("x"));
        w.go(place("current"));
        w.go(place("y"));
        w.state.goBack();
        QCOMPARE(w.state.back(), places({"x"}));
        QCOMPARE(w.state.forward(), places({"y"}));
        // Called directly and not through go(), so the row's places need not match the window's
        // selection.
        w.state.record(from, to);
        QTEST(w.state.back(), "backAfter");
        QTEST(w.state.forward(), "forwardAfter");
    }

    void historyKeepsTheLastFifty()
    {
        Window w;
        // Visits the 52 places 0 to 51. The last is the selection, which leaves 0 to 50 for the
        // list; that is one more than fifty, so the oldest, 0, is dropped.
        for (int i = 0; i <= 51; ++i)
            w.go(place(QString::number(i)));
        QCOMPARE(w.state.back().size(), 50);
        QCOMPARE(w.state.back().first(), place("1"));
        QCOMPARE(w.state.back().last(), place("50"));
    }

    void backAndForward()
    {
        Window w;
        w.go(place("A"));
        w.go(place("B"));
        w.go(place("C"));
        // Switched on before the spy is attached, so the one signal counted below is goBack()
        // closing the results.
        w.state.setShowResults(true);
        QSignalSpy results(&w.state, &LibraryState::showResultsChanged);
        w.state.goBack();
        QCOMPARE(w.selection, Place(place("B")));
        QCOMPARE(w.state.back(), places({"A"}));
        QCOMPARE(w.state.forward(), places({"C"}));
        QVERIFY(!w.state.showResults());
        QCOMPARE(results.count(), 1);
        // The move itself was not recorded; the next real change is.
        w.state.goForward();
        QCOMPARE(w.selection, Place(place("C")));
        QCOMPARE(w.state.back(), places({"A", "B"}));
        QVERIFY(w.state.forward().isEmpty());
        w.go(place("D"));
        QCOMPARE(w.state.back(), places({"A", "B", "C"}));

        // Back with nothing selected: the place is taken, forward stays.
        w.selection.reset();
        w.state.goBack();
        QCOMPARE(w.selection, Place(place("C")));
        QVERIFY(w.state.forward().isEmpty());

        // Empty lists: nothing changes, nothing is signalled.
        Window empty;
        QSignalSpy back(&empty.state, &LibraryState::backChanged);
        QSignalSpy forward(&empty.state, &LibraryState::forwardChanged);
        empty.state.goBack();
        empty.state.goForward();
        QVERIFY(!empty.selection);
        QCOMPARE(back.count() + forward.count(), 0);
    }

    void searchShowsResults_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QList<bool>>("shown");
        QTest::newRow("blanks only") << QStringList{" ", " \t", "\u00a0 "} << QList<bool>{false, false, false};
        QTest::newRow("a letter, then erased") << QStringList{"a", ""} << QList<bool>{true, false};
        QTest::newRow("a line break is not blank") << QStringList{"\n"} << QList<bool>{true};
    }
    void searchShowsResults()
    {
        QFETCH(QStringList, typed);
        QFETCH(QList<bool>, shown);
        LibraryState state;
        for (qsizetype i = 0; i < typed.size(); ++i) {
            state.setSearch(typed[i]);
            QCOMPARE(state.showResults(), shown[i]);
        }
    }

    void searchReopensResultsOnlyWhenChanged()
    {
        LibraryState state;
        state.setSearch("a");
        // The results are closed while the search text stays, so the next call can show that
        // repeating the text does not open them again.
        state.setShowResults(false);
        state.setSearch("a");  // the same text: nothing
        QVERIFY(!state.showResults());
        state.setSearch("ab");
        QVERIFY(state.showResults());
    }

    void unchangedValuesSignalNothing()
    {
        LibraryState state;
        QSignalSpy tab(&state, &LibraryState::tabChanged);
        QSignalSpy focus(&state, &LibraryState::focusChanged);
        QSignalSpy search(&state, &LibraryState::searchChanged);
        QSignalSpy thread(&state, &LibraryState::askThreadChanged);
        // These three calls set what a new state already holds: the transcript tab, an empty
        // search and no thread.
        state.setTab(LibraryTab::transcript);
        state.setSearch(QString());
        state.setAskThread(std::nullopt);
        state.setAskThread(QString("t"));
        state.setAskThread(QString("t"));
        QCOMPARE(tab.count() + search.count(), 0);
        // Going from no thread to "t" is the one change; the second "t" is a repeat.
        QCOMPARE(thread.count(), 1);

        // Two requests for the same moment are two changes.
        const TranscriptFocus first{"c", 4.0};
        const TranscriptFocus second{"c", 4.0};
        // The fields are equal, so the comparison must rest on something more that sets one
        // request apart from another. This lets a second jump to the same moment be signalled.
        QVERIFY(first != second);
        state.setFocus(first);
        state.setFocus(first);
        state.setFocus(second);
        // One signal for first, none for its repeat and one for second.
        QCOMPARE(focus.count(), 2);
    }
};

QTEST_GUILESS_MAIN(LibraryStateTest)
#include "test_library_state.moc"
