// The engine pickers of the ask boxes: the slash list and the chips over a
// small library, then the slash menu, the chip and the link offscreen.
#include "qml_smoke.h"
#include "testsupport.h"

#include "library/context_library.h"
#include "ui/engines/engine_pickers.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

using namespace TestSupport;

namespace {

// The closing `---` directly follows the third placeholder, so `keys` must be empty or end in a
// newline. Without one, the last key and the fence would share a line and the front matter would
// not close.
QString engineFile(const QString &name, int order, const QString &keys)
{
    return QStringLiteral("---\nname: %1\norder: %2\n%3---\nDo the thing.\n").arg(name).arg(order).arg(keys);
}

// Keeps the list's order, so one string comparison checks both which engines are there and how
// they are sorted. No engines give an empty string, which is what the data rows with an empty
// expectation rely on.
QString ids(const QList<Engine> &engines)
{
    QStringList list;
    for (const Engine &e : engines)
        list << e.id;
    return list.join(',');
}


// Aims at the middle of the item, mapped from its own coordinates to the scene's, because the
// mouse event is sent to the window and not to the item. The item must exist: callers pass the
// result of a lookup by object name straight in.
void click(QQuickView &window, QQuickItem *item)
{
    QTest::mouseClick(&window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

} // namespace

// The test functions share one temporary home, one engine library and two captures, set up once.
// Tests that touch the `EnginePickers` singleton put its state back, since its recording id and
// callback would carry over into the functions that run later.
class EnginePickersTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> home;
    // `done` gets hand-off files for "notes" and "followup", `fresh` gets none. That difference is
    // what the chip rows for the two captures test.
    CaptureRecord done, fresh;

    // Capture ids exist only at run time, so data rows write DONE or FRESH and the test swaps in
    // the real id. The token is taken by value because `replace` edits in place. Text without a
    // placeholder, such as an empty recording, comes back unchanged.
    QString scopeToken(QString token) const
    {
        return token.replace("DONE", done.id()).replace("FRESH", fresh.id());
    }

private slots:
    void initTestCase()
    {
        home = std::make_unique<TempHome>();
        const QString dir = home->root() + "/engines";
        QDir().mkpath(dir);
        // The number passed to `engineFile` becomes the `order` key and fixes the library order
        // the expected lists depend on: consumer 1, brief 2, digest 3, quarterly 4. Changing a
        // number, name, shortcut or `suggest` list here changes the expected results below.
        const QList<std::pair<QString, QString>> files = {
            // Never offered: a selection engine and a hidden one, both matching "sum".
            {"rewrite", engineFile("Summarise selection", 0, "shortcut: sum2\nscope: selection\nsuggest: [home]\n")},
            {"secret", engineFile("Sum secret", 0, "scope: library\nhidden: true\nsuggest: [home]\n")},
            // Library order C, B, A for "/sum".
            {"consumer", engineFile("Consumer notes", 1,
                                    "shortcut: cn\nscope: library\nresult: chat\ndescription: zebra\nsuggest: [notes]\n")},
            {"brief", engineFile("Summary", 2, "shortcut: brief\nscope: library\nresult: chat\nsuggest: [home, person]\n")},
            {"digest", engineFile("Digest", 3, "shortcut: sum\nscope: library\nresult: chat\nsuggest: [home]\n")},
            {"quarterly", engineFile("Board pack", 4, "shortcut: bp\nscope: library\nresult: chat\nsuggest: [ask]\n")},
            // Same tier, library order unlike name order.
            {"zintro", engineFile("Zeta intro", 5, "shortcut: intro2\nscope: person\nresult: chat\nsuggest: [person]\n")},
            {"aintro", engineFile("Alpha intro", 6, "shortcut: intro1\nscope: person\nresult: chat\nsuggest: [person]\n")},
            {"account", engineFile("Account review", 7, "scope: company\nresult: chat\nsuggest: [company]\n")},
            {"notes", engineFile("Enhanced notes", 8, "scope: meeting\nresult: handoff\nauto: true\nsuggest: [notes, live]\n")},
            {"coach", engineFile("Live coach", 9, "scope: meeting\nresult: chat\nsuggest: [live]\n")},
            {"followup", engineFile("Follow-up", 10, "scope: meeting\nresult: handoff\nsuggest: [notes]\n")},
            {"tasks", engineFile("Tasks", 11, "scope: meeting\nresult: action: reminders\nsuggest: [notes]\n")},
        };
        // The file name without its extension becomes the engine's id, the value compared
        // throughout these tests.
        for (const auto &[id, text] : files)
            QVERIFY(writeFile(dir + "/" + id + ".md", text.toUtf8()));
        auto &library = ContextLibrary::shared();
        // Reloading has to follow the writes, or the library would not know the new files.
        library.reloadEngines(true);
        // A fixture with a front matter mistake fails here, at the setup, and not later as a
        // puzzling gap in some list.
        QCOMPARE(library.engineWarnings(), QStringList());
        done = library.createCapture(CaptureKind::meeting, "Weekly sync", {}, QDateTime::currentDateTime());
        fresh = library.createCapture(CaptureKind::meeting, "Standup", {}, QDateTime::currentDateTime());
        // Both engines have hand-offs in `done`, but only "notes" is marked `auto`. The pair shows
        // that a finished hand-off removes the chip of an automatic engine and leaves the other
        // one.
        for (const QString &engine : {"notes", "followup"})
            QVERIFY(writeFile(done.folder + "/handoffs/" + engine + ".md", "Done"));
    }
    void cleanupTestCase() { home.reset(); }

    void slashList_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("recording");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // The visible library-scoped engines by `order`. Person and company scopes list these
        // first and then add their own, while a capture lists only meeting engines.
        const QString library = "consumer,brief,digest,quarterly";
        QTest::newRow("slash alone, library") << "library" << "" << "/" << library;
        QTest::newRow("slash alone, project") << "project:apollo" << "" << "/" << library;
        QTest::newRow("slash alone, person") << "person:ana" << "" << "/" << library + ",zintro,aintro";
        QTest::newRow("slash alone, company") << "company:acme.com" << "" << "/" << library + ",account";
        QTest::newRow("slash alone, capture") << "capture:DONE" << "" << "/" << "notes,coach,followup,tasks";
        // The result reverses library order, so it can come only from ranking: "sum" is digest's
        // shortcut, it starts brief's name "Summary", and it sits inside "Consumer notes".
        QTest::newRow("three tiers") << "library" << "" << "/sum" << "digest,brief,consumer";
        QTest::newRow("capitals and a trailing space") << "library" << "" << "/Sum " << "digest,brief,consumer";
        QTest::newRow("two slashes") << "library" << "" << "//sum" << "digest,brief,consumer";
        // Spaces around the typed words are dropped but a tab is not, so the search is for a tab
        // followed by "sum", which matches nothing.
        QTest::newRow("a tab stays in the search") << "library" << "" << "/\tsum" << "";
        // "quar" occurs only in the id; the name is "Board pack" and the shortcut "bp".
        QTest::newRow("id prefix only is tier 0") << "library" << "" << "/quar" << "quarterly";
        // Both shortcuts start with "intro", so the tie falls back to `order`, 5 before 6. Sorting
        // by name or shortcut would put aintro first.
        QTest::newRow("equal tiers keep library order") << "person:ana" << "" << "/intro" << "zintro,aintro";
        QTest::newRow("description is not searched") << "library" << "" << "/zebra" << "";
        // While the capture itself is recorded, the two engines with `result: handoff` go; the
        // chat and action engines stay.
        QTest::newRow("live capture drops hand-offs") << "capture:DONE" << "DONE" << "/" << "coach,tasks";
        QTest::newRow("another capture is live") << "capture:DONE" << "FRESH" << "/" << "notes,coach,followup,tasks";
    }
    void slashList()
    {
        QFETCH(QString, scope);
        QFETCH(QString, recording);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        const auto s = AskScope::fromToken(scopeToken(scope));
        QVERIFY(s);
        QCOMPARE(ids(s->slashEngines(typed, scopeToken(recording).replace("DONE", done.id()))), expected);
    }

