// The Library window's root: the page switch, the sidebar and top-bar rules,
// the results bar, the history fed from selection changes, and the view
// loaded offscreen.
#include "library/context_library.h"
#include "library/settings.h"
#include "memory/memory_store.h"
#include "qml_smoke.h"
#include "testsupport.h"
#include "wired_library.h"
#include "ui/pagekit/page_kit.h"
#include "ui/library_window/library_sidebar_model.h"
#include "ui/library_window/library_view_model.h"

#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

namespace {

QDateTime at(int day, int hour)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, 0), Qt::UTC);
}

// A LibraryState whose selection lives here, as the app model's does.
struct Window
{
    LibraryState state;
    std::optional<SidebarItem> selected;
    LibraryViewModel model{state};
    QList<SidebarItem> navigated;
    bool recording = false;
    int newNotes = 0;

    Window()
    {
        state.selection = [this] { return selected; };
        state.select = [this](const std::optional<SidebarItem> &item) { select(item); };
        model.hooks.navigate = [this](const SidebarItem &item, LibraryTab tab) {
            navigated << item;
            state.setShowResults(false);
            select(item);
            state.setTab(tab);
        };
        model.hooks.recording = [this] { return recording; };
        model.hooks.newNote = [this] { ++newNotes; };
    }
    void select(const std::optional<SidebarItem> &item)
    {
        if (selected == item)
            return;
        selected = item;
        model.selectionChanged();
    }
};

} // namespace

class LibraryViewTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestSupport::TempHome> home_;
    QHash<CaptureKind, QString> ids_;

