// The Engines page: filtering, searching and grouping the loaded engines, the
// explainer's names, "New engine" and closing the editor (an untouched new
// engine's file goes), the usage counts taken when the page appears; and the
// page and the editor loaded offscreen without a QML warning.
#include "library/context_library.h"
#include "held_pool.h"
#include "qml_smoke.h"
#include "scripted_provider.h"
#include "testsupport.h"
#include "ui/core/ask_service.h"
#include "ui/engines/engine_editor.h"
#include "ui/engines/engines_page.h"
#include "ui/core/library_state.h"

#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

namespace {

struct Library
{
    TestSupport::TempHome home;
    ContextLibrary &library = ContextLibrary::shared();
    Library()
    {
        library.bootstrap();
        AskService::resetShared();
        LibraryState::shared().setEngineEditor(std::nullopt);
        add("standup", "Standup", "library", "Morning round of updates");
        add("archive", "Archive", "library", "Files what arrives", "hidden: true\norder: 1\n");
        add("pitch", "Pitch", "company", "Sales angle");
    }
    ~Library() { LibraryState::shared().setEngineEditor(std::nullopt); }
    void add(const QString &id, const QString &name, const QString &scope, const QString &description,
             const QString &extra = {})
    {
        TestSupport::writeFile(library.enginesFolder() + "/" + id + ".md",
                               ("---\nname: " + name + "\nshortcut: " + id + "\nscope: " + scope
                                + "\ndescription: " + description + "\n" + extra + "---\nGo.\n")
                                   .toUtf8());
        library.reloadEngines(true);
    }
    QString path(const QString &id) const { return library.enginesFolder() + "/" + id + ".md"; }
};

// Group title → the ids of its cards.
QMap<QString, QStringList> groups(const EnginesPage &page)
{
    QMap<QString, QStringList> out;
    for (const QVariant &section : page.sections()) {
        const QVariantMap map = section.toMap();
        QStringList ids;
        for (const QVariant &card : map.value("engines").toList())
            ids << card.toMap().value("id").toString();
        out.insert(map.value("title").toString(), ids);
    }
    return out;
}

} // namespace