    void chips_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("recording");
        QTest::addColumn<QString>("expected");
        QTest::newRow("finished meeting: auto engine with its hand-off gone")
            << "capture:DONE" << "" << "followup,tasks";
        QTest::newRow("meeting without hand-offs") << "capture:FRESH" << "" << "notes,followup,tasks";
        // Recording switches the chips from engines suggesting `notes` to those suggesting `live`.
        // The hand-off engine "notes" keeps its chip here, although the slash list drops it during
        // recording.
        QTest::newRow("meeting being recorded") << "capture:FRESH" << "FRESH" << "notes,coach";
        QTest::newRow("unknown capture keeps every chip") << "capture:2020-01-01-0000-meeting" << ""
                                                          << "notes,followup,tasks";
        QTest::newRow("person") << "person:ana" << "" << "brief,zintro,aintro";
        QTest::newRow("company") << "company:acme.com" << "" << "account";
        // Projects and the library share the `home` suggestions. "rewrite" and "secret" suggest
        // `home` too, but their selection scope and hidden flag keep them out.
        QTest::newRow("project") << "project:apollo" << "" << "brief,digest";
        QTest::newRow("library") << "library" << "" << "brief,digest";
    }
    void chips()
    {
        QFETCH(QString, scope);
        QFETCH(QString, recording);
        QFETCH(QString, expected);
        const auto s = AskScope::fromToken(scopeToken(scope));
        QVERIFY(s);
        QCOMPARE(ids(s->chipEngines(scopeToken(recording))), expected);
    }

    void askBoxFollowsDraftRecordingAndKeys()
    {
        AskBoxEngines box;
        box.setScopeToken("capture:" + done.id());
        QCOMPARE(ids(box.chipList()), QStringLiteral("followup,tasks"));
        box.setDraft("hello");
        QVERIFY(!box.slashMode());
        QVERIFY(box.slashList().isEmpty());
        box.setDraft("/ f ");
        QCOMPARE(box.query(), QStringLiteral("f"));
        QCOMPARE(ids(box.slashList()), QStringLiteral("followup"));
        box.setDraft("/");
        QCOMPARE(box.slashList().size(), 4);

        // Recording this capture takes the hand-off engines out at once.
        QSignalSpy lists(&box, &AskBoxEngines::listsChanged);
        // Neither draft nor scope changes here, so the single signal comes from the shared
        // recording id alone.
        EnginePickers::shared().setRecordingID(done.id());
        QCOMPARE(lists.count(), 1);
        QCOMPARE(ids(box.slashList()), QStringLiteral("coach,tasks"));
        // Restores the singleton for later tests and brings back the four rows the highlight steps
        // below need.
        EnginePickers::shared().setRecordingID({});

        // Arrow keys stay among the rows; Return runs the highlighted engine.
        box.moveHighlight(-1);
        QCOMPARE(box.highlighted(), 0);
        // Six steps over four rows, from 0, stop at 3 without wrapping. Row 3 of notes, coach,
        // followup, tasks is "tasks".
        for (int i = 0; i < 6; ++i)
            box.moveHighlight(1);
        QCOMPARE(box.highlighted(), 3);
        QCOMPARE(box.pickHighlighted(), QStringLiteral("tasks"));
        box.setDraft("/nothing");
        QCOMPARE(box.pickHighlighted(), QString());
    }

    void returnPicksAndHighlightRange()
    {
        const QList<Engine> nine = ContextLibrary::shared().engines().mid(0, 9);
        QCOMPARE(nine.size(), 9);
        QCOMPARE(EnginePickers::moveHighlight(6, 1, nine.size()), 6);  // seven rows shown
        // Unlike the highlight, `pick` reaches past the seven visible rows: index 8 is valid in a
        // list of nine.
        QCOMPARE(EnginePickers::pick(nine, 8)->id, nine[8].id);
        QCOMPARE(EnginePickers::pick(nine, 9)->id, nine[0].id);       // outside the list: the first
        QCOMPARE(EnginePickers::pick(nine, -1)->id, nine[0].id);
        QVERIFY(!EnginePickers::pick({}, 0));
    }

    void menuDrawsSevenRowsAndItsHighlight_data()
    {
        QTest::addColumn<int>("highlighted");
        QTest::newRow("third row") << 2;
        // Index 7 is valid among the nine engines but has no drawn row, so no row may be marked.
        QTest::newRow("past the rows shown") << 7;
    }
    void menuDrawsSevenRowsAndItsHighlight()
    {
        QFETCH(int, highlighted);
        QVariantList engines;
        const QList<Engine> all = ContextLibrary::shared().engines();
        for (int i = 0; i < 9; ++i)
            engines << EnginePickers::entry(all[i]);

        // Created before the view loads, so warnings raised during loading are recorded too.
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/EngineMenu.qml"), QSize(520, 300),
                                   {{"engines", engines}, {"query", "x"}, {"highlighted", highlighted}});
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QStringList drawn, marked;
        for (int i = 0; i < 9; ++i) {
            const QString id = engines[i].toMap().value("id").toString();
            if (QQuickItem *row = QmlSmoke::findItem(view.root(), "engineRow-" + id)) {
                drawn << id;
                if (row->property("highlighted").toBool())
                    marked << id;
            }
        }
        QCOMPARE(drawn.size(), 7);
        QCOMPARE(drawn, ids(all.mid(0, 7)).split(','));
        QCOMPARE(marked, highlighted < 7 ? QStringList{all[highlighted].id} : QStringList());
        QVERIFY(!QmlSmoke::findItem(view.root(), "emptyMessage")->isVisible());

        // The signal is declared in QML and has no C++ member to point to, hence the string form.
        QSignalSpy run(view.root(), SIGNAL(run(QVariant)));
        // Row 4 is highlighted in neither data row, so this shows that a click runs the row under
        // the pointer, not the highlighted one.
        click(*view.window, QmlSmoke::findItem(view.root(), "engineRow-" + all[4].id));
        QCOMPARE(run.count(), 1);
        QCOMPARE(run.first().first().toMap().value("id").toString(), all[4].id);
        QVERIFY(!QmlSmoke::grab(*view.window, "engine-menu").isEmpty());
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    void menuEmptyMessages_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing typed") << "" << "No engines run here yet";
        QTest::newRow("words typed") << "zz top" << "No engine called “zz top” here";
    }
    void menuEmptyMessages()
    {
        QFETCH(QString, query);
        QFETCH(QString, message);
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/EngineMenu.qml"), QSize(400, 80),
                                   {{"engines", QVariantList()}, {"query", query}});
        QQuickItem *line = QmlSmoke::findItem(view.root(), "emptyMessage");
        QVERIFY(line && line->isVisible());
        QCOMPARE(line->property("text").toString(), message);
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    void chipRunsItsActionOnlyWhenItHasOne()
    {
        QmlSmoke::WarningRecorder warnings;
        // The counter lives on the root row, where the chip's action can raise it and the test can
        // read it as a property.
        auto view = QmlSmoke::loadSnippet("Chips",
                                "Row {\n"
                                "    id: row\n"
                                "    property int runs: 0\n"
                                "    spacing: 10\n"
                                "    SlashChip { objectName: \"active\"; name: \"Digest\"; help: \"Sums it up\";"
                                " action: () => row.runs++ }\n"
                                "    SlashChip { objectName: \"label\"; name: \"Ran the Digest engine\" }\n"
                                "    AllEnginesLink { objectName: \"link\"; anchors.verticalCenter: parent.verticalCenter }\n"
                                "    SlashGlyph { size: 24 }\n"
                                "}\n",
                                QSize());
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QQuickItem *active = QmlSmoke::findItem(view.root(), "active");
        QQuickItem *label = QmlSmoke::findItem(view.root(), "label");
        QCOMPARE(active->height(), 32.0);
        QVERIFY(!QmlSmoke::grab(*view.window, "slash-chips").isEmpty());

        click(*view.window, active);
        QCOMPARE(view.root()->property("runs").toInt(), 1);
        QVERIFY(active->property("hover").toBool());

        // Read while the pointer still rests on the other chip, so the later comparison would
        // reveal a hover tint on the label.
        const QColor rest = label->property("color").value<QColor>();
        click(*view.window, label);
        QCOMPARE(view.root()->property("runs").toInt(), 1);
        QVERIFY(!label->property("hover").toBool());
        QCOMPARE(label->property("color").value<QColor>(), rest);

        int opened = 0;
        EnginePickers::shared().openEngines = [&opened] { ++opened; };
        click(*view.window, QmlSmoke::findItem(view.root(), "link"));
        QCOMPARE(opened, 1);
        // The callback refers to a local of this function, while the shared object holding it
        // lives on.
        EnginePickers::shared().openEngines = nullptr;
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }
};

QTEST_MAIN(EnginePickersTest)
#include "test_engine_pickers.moc"