private slots:
    void init()
    {
        home_ = std::make_unique<TestSupport::TempHome>();
        TestSupport::useTimeZoneAndEnglish("UTC");
        MemoryStore::resetShared();
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        ids_.clear();
        for (CaptureKind kind : {CaptureKind::meeting, CaptureKind::thought, CaptureKind::screenshot,
                                 CaptureKind::selection, CaptureKind::clipboard, CaptureKind::prep, CaptureKind::session})
            ids_[kind] = lib.createCapture(kind, CaptureKinds::raw(kind), {}, at(4, 9)).id();
        const QString mem = home_->root() + "/memory";
        TestSupport::writeFile(mem + "/people/ana.md", "---\nname: Ana Lima\n---\n");
        TestSupport::writeFile(mem + "/projects/apollo.md",
                               "---\nname: Apollo\n---\n\n# Apollo\n\n## Timeline\n\n- 2025-03-04 \u00b7 [[captures/"
                                   + ids_[CaptureKind::thought].toUtf8() + "/transcript|T]] \u2014 One.\n- 2025-03-04 \u00b7 [[captures/"
                                   + ids_[CaptureKind::thought].toUtf8() + "|T]] \u2014 Same again.\n- 2025-03-05 \u00b7 [[captures/"
                                   + ids_[CaptureKind::meeting].toUtf8() + "|M]] \u2014 Two.\n- 2025-03-06 \u00b7 [[captures/gone|G]] \u2014 Gone.\n");
        TestSupport::writeFile(mem + "/projects/zeta.md", "---\nname: zeta\n---\n");
        MemoryStore::shared().reload(true);
    }
    void cleanup()
    {
        MemoryStore::resetShared();
        home_.reset();
    }

    void pageSwitch_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("showResults");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("itemPage");
        QTest::newRow("nothing") << "" << "" << false << "" << "today" << false;
        QTest::newRow("today") << "today" << "" << false << "" << "today" << false;
        QTest::newRow("ask") << "ask" << "" << false << "" << "ask" << false;
        QTest::newRow("meeting") << "capture" << "meeting" << false << "" << "captureNote" << true;
        for (const char *kind : {"thought", "screenshot", "selection", "clipboard", "prep", "session"})
            QTest::addRow("%s", kind) << "capture" << kind << false << "" << "captureDetail" << true;
        QTest::newRow("capture gone") << "capture" << "2020-01-01-gone" << false << "" << "notFound" << true;
        QTest::newRow("person") << "person" << "ana" << false << "" << "person" << true;
        QTest::newRow("person gone") << "person" << "nobody" << false << "" << "notFound" << true;
        QTest::newRow("project") << "project" << "apollo" << false << "" << "project" << false;
        QTest::newRow("project gone") << "project" << "nothing" << false << "" << "notFound" << false;
        QTest::newRow("company, no lookup") << "company" << "acme.com" << false << "" << "company" << true;
        for (const char *kind : {"promises", "ideas", "engines", "people", "companies"})
            QTest::addRow("%s", kind) << kind << "" << false << "" << kind << false;
        QTest::newRow("results over a capture") << "capture" << "thought" << true << "deck" << "results" << false;
        QTest::newRow("hidden results") << "capture" << "thought" << false << "deck" << "captureDetail" << true;
        QTest::newRow("blank search") << "person" << "ana" << true << " \t " << "person" << false;
    }
    void pageSwitch()
    {
        QFETCH(QString, kind);
        QFETCH(QString, id);
        QFETCH(bool, showResults);
        QFETCH(QString, search);
        QFETCH(QString, page);
        QFETCH(bool, itemPage);
        Window w;
        if (!kind.isEmpty()) {
            QString key = id;
            for (auto it = ids_.cbegin(); it != ids_.cend(); ++it) {
                if (CaptureKinds::raw(it.key()) == id && kind == "capture")
                    key = it.value();
            }
            w.selected = SidebarItem{*LibraryViewModel::kindFromName(kind), key};
        }
        w.state.setSearch(search);
        w.state.setShowResults(showResults);
        QCOMPARE(w.model.pageName(), page);
        QCOMPARE(w.model.onItemPage(), itemPage);
        QCOMPARE(w.model.sidebarShown(), !itemPage);
        QCOMPARE(w.model.topBarLeading(), itemPage ? QStringLiteral("backHome") : QString());
    }

    void firstAppearanceSelectsTodayOutsideTheHistory()
    {
        Window w;
        w.model.appeared();
        QCOMPARE(w.selected, SidebarItem::page(SidebarItem::Kind::today));
        QVERIFY(w.state.back().isEmpty());
        // Every later change is recorded; going back and forward moves through it.
        w.model.open("capture", ids_[CaptureKind::thought]);
        w.model.open("person", "ana");
        QCOMPARE(w.state.back().size(), 2);
        QVERIFY(w.model.canGoBack());
        QVERIFY(!w.model.canGoForward());
        w.model.goBack();
        QCOMPARE(w.selected, SidebarItem::capture(ids_[CaptureKind::thought]));
        QVERIFY(w.model.canGoForward());
        w.model.goForward();
        QCOMPARE(w.selected, SidebarItem::person("ana"));
        // Back with an empty history goes home instead of doing nothing.
        Window fresh;
        fresh.model.appeared();
        fresh.model.open("person", "ana");
        fresh.state.goBack();
        fresh.model.goBack();  // the shortcut: nothing left
        QCOMPARE(fresh.selected, SidebarItem::page(SidebarItem::Kind::today));
        fresh.selected = SidebarItem::person("ana");
        fresh.model.backOrHome();
        QCOMPARE(fresh.navigated.last(), SidebarItem::page(SidebarItem::Kind::today));
    }

    // The window shows first and builds its page and sidebar over the next
    // frames: a page is logged once it is built and, where the sidebar shows,
    // once the sidebar is built too; a page built for a place left since is not.
    void pageLoggedOnceBuiltBesideItsSidebar()
    {
        Settings::shared().setValue(LibraryViewModel::settingKey, true);
        Window w;
        const auto logged = [&] { return home_->logLines().filter("INFO [library] page "); };
        w.model.appeared();
        QVERIFY(w.model.sidebarShown());
        w.model.pageBuilt();
        QVERIFY(logged().isEmpty());
        w.model.setSidebarReady(true);
        QCOMPARE(logged().size(), 1);
        QVERIFY(logged().last().endsWith("page today"));

        // An item page hides the sidebar: its page alone counts.
        const QString thought = ids_[CaptureKind::thought];
        w.model.open("capture", thought);
        w.model.setSidebarReady(false);
        QCOMPARE(logged().size(), 1);
        w.model.pageBuilt();
        QCOMPARE(logged().size(), 2);
        QVERIFY(logged().last().endsWith(thought));

        // Back home, the sidebar comes first: nothing until Today is built.
        w.model.goHome();
        w.model.setSidebarReady(true);
        QCOMPARE(logged().size(), 2);
        w.model.pageBuilt();
        QCOMPARE(logged().size(), 3);
        QVERIFY(logged().last().endsWith("page today"));
    }

    void sidebarAndTopBar()
    {
        Window w;
        w.model.appeared();
        QVERIFY(w.model.sidebarVisible());
        // Asking for the sidebar it already shows saves nothing.
        QVERIFY(!Settings::shared().contains(LibraryViewModel::settingKey));
        w.model.openSearch();
        QVERIFY(!Settings::shared().contains(LibraryViewModel::settingKey));
        w.model.open("project", "apollo");
        w.model.setSidebarVisible(false);
        QCOMPARE(Settings::shared().value(LibraryViewModel::settingKey).toBool(), false);
        QCOMPARE(w.model.topBarLeading(), QStringLiteral("showButtons"));
        // The search opens the sidebar and asks the window to focus its field.
        QSignalSpy requested(&w.model, &LibraryViewModel::searchRequested);
        w.model.openSearch();
        QCOMPARE(requested.size(), 1);
        QVERIFY(w.model.sidebarShown());
        QCOMPARE(w.model.topBarLeading(), QString());
        // On an item page the sidebar stays hidden, and the setting is not changed by it.
        w.model.open("company", "acme.com");
        QVERIFY(!w.model.sidebarShown());
        QVERIFY(w.model.sidebarVisible());
        QCOMPARE(Settings::shared().value(LibraryViewModel::settingKey).toBool(), true);
        w.model.setSidebarVisible(false);
        w.model.openSearch();
        QVERIFY(!w.model.sidebarShown());
        QVERIFY(w.model.sidebarVisible());
        // … and no search is asked for, to open when the sidebar shows again.
        QCOMPARE(requested.size(), 1);
        // The tools follow the selection, also under the results.
        QVERIFY(w.model.toolOn("companies"));
        w.state.setSearch("deck");
        QVERIFY(w.model.toolOn("companies"));
        QVERIFY(!w.model.toolOn("people"));
        QVERIFY(!w.model.toolOn("settings"));
        // A project row is selected only on its own project's page.
        w.model.open("project", "apollo");
        QVERIFY(w.model.isSelected("project", "apollo"));
        QVERIFY(!w.model.isSelected("project", "zeta"));
    }

    void resultsBar()
    {
        Window w;
        w.model.appeared();
        w.state.setSearch("  deck ");
        QVERIFY(!w.model.resultsBarShown());
        QCOMPARE(w.model.pageName(), QStringLiteral("results"));
        w.model.open("capture", ids_[CaptureKind::thought]);
        QVERIFY(w.model.resultsBarShown());
        QCOMPARE(w.model.resultsBarText(), QStringLiteral("Results for \u201cdeck\u201d"));
        w.model.showResultsAgain();
        QCOMPARE(w.model.pageName(), QStringLiteral("results"));
        // Return in the field: back to the results only for a non-blank text.
        w.model.open("today");
        w.model.submitSearch();
        QVERIFY(w.state.showResults());
        w.state.setSearch(" ");
        w.model.submitSearch();
        QVERIFY(!w.state.showResults());
        QVERIFY(!w.model.resultsBarShown());
        w.state.setSearch("deck");
        w.model.open("today");
        w.model.clearSearch();
        QVERIFY(!w.model.resultsBarShown());
        QCOMPARE(w.state.search(), QString());
        QVERIFY(!w.state.showResults());
    }

    void newNoteGreysOutWhileRecording()
    {
        Window w;
        QCOMPARE(w.model.newNoteHelp(), QStringLiteral("Start recording and open a new note"));
        w.model.newNote();
        w.recording = true;
        QCOMPARE(w.model.newNoteHelp(), QStringLiteral("Corvalint Bar is already recording"));
        w.model.newNote();
        QCOMPARE(w.newNotes, 1);
    }

    void sidebarLists()
    {
        QCOMPARE(LibrarySidebarModel::dueHelp(1), QStringLiteral("1 promise due"));
        QCOMPARE(LibrarySidebarModel::dueHelp(5), QStringLiteral("5 promises due"));
        // The projects' rows, worked out on a worker: the distinct captures
        // still in the library that each page links (a capture linked twice
        // counts once, one gone not at all; none without links), in the
        // memory's order, each with its dot.
        SidebarProjectsModel sidebar;
        KeyedRowsModel &rows = *sidebar.rows();
        QTRY_VERIFY(rows.ready());
        const QList<MemoryEntity> &memory = MemoryStore::shared().projects();
        QCOMPARE(rows.count(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(rows.rows().at(i).key, memory.at(i).id);
            QCOMPARE(rows.rows().at(i).values.value("color").value<QColor>(), ProjectDot::color(i));
        }
        QCOMPARE(rows.row("apollo").value("count").toInt(), 2);
        QCOMPARE(rows.row("apollo").value("initial").toString(), QStringLiteral("A"));
        QCOMPARE(rows.row("zeta").value("count").toInt(), 0);
        // A capture that leaves the library leaves the count.
        auto &library = ContextLibrary::shared();
        library.forget(*library.record(ids_[CaptureKind::meeting]));
        QTRY_COMPARE(rows.row("apollo").value("count").toInt(), 1);
        QCOMPARE(LibrarySidebarModel::captureCounts({*MemoryStore::shared().entity(MemoryEntity::Kind::project, "apollo")},
                                                    library.captures()),
                 QList<int>({1}));
        QCOMPARE(ProjectDot::initial("alpha"), QStringLiteral("A"));
        QCOMPARE(ProjectDot::initial(""), QStringLiteral("?"));
        QCOMPARE(ProjectDot::color(6), ProjectDot::color(0));
        QCOMPARE(ProjectDot::color(0), QColor(Qt::black));
        QVERIFY(ProjectDot::color(1) != ProjectDot::color(0));
        // New project twice: two projects, each marked for naming.
        // The second is pressed before the first is written.
        const qsizetype projects = MemoryStore::shared().projects().size();
        LibrarySidebarModel::shared().newProject();
        LibrarySidebarModel::shared().newProject();
        QTRY_COMPARE(MemoryStore::shared().projects().size(), projects + 2);
        QTRY_COMPARE(LibraryState::shared().namingProject(), std::optional<QString>("new-project-2"));
    }

    void viewLoadsWithoutWarnings()
    {
        TestSupport::WiredLibrary wired;
        auto &state = LibraryState::shared();
        auto &model = LibraryViewModel::shared();
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/LibraryView.qml"), QSize(1180, 760));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QCOMPARE(wired.selected, SidebarItem::page(SidebarItem::Kind::today));
        QVERIFY(QmlSmoke::findItem(view.root(), "librarySidebar"));
        QVERIFY(!QmlSmoke::grab(*view.window, "library-today").isEmpty());
        // The search command opens the field and puts the caret in it.
        view.window->requestActivate();
        model.openSearch();
        QTRY_VERIFY(QmlSmoke::findItem(view.root(), "searchField"));
        QTRY_VERIFY(QmlSmoke::findItem(view.root(), "searchField")->hasActiveFocus());
        for (const char c : {'d', 'e', 'c', 'k'})
            QTest::keyClick(view.window.get(), c);
        QCOMPARE(state.search(), QStringLiteral("deck"));
        QCOMPARE(model.pageName(), QStringLiteral("results"));
        QTest::keyClick(view.window.get(), Qt::Key_Escape);
        QCOMPARE(state.search(), QString());
        QTRY_VERIFY(!QmlSmoke::findItem(view.root(), "searchField"));
        for (const SidebarItem &item : {SidebarItem::capture("gone"), SidebarItem::page(SidebarItem::Kind::ask),
                                        SidebarItem::project("apollo"), SidebarItem::person("ana")}) {
            model.hooks.navigate(item, LibraryTab::transcript);
            QTRY_VERIFY(QmlSmoke::findItem(view.root(), "page"));
        }
        QTRY_VERIFY(!QmlSmoke::findItem(view.root(), "librarySidebar"));
        model.hooks.navigate(SidebarItem::capture("gone"), LibraryTab::transcript);
        QTRY_VERIFY(QmlSmoke::findItem(view.root(), "notFoundTitle"));
        QVERIFY(!QmlSmoke::grab(*view.window, "library-not-found").isEmpty());
        state.setSearch("deck");
        model.hooks.navigate(SidebarItem::project("apollo"), LibraryTab::transcript);
        QTRY_VERIFY(QmlSmoke::findItem(view.root(), "resultsBar")->isVisible());
        QVERIFY(!QmlSmoke::grab(*view.window, "library-results-bar").isEmpty());
        state.setSearch(QString());
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }
};

QTEST_MAIN(LibraryViewTest)
#include "test_library_view.moc"
