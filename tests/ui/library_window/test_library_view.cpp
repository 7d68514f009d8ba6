// The Library window's root: the page switch, the sidebar and top-bar rules,
// the results bar, the history fed from selection changes, and the view
// loaded offscreen.
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/settings.h"
#include "memory/memory_store.h"
#include "qml_smoke.h"
#include "testsupport.h"
#include "wired_library.h"
#include "ui/pagekit/page_kit.h"
#include "ui/library_window/library_sidebar_model.h"
#include "ui/library_window/library_view_model.h"
#include "ui/settings/settings_form.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QMetaProperty>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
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


// Every file below a folder, with a hash of its bytes.
QHash<QString, QByteArray> filesBelow(const QString &folder)
{
    QHash<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(path, QCryptographicHash::hash(TestSupport::readAll(path), QCryptographicHash::Sha1));
    }
    return out;
}

// Hears every text property of every object of a page, from the moment it
// is made until the page is gone: one that held the page's own key and
// changes, or one that takes the other place's key, is noted.
class PageWatch : public QObject
{
    Q_OBJECT
public:
    PageWatch(QObject *page, QString own, QString other)
        : own_(std::move(own))
        , other_(std::move(other))
    {
        walk(page);
    }
    QStringList seen;
    // Something of the page holds its own key.
    bool holdsItsKey() const { return !held_.isEmpty(); }

public slots:
    void changed()
    {
        QObject *object = sender();
        const QMetaObject *meta = object->metaObject();
        for (const int i : heard_.value({object, senderSignalIndex()})) {
            const QMetaProperty property = meta->property(i);
            const QString value = property.read(object).toString();
            const QString name = QString::fromLatin1(meta->className()) + '.' + property.name();
            if (held_.contains({object, i}) && value != own_)
                seen << name + " left \"" + own_ + "\" for \"" + value + '"';
            else if (!other_.isEmpty() && value == other_)
                seen << name + " took \"" + other_ + '"';
        }
    }

private:
    void walk(QObject *object)
    {
        if (!object || walked_.contains(object))
            return;
        walked_.insert(object);
        const QMetaObject *meta = object->metaObject();
        const int slot = metaObject()->indexOfSlot("changed()");
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.metaType().id() != QMetaType::QString || !property.hasNotifySignal())
                continue;
            auto &props = heard_[{object, property.notifySignalIndex()}];
            if (props.isEmpty())
                QMetaObject::connect(object, property.notifySignalIndex(), this, slot);
            props << i;
            if (!own_.isEmpty() && property.read(object).toString() == own_)
                held_.insert({object, i});
        }
        for (QObject *child : object->children())
            walk(child);
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
            for (QQuickItem *child : item->childItems())
                walk(child);
        }
    }
    const QString own_;
    const QString other_;
    QSet<QObject *> walked_;
    QHash<std::pair<QObject *, int>, QList<int>> heard_;  // notify signal → its text properties
    QSet<std::pair<QObject *, int>> held_;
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
        QTRY_VERIFY(QmlSmoke::valueOf(view.root(), "searchField", "activeFocus").toBool());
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
        QTRY_VERIFY(QmlSmoke::shown(view.root(), "resultsBar"));
        QVERIFY(!QmlSmoke::grab(*view.window, "library-results-bar").isEmpty());
        state.setSearch(QString());
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    // Every kind of page the window builds takes the place it is made for
    // once: left for another place of its kind or of another kind, the page
    // going away never hears of that place (no property of it leaves its own
    // key or takes the other's, so no model reads the other place and no
    // field opens for it) and writes nothing. The table names two places of
    // each kind the window knows; a kind it does not name fails here.
    void everyPageKeepsThePlaceItWasMadeFor()
    {
        TestSupport::WiredLibrary wired;
        auto &lib = ContextLibrary::shared();
        const QString second = lib.createCapture(CaptureKind::meeting, "Second sync", {}, at(5, 9)).id();
        const QString mem = home_->root() + "/memory";
        TestSupport::writeFile(mem + "/people/bo.md", "---\nname: Bo Park\n---\n");
        MemoryStore::shared().reload(true);
        BackgroundWriter::shared().waitForAll();

        // A place is a sidebar item, or the results of a search.
        struct Place
        {
            std::optional<SidebarItem> item;
            QString search;
            QString key() const { return item ? item->id : QString(); }
        };
        const auto item = [](const SidebarItem &sidebarItem) { return Place{sidebarItem, {}}; };
        const auto page = [&](SidebarItem::Kind kind) { return item(SidebarItem::page(kind)); };
        using Kind = SidebarItem::Kind;
        // Each kind of page: a place it shows, and another of its kind where
        // the kind names items.
        const QHash<QString, QList<Place>> places = {
            {"results", {Place{std::nullopt, "Apollo"}}},
            {"today", {page(Kind::today)}},
            {"ask", {page(Kind::ask)}},
            {"captureNote", {item(SidebarItem::capture(ids_[CaptureKind::meeting])), item(SidebarItem::capture(second))}},
            {"captureDetail", {item(SidebarItem::capture(ids_[CaptureKind::thought])), item(SidebarItem::capture(ids_[CaptureKind::screenshot]))}},
            {"notFound", {item(SidebarItem::capture("2020-01-01-gone")), item(SidebarItem::person("nobody"))}},
            {"person", {item(SidebarItem::person("ana")), item(SidebarItem::person("bo"))}},
            {"project", {item(SidebarItem::project("apollo")), item(SidebarItem::project("zeta"))}},
            {"company", {item(SidebarItem::company("acme.com")), item(SidebarItem::company("example.org"))}},
            {"promises", {page(Kind::promises)}},
            {"ideas", {page(Kind::ideas)}},
            {"engines", {page(Kind::engines)}},
            {"people", {page(Kind::people)}},
            {"companies", {page(Kind::companies)}},
        };
        const QStringList kinds = LibraryViewModel::pageNames();
        for (const QString &kind : kinds)
            QVERIFY2(places.contains(kind), qPrintable("no place for the page \"" + kind + '"'));

        auto &state = LibraryState::shared();
        auto &model = LibraryViewModel::shared();
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/LibraryView.qml"), QSize(1180, 760));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        const auto go = [&](const Place &place) {
            if (place.item) {
                state.setSearch(QString());
                model.hooks.navigate(*place.item, LibraryTab::transcript);
            } else {
                state.setSearch(place.search);
                state.setShowResults(true);
            }
        };
        // The page built for a place, once it is whole.
        const auto builtPage = [&](const QString &kind, const Place &place) -> QQuickItem * {
            QList<QQuickItem *> loaders;
            const std::function<void(QQuickItem *)> collect = [&](QQuickItem *at) {
                if (at->objectName() == "page")
                    loaders << at;
                for (QQuickItem *child : at->childItems())
                    collect(child);
            };
            collect(view.root());
            for (QQuickItem *loader : std::as_const(loaders)) {
                auto *built = loader->property("item").value<QQuickItem *>();
                if (built && loader->property("pageName").toString() == kind && model.pageName() == kind
                    && (!place.item || model.pageKey() == place.key()))
                    return built;
            }
            return nullptr;
        };

        int moves = 0;
        QStringList heard;  // what a page going away heard of the next place
        for (qsizetype k = 0; k < kinds.size(); ++k) {
            const QString kind = kinds.at(k);
            const QString otherKind = kinds.at((k + 1) % kinds.size());
            QList<std::pair<QString, Place>> targets;
            if (places[kind].size() > 1)
                targets.append({kind, places[kind].at(1)});
            targets.append({otherKind, places[otherKind].first()});
            for (const auto &[targetKind, target] : std::as_const(targets)) {
                const Place &from = places[kind].first();
                go(from);
                QTRY_VERIFY2(builtPage(kind, from), qPrintable(kind + ": the window shows " + model.pageName() + " " + model.pageKey()));
                QPointer<QQuickItem> leaving = builtPage(kind, from);
                BackgroundWriter::shared().waitForAll();
                const auto files = filesBelow(home_->root());
                const QString own = model.pageKey();
                const QString move = kind + " " + own + " -> " + targetKind + " " + target.key();
                PageWatch watch(leaving, own, target.key() == own ? QString() : target.key());
                if (!own.isEmpty() && kind != "notFound")
                    QVERIFY2(watch.holdsItsKey(), qPrintable(kind + " was not made for " + own));

                go(target);
                QTRY_VERIFY2(builtPage(targetKind, target), qPrintable(move));
                QTRY_VERIFY2(!leaving, qPrintable(move));
                BackgroundWriter::shared().waitForAll();
                if (!watch.seen.isEmpty())
                    heard << move + ":\n    " + watch.seen.join("\n    ");
                if (filesBelow(home_->root()) != files)
                    heard << move + ": files written";
                ++moves;
            }
        }
        qInfo() << kinds.size() << "kinds of page," << moves << "moves";
        QVERIFY2(heard.isEmpty(), qPrintable(heard.join('\n')));

        // Whether a page going away hears of the next place depends on which
        // binding runs first; the pages' declarations say it at once: none
        // takes its place from the window's live state.
        QFile source(":/qml/LibraryView.qml");
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QString qml = QString::fromUtf8(source.readAll());
        static const QRegularExpression component(R"(Component \{ id: (\w+)Page; (.*)\})");
        QStringList declared;
        for (auto it = component.globalMatch(qml); it.hasNext();) {
            const auto match = it.next();
            declared << match.captured(1);
            QVERIFY2(!match.captured(2).contains("LibraryViewModel."), qPrintable(match.captured(0)));
        }
        declared.sort();
        QStringList sortedKinds = kinds;
        sortedKinds.sort();
        QCOMPARE(declared, sortedKinds);
        state.setSearch(QString());
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    // The Library moving to another place has its own window's fields write
    // what was typed into them (a capture's title goes to that capture), and
    // leaves a field half-typed in another window as it is: an e-mail being
    // typed in Settings is not checked, nor its error shown.
    void aPageChangeWritesTheLibrarysFieldsAlone()
    {
        TestSupport::WiredLibrary wired;
        auto &model = LibraryViewModel::shared();
        QmlSmoke::WarningRecorder warnings;
        auto settings = QmlSmoke::load(QUrl("qrc:/qml/SettingsWindow.qml"), QSize(620, 620));
        QVERIFY2(settings.errors.isEmpty(), qPrintable(settings.errors.join('\n')));
        auto library = QmlSmoke::load(QUrl("qrc:/qml/LibraryView.qml"), QSize(1180, 760));
        QVERIFY2(library.errors.isEmpty(), qPrintable(library.errors.join('\n')));
        const QString thought = ids_[CaptureKind::thought];
        model.hooks.navigate(SidebarItem::capture(thought), LibraryTab::transcript);
        QTRY_VERIFY(QmlSmoke::findItem(library.root(), "titleField"));
        // The field shows a few frames before its page is made whole, and
        // its writing on leaving comes with the rest of the page: typed and
        // left within those frames (quicker than any hand), nothing was set
        // to write it. The test types once the page is complete.
        QVERIFY(QmlSmoke::settle(library));

        const auto typeInto = [](QQuickView &window, QQuickItem *field, const QString &text) {
            window.requestActivate();
            QTRY_VERIFY(window.isActive());
            field->forceActiveFocus();
            QTRY_VERIFY(field->hasActiveFocus());
            // What the field shows is typed over.
            QMetaObject::invokeMethod(field, "selectAll");
            QTRY_COMPARE(field->property("selectedText").toString(), field->property("text").toString());
            for (const QChar c : text)
                QTest::keyClick(&window, c.toLatin1());
            QCOMPARE(field->property("text").toString(), text);
        };
        typeInto(*library.window, QmlSmoke::findItem(library.root(), "titleField"), "Pricing idea");
        QQuickItem *email = QmlSmoke::findItem(settings.root(), "ownEmail");
        QVERIFY(email);
        typeInto(*settings.window, email, "me@wo");
        auto *form = settings.root()->findChild<SettingsForm *>();
        QVERIFY(form);

        model.hooks.navigate(SidebarItem::page(SidebarItem::Kind::today), LibraryTab::transcript);
        QTRY_COMPARE(ContextLibrary::shared().record(thought)->meta.title, QString("Pricing idea"));
        QCOMPARE(email->property("text").toString(), QString("me@wo"));
        QVERIFY(email->hasActiveFocus());
        QCOMPARE(form->ownEmailError(), QString());
        QVERIFY(!Settings::shared().contains("ownEmail"));
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }
};

QTEST_MAIN(LibraryViewTest)
#include "test_library_view.moc"