class EnginesPageTest : public QObject
{
    Q_OBJECT
private slots:
    void filterAndSearch_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("across");  // ids in "Across meetings"
        QTest::addColumn<QString>("empty");
        // The shipped hidden engines "ideas" and "prep" run across meetings too.
        const QStringList all{"standup", "archive", "ideas", "prep"};
        QTest::newRow("all: hidden after visible") << "All" << "" << all << "";
        QTest::newRow("spaces only") << "All" << "  \t" << all << "";
        QTest::newRow("by description") << "All" << " MORNING " << QStringList{"standup"} << "";
        QTest::newRow("by shortcut with a slash") << "All" << "/arch" << QStringList{"archive"} << "";
        QTest::newRow("built in lists no own engine") << "Built in" << "standup" << QStringList{}
                                                       << "No engines match “standup”.";
        QTest::newRow("nothing matches") << "All" << " zzz " << QStringList{} << "No engines match “ zzz ”.";
        QTest::newRow("mine") << "Mine" << "" << QStringList{"standup", "archive"} << "";
    }

    void filterAndSearch()
    {
        QFETCH(QString, filter);
        QFETCH(QString, query);
        QFETCH(QStringList, across);
        QFETCH(QString, empty);
        Library lib;
        EnginesPage page;
        page.setFilter(filter);
        page.setQuery(query);
        QCOMPARE(groups(page).value("Across meetings"), across);
        QCOMPARE(page.emptyText(), empty);
    }

    void groupsAndFilters()
    {
        Library lib;
        EnginesPage page;
        QCOMPARE(groups(page).keys(), QStringList({"About a company", "Across meetings", "On one meeting",
                                                    "On selected text"}));
        page.setFilter("Built in");
        QVERIFY(!groups(page).contains("About a company"));
        page.setFilter("Mine");
        QCOMPARE(groups(page).keys(), QStringList({"About a company", "Across meetings"}));

        // Without the shipped folder nothing is built in.
        lib.library.setBuiltInEngines(lib.home.path() + "/nowhere", {});
        page.setFilter("Built in");
        QCOMPARE(page.emptyText(), "No engines here yet.");
        page.setFilter("Mine");
        QVERIFY(groups(page).contains("On one meeting"));
        page.setFilter("Other");
        QCOMPARE(page.filter(), "Mine");
    }

    void explainerNames()
    {
        Library lib;
        EnginesPage page;
        const QStringList names = page.explainerNames();
        QCOMPARE(names.size(), 3);
        QCOMPARE(names.first(), lib.library.engine("followup")->name);
        QVERIFY(!names.contains(lib.library.enhanceEngine()->name));  // runs by itself
        QCOMPARE(page.enginesFolder(), "~/Pelko/engines");
    }

    void newEngineUntouchedIsRemovedOnClose()
    {
        Library lib;
        EnginesPage page;
        page.newEngine();
        QTRY_VERIFY(page.editor() && page.editor()->isNew());
        QVERIFY(QFile::exists(lib.path("new-engine")));
        page.editor()->requestClose();  // nothing changed: no question
        QVERIFY(!LibraryState::shared().engineEditor());
        QTRY_VERIFY(!QFile::exists(lib.path("new-engine")));
        QVERIFY(!page.createdID());

        // Opening a card never marks it new.
        page.open("standup");
        QVERIFY(page.editor() && !page.editor()->isNew());
        page.close();
        QVERIFY(QFile::exists(lib.path("standup")));
    }

    // Another engine (a card, "New engine") while the open one has unsaved
    // edits: the open editor asks first and stays; kept edits keep it,
    // discarded ones let the other open.
    void anotherEditorAsksBeforeTakingOver()
    {
        Library lib;
        const QString original = TestSupport::readAll(lib.path("standup"));
        EnginesPage page;
        page.open("standup");
        EngineEditor *standup = page.editor();
        QVERIFY(standup);
        standup->setName("Standup 2");
        QVERIFY(standup->unsaved());

        page.open("pitch");
        QCOMPARE(page.editor(), standup);
        QVERIFY(standup->confirmDiscard());
        standup->setConfirmDiscard(false);  // the question answered "Cancel"
        standup->requestClose();
        standup->setConfirmDiscard(false);  // Escape alone: nothing else opens
        QCOMPARE(page.editor(), standup);
        QVERIFY(standup->unsaved());

        page.newEngine();
        QVERIFY(standup->confirmDiscard());
        QVERIFY(!QFile::exists(lib.path("new-engine")));
        standup->setConfirmDiscard(false);

        page.open("pitch");
        standup->discard();
        QVERIFY(page.editor() && page.editor()->engineID() == "pitch");
        QCOMPARE(TestSupport::readAll(lib.path("standup")), original);
    }

    void leavingThePageClosesTheEditor()
    {
        Library lib;
        {
            EnginesPage page;
            page.newEngine();
            QTRY_VERIFY(page.editor());
            page.newEngine();  // new-engine-2 is open now
            QTRY_COMPARE(page.editor()->engineID(), "new-engine-2");
        }
        QVERIFY(!LibraryState::shared().engineEditor());
        QTRY_VERIFY(!QFile::exists(lib.path("new-engine-2")));
        QVERIFY(QFile::exists(lib.path("new-engine")));  // only the last one made here is tracked
    }

    // Edits not saved when the page goes off screen are not dropped: the
    // page shown next opens that engine with them, still unsaved, and they
    // save; the file is untouched meanwhile. A new engine stays new.
    void leavingThePageKeepsUnsavedEdits()
    {
        Library lib;
        const QByteArray original = TestSupport::readAll(lib.path("standup"));
        {
            EnginesPage page;
            page.open("standup");
            QVERIFY(page.editor());
            page.editor()->setPrompt("Use bullets.");
            page.editor()->setShortcut("stand");
        }
        QCOMPARE(TestSupport::readAll(lib.path("standup")), original);
        QCOMPARE(*LibraryState::shared().engineEditor(), "standup");
        {
            EnginesPage page;
            QVERIFY(page.editor());
            QCOMPARE(page.editor()->prompt(), "Use bullets.");
            QVERIFY(page.editor()->unsaved());
            QVERIFY(page.editor()->shortcutEdited());
            page.editor()->save();
            QTRY_VERIFY(TestSupport::readAll(lib.path("standup")).contains("Use bullets."));
            page.close();
        }
        {
            EnginesPage page;
            page.newEngine();
            QTRY_VERIFY(page.editor());
            page.editor()->setName("Weekly recap");
        }
        EnginesPage page;
        QVERIFY(page.editor() && page.editor()->isNew());
        QCOMPARE(page.editor()->shortcut(), "weekly-recap");
        page.editor()->setPrompt("Sum up the week.");
        page.editor()->save();
        QTRY_VERIFY(QFile::exists(lib.path("weekly-recap")));
    }

    void editorFollowsTheNamedEngine()
    {
        Library lib;
        EnginesPage page;
        LibraryState::shared().setEngineEditor(QString("nothing-like-it"));
        QVERIFY(!page.editor());
        LibraryState::shared().setEngineEditor(QString("archive"));  // hidden engines open too
        EngineEditor *editor = page.editor();
        QVERIFY(editor);
        lib.add("pitch", "Pitch", "company", "Sharper");
        QCOMPARE(page.editor(), editor);  // a reload keeps the open editor
        QFile::remove(lib.path("archive"));
        lib.library.reloadEngines(true);
        QVERIFY(!page.editor());
        QCOMPARE(*LibraryState::shared().engineEditor(), "archive");
    }

    void usageTakenWhenThePageAppears()
    {
        Library lib;
        AskThread thread = AskService::shared().newThread("Standup");
        thread.turns = {AskTurn{"Standup", "ok", {}, QDateTime::currentDateTime(), {}, QString("standup")}};
        AskService::shared().save(thread, {});
        EnginesPage page;
        const auto uses = [&] {
            for (const QVariant &card : page.sections()[1].toMap().value("engines").toList())
                if (card.toMap().value("id") == "standup")
                    return card.toMap().value("uses").toInt();
            return -1;
        };
        QCOMPARE(uses(), 0);
        {
            // Counted on a worker: the page shows without them meanwhile.
            TestSupport::HeldPool pool;
            page.appeared();
            QVERIFY(!page.usage());
            QCOMPARE(uses(), 0);
        }
        QTRY_COMPARE(uses(), 1);
        AskService::shared().save(thread, {});
        page.appeared();  // taken once while the page stays
        QCoreApplication::processEvents();
        QCOMPARE(*page.usage(), (QHash<QString, int>{{"standup", 1}}));
    }

    // The try section through its states, drawn without a warning.
    void trySectionOffscreen()
    {
        Library lib;
        auto agent = std::make_shared<ScriptedProvider>();
        CommandProviders::setProvider(AIProvider::claude, agent);
        const auto reset = qScopeGuard([] { CommandProviders::setProvider(AIProvider::claude, nullptr); });
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/EnginesView.qml"), QSize(1100, 820));
        auto *page = view.root()->property("model").value<EnginesPage *>();
        page->open("standup");
        QVERIFY(QmlSmoke::settle(view));  // the editor is made a piece per frame
        QVERIFY(QmlSmoke::findItem(view.root(), "engineEditor"));
        EngineEditor *editor = page->editor();
        QVERIFY(QmlSmoke::click(*view.window, QmlSmoke::findItem(view.root(), "tryButton")));
        QCOMPARE(editor->tryState(), "running");
        QTRY_VERIFY(QmlSmoke::shown(view.root(), "stopTryButton"));
        QVERIFY(!QmlSmoke::grab(*view.window, "engines-try-running").isEmpty());
        QTRY_COMPARE(agent->started(), 1);
        agent->reply("Standup", AgentResult::success("Three **updates** and one `blocker`.\nACTION: linear"));
        QTRY_VERIFY(QmlSmoke::shown(view.root(), "openInAskButton"));
        const QString shown = QmlSmoke::findItem(view.root(), "tryAnswer")->property("text").toString();
        QVERIFY2(shown.contains("updates") && !shown.contains("**") && !shown.contains("`"), qPrintable(shown));
        QVERIFY(!QmlSmoke::grab(*view.window, "engines-try-answer").isEmpty());
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    void pageAndEditorOffscreen()
    {
        Library lib;
        TestSupport::writeFile(lib.path("broken"), "no frontmatter here");
        lib.library.reloadEngines(true);
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/EnginesView.qml"), QSize(1100, 820));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QVERIFY(QmlSmoke::findItem(view.root(), "engineCard-standup"));
        QVERIFY(QmlSmoke::findItem(view.root(), "engineWarning"));
        QVERIFY(!QmlSmoke::grab(*view.window, "engines-gallery").isEmpty());

        QVERIFY(QmlSmoke::click(*view.window, QmlSmoke::findItem(view.root(), "newEngineButton")));
        QTRY_VERIFY(QmlSmoke::findItem(view.root(), "engineEditor"));
        QVERIFY(QmlSmoke::settle(view));
        auto *page = view.root()->property("model").value<EnginesPage *>();
        QVERIFY(page && page->editor());
        EngineEditor *editor = page->editor();
        editor->setName("Weekly recap");
        editor->setOutput("action");
        editor->setShortcut("followup");  // clashes with the shipped engine
        QTRY_VERIFY(QmlSmoke::shown(view.root(), "clashNote"));
        QVERIFY(QmlSmoke::findItem(view.root(), "appRow")->isVisible());
        QVERIFY(QmlSmoke::findItem(view.root(), "unsavedMark")->isVisible());
        QVERIFY(!QmlSmoke::grab(*view.window, "engines-editor").isEmpty());

        editor->requestClose();
        QVERIFY(editor->confirmDiscard());
        editor->setConfirmDiscard(false);
        editor->save();  // the slug names a shipped engine's file: saved in place
        QTRY_COMPARE(editor->message(), "Saved");
        QCOMPARE(page->editor(), editor);
        // Saved under its own name, the new engine gets an editor of its own,
        // and a view made for it a piece per frame: in every frame until it
        // is made, the editor or its stand-in covers the page.
        int uncovered = 0;
        const auto watch = connect(view.window.get(), &QQuickWindow::afterAnimating, this, [&] {
            uncovered += !QmlSmoke::shown(view.root(), "engineEditor")
                         && !QmlSmoke::shown(view.root(), "engineEditorComing");
        });
        editor->setShortcut("weekly-recap");
        editor->save();
        QTRY_VERIFY(page->editor() && page->editor()->engineID() == "weekly-recap");
        QVERIFY(QmlSmoke::settle(view));
        disconnect(watch);
        QCOMPARE(uncovered, 0);
        QVERIFY(!QmlSmoke::shown(view.root(), "engineEditorComing"));
        QCOMPARE(QmlSmoke::valueOf(view.root(), "editorTitle", "text").toString(), "Weekly recap");
        page->editor()->requestClose();
        QTRY_VERIFY(!QmlSmoke::findItem(view.root(), "engineEditor"));
        // The grid takes its rows a turn after the page.
        QTRY_VERIFY(QmlSmoke::findItem(view.root(), "engineCard-weekly-recap"));
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }
};

QTEST_MAIN(EnginesPageTest)
#include "test_engines_page.moc"
