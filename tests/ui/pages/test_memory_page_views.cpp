// The memory pages drawn offscreen over the fixture memory: each loads and
// renders without a QML warning, and the controls that change something
// reach the memory or the app. Over the big library each page builds only
// the rows on screen.
#include "../../bench/big_library.h"
#include "qml_smoke.h"
#include "testsupport.h"
#include "fixed_time.h"

#include "library/context_library.h"
#include "memory/memory_store.h"
#include "ui/core/library_state.h"
#include "ui/pages/company_pages.h"
#include "ui/pagekit/page_actions.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QSet>
#include <QtTest>

using TestSupport::at;
using TestSupport::fixture;
using TestSupport::readAll;

class MemoryPageViewsTest : public QObject, TestSupport::MemoryFixture
{
    Q_OBJECT

    std::optional<QmlSmoke::WarningRecorder> warnings;  // made as each test starts
    QList<SidebarItem> opened;

    // The page of the project "atlas" as the sidebar just made it: its name
    // field has the keyboard and its name selected.
    static QmlSmoke::LoadedView namingAtlas()
    {
        LibraryState::shared().setNamingProject(QString("atlas"));
        auto project = QmlSmoke::load(QUrl("qrc:/qml/ProjectPage.qml"), QSize(760, 900), {{"slug", "atlas"}});
        auto *field = QmlSmoke::findItem(project.root(), "projectNameField");
        [&] {
            QVERIFY(field);
            QTRY_VERIFY(field->hasActiveFocus());
            QTRY_COMPARE(field->property("selectedText").toString(), "Atlas");
        }();
        return project;
    }

private slots:
    void initTestCase() { TestSupport::useTimeZoneAndEnglish("Europe/Berlin"); }
    void init()
    {
        startMemory(at(2025, 3, 5, 10, 30));
        QVERIFY(TestSupport::copyTree(fixture("pages/memory"), home->root() + "/memory"));
        auto &library = ContextLibrary::shared();
        CaptureRecord call = library.createCapture(CaptureKind::meeting, "Pricing call", {"mic"}, at(2025, 3, 5, 9));
        call.meta.endedAt = at(2025, 3, 5, 9, 45);
        call.meta.attendees = QStringList{"Ana Lima", "Bo Chen"};
        call.meta.attendeeEmails = QStringList{"ana@acme.co.uk", "bo@acme.co.uk"};
        library.save(call);
        store->reload(true);
        opened.clear();
        PageActions::shared().navigate = [this](const SidebarItem &item, LibraryTab, std::optional<double>) { opened << item; };
        warnings.emplace();
    }
    void cleanup()
    {
        PageActions::shared().navigate = nullptr;
        LibraryState::shared().setNamingProject(std::nullopt);
        stopMemory();
    }

    void pagesRender_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QVariantMap>("properties");
        QTest::newRow("person") << "PersonPage" << QVariantMap{{"slug", "ana-lima"}};
        QTest::newRow("person without captures") << "PersonPage" << QVariantMap{{"slug", "cy"}};
        QTest::newRow("company") << "CompanyPage" << QVariantMap{{"domain", "acme.co.uk"}};
        QTest::newRow("unknown company") << "CompanyPage" << QVariantMap{{"domain", "nowhere.org"}};
        QTest::newRow("people") << "PeopleIndex" << QVariantMap{};
        QTest::newRow("companies") << "CompaniesIndex" << QVariantMap{};
        QTest::newRow("project") << "ProjectPage" << QVariantMap{{"slug", "atlas"}};
        QTest::newRow("missing project") << "ProjectPage" << QVariantMap{{"slug", "gone"}};
        QTest::newRow("promises") << "PromisesView" << QVariantMap{};
        QTest::newRow("ideas") << "IdeasView" << QVariantMap{};
    }
    void pagesRender()
    {
        QFETCH(QString, file);
        QFETCH(QVariantMap, properties);
        auto view = QmlSmoke::load(QUrl("qrc:/qml/" + file + ".qml"), QSize(760, 900), properties);
        QCOMPARE(view.errors, QStringList());
        QVERIFY(!QmlSmoke::grab(*view.window, "memory-" + QString(QTest::currentDataTag()).replace(' ', '-')).isEmpty());
        QCOMPARE(warnings->messages(), QStringList());
    }

    // A person with many promises, a company, a project and the sidebar's
    // projects run into hundreds of rows on the big library: each is a list that
    // builds the rows on screen alone, not every row at once.
    void pagesBuildOnlyTheRowsOnScreen_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QVariantMap>("properties");
        QTest::addColumn<QString>("list");
        QTest::newRow("person") << "PersonPage" << QVariantMap{{"slug", "person-7"}} << "rowList";
        QTest::newRow("company") << "CompanyPage" << QVariantMap{{"domain", "company7.com"}} << "rowList";
        QTest::newRow("project") << "ProjectPage" << QVariantMap{{"slug", "project-0"}} << "projectList";
        QTest::newRow("sidebar") << "LibrarySidebar" << QVariantMap{} << "sidebarList";
    }
    void pagesBuildOnlyTheRowsOnScreen()
    {
        QFETCH(QString, file);
        QFETCH(QVariantMap, properties);
        QFETCH(QString, list);
        const QString memory = home->root() + "/memory";
        QVERIFY(QDir(memory).removeRecursively());
        // 120 open promises with person-7, the only person of company7.com;
        // 200 projects, each linking 100 captures.
        BigLibrary::makeMemory(memory, 4000, 20, 200, 1000);
        QVERIFY(BigLibrary::buildLibrary(home->root(), 1000));
        const auto forget = qScopeGuard([] { ContextLibrary::resetShared(); });  // the next test's library
        ContextLibrary::shared().reloadCaptures();
        store->reload(true);

        auto view = QmlSmoke::load(QUrl("qrc:/qml/" + file + ".qml"), QSize(760, 900), properties);
        QCOMPARE(view.errors, QStringList());
        QQuickItem *rows = QmlSmoke::findItem(view.root(), list);
        QVERIFY(rows);
        QTRY_VERIFY_WITH_TIMEOUT(rows->property("count").toInt() > 100, 20000);
        const int built = int(rows->property("contentItem").value<QQuickItem *>()->childItems().size());
        QVERIFY2(built < 80, qPrintable(QString("%1 of %2 rows built").arg(built).arg(rows->property("count").toInt())));
        QCOMPARE(warnings->messages(), QStringList());
    }

    // The long lists of the big memory, dragged by their scroll bar from the
    // top to the end: only the rows on screen on the way are built, never
    // every row between.
    void draggedToTheEndBuildsOnlyTheRowsOnScreen_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("promises") << "PromisesView";
        QTest::newRow("people") << "PeopleIndex";
    }
    void draggedToTheEndBuildsOnlyTheRowsOnScreen()
    {
        QFETCH(QString, file);
        const QString memory = home->root() + "/memory";
        QVERIFY(QDir(memory).removeRecursively());
        BigLibrary::makeMemory(memory);
        store->reload(true);

        auto view = QmlSmoke::load(QUrl("qrc:/qml/" + file + ".qml"), QSize(760, 900));
        QCOMPARE(view.errors, QStringList());
        QQuickItem *rows = QmlSmoke::findItem(view.root(), "rowList");
        QVERIFY(rows);
        QTRY_VERIFY_WITH_TIMEOUT(rows->property("count").toInt() > 100, 20000);
        QQuickItem *content = rows->property("contentItem").value<QQuickItem *>();
        // The most rows alive at once, and every row made on the way.
        int most = int(content->childItems().size());
        QSet<QString> made;
        const QMetaObject::Connection watching = connect(content, &QQuickItem::childrenChanged, this, [&] {
            most = std::max(most, int(content->childItems().size()));
            for (QQuickItem *row : content->childItems())
                made.insert(row->property("key").toString());
        });
        const auto stopWatching = qScopeGuard([&] { disconnect(watching); });

        QQuickItem *bar = QmlSmoke::findItem(rows, "pageScrollBar");
        QVERIFY(bar);
        QmlSmoke::dragScrollBar(view.window.get(), bar, false, 10);
        QTRY_VERIFY(rows->property("atYEnd").toBool());
        const int count = rows->property("count").toInt();
        QVERIFY2(most < 80, qPrintable(QString("%1 of %2 rows built at once").arg(most).arg(count)));
        QVERIFY2(made.size() < count / 4, qPrintable(QString("%1 of %2 rows built on the way").arg(made.size()).arg(count)));
        QCOMPARE(warnings->messages(), QStringList());
    }

    // A company of hundreds of people shows the first of them, and a page
    // more at each "Show more"; its meta line still counts them all.
    void aBigCompanyShowsItsPeopleAPageAtATime()
    {
        const QString memory = home->root() + "/memory";
        QVERIFY(QDir(memory).removeRecursively());
        BigLibrary::makeMemory(memory, 1000, 2000);
        for (int i = 0; i < 600; ++i)
            QVERIFY(TestSupport::writeFile(memory + QString("/people/staff-%1.md").arg(i),
                                           QString("---\nname: Staff %1\ncompany: Bigco\nemail: staff%1@bigco.com\n---\n\n"
                                                   "# Staff %1\n")
                                               .arg(i)
                                               .toUtf8()));
        store->reload(true);
        QCOMPARE(store->company("bigco.com")->personSlugs.size(), 600);

        auto view = QmlSmoke::load(QUrl("qrc:/qml/CompanyPage.qml"), QSize(760, 900), {{"domain", "bigco.com"}});
        QCOMPARE(view.errors, QStringList());
        const int page = CompanyPageModel::peoplePage;
        QTRY_COMPARE(QmlSmoke::countItems(view.root(), "personChip"), page);
        QVERIFY(QmlSmoke::findItem(view.root(), "companyMeta")->property("text").toString().contains("600 people"));
        QQuickItem *more = QmlSmoke::findItem(view.root(), "morePeople");
        QVERIFY(more && more->isVisible());
        QCOMPARE(more->property("text").toString(), QString("Show %1 more people").arg(page));
        // The chips shown stay as they are; the next page's are put in after them.
        QQuickItem *flow = QmlSmoke::findItem(view.root(), "personChip")->parentItem();
        const auto chips = [flow] {
            QSet<QQuickItem *> found;
            for (QQuickItem *item : flow->childItems())
                if (item->objectName() == QLatin1String("personChip"))
                    found.insert(item);
            return found;
        };
        const QSet<QQuickItem *> first = chips();
        QVERIFY(QmlSmoke::click(*view.window, more));
        QTRY_COMPARE(QmlSmoke::countItems(view.root(), "personChip"), 2 * page);
        QVERIFY(chips().contains(first));
        QCOMPARE(warnings->messages(), QStringList());
    }

    void controlsReachTheMemory()
    {
        // The person page's filter, and a loop ticked from its row. The
        // page's rows are made in turns of its list after it shows.
        auto person = QmlSmoke::load(QUrl("qrc:/qml/PersonPage.qml"), QSize(760, 1400), {{"slug", "ana-lima"}});
        QObject *model = person.root()->property("model").value<QObject *>();
        const auto made = [](QQuickItem *root, const QString &name) {
            QQuickItem *item = nullptr;
            return QTest::qWaitFor([&] { return (item = QmlSmoke::findItem(root, name)) != nullptr; }) ? item : nullptr;
        };
        QVERIFY(QmlSmoke::click(*person.window, made(person.root(), "withNotes")));
        QCOMPARE(model->property("withNotes").toBool(), true);
        const QByteArray before = readAll(store->promisesPath());
        QVERIFY(QmlSmoke::click(*person.window, made(person.root(), "loopToggle")));
        QTRY_COMPARE(readAll(store->promisesPath()), QByteArray(before).replace("- [ ] Call the bank", "- [x] Call the bank"));
        // The company link opens the company's page.
        QVERIFY(QmlSmoke::click(*person.window, made(person.root(), "companyLink")));
        QCOMPARE(opened, QList<SidebarItem>{SidebarItem::company("acme.co.uk")});

        // The Promises page lists the promise rows with their sources: a
        // capture source leads to the capture.
        auto promises = QmlSmoke::load(QUrl("qrc:/qml/PromisesView.qml"), QSize(760, 900));
        QQuickItem *row = made(promises.root(), "promise-p-1");
        QVERIFY(row);
        QVERIFY(QmlSmoke::click(*promises.window, QmlSmoke::findItem(row, "sourceLink")));
        QCOMPARE(opened.last(), SidebarItem::capture("2025-03-05-0900-meeting"));

        // A project being named: Return saves the typed name and ends the naming.
        auto project = namingAtlas();
        if (QTest::currentTestFailed())
            return;
        for (const char c : QByteArray("Orion"))
            QTest::keyClick(project.window.get(), c);
        QTest::keyClick(project.window.get(), Qt::Key_Return);
        // The page is rewritten on the library's writer and read back on a worker.
        QTRY_COMPARE(LibraryState::shared().namingProject(), std::nullopt);
        QTRY_COMPARE(store->entity(MemoryEntity::Kind::project, "atlas")->name, "Orion");
        QTRY_VERIFY(!QmlSmoke::findItem(project.root(), "projectNameField"));

        QCOMPARE(warnings->messages(), QStringList());
    }

    // Each way the name field of a project being named is left saves the
    // typed name, ends the naming and takes the field down. The field saves
    // again as it is taken down, which the end of the naming does: that
    // save must not change what the page's field hangs on while it goes
    // (QML says so with a warning).
    void nameFieldLeftEveryWay_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Return") << "Return";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("focus elsewhere") << "focus";
        QTest::newRow("page taken down") << "page";
    }
    void nameFieldLeftEveryWay()
    {
        QFETCH(QString, way);
        const QString file = store->pagePath(MemoryEntity::Kind::project, "atlas");
        auto project = namingAtlas();
        if (QTest::currentTestFailed())
            return;
        for (const char c : QByteArray("Ori"))
            QTest::keyClick(project.window.get(), c);
        // The memory changes while the name is typed (the page's own lists
        // come in, another page is read back): what is typed stays.
        emit store->projectsChanged();
        for (const char c : QByteArray("on"))
            QTest::keyClick(project.window.get(), c);
        if (way == "Return")
            QTest::keyClick(project.window.get(), Qt::Key_Return);
        else if (way == "Escape")
            QTest::keyClick(project.window.get(), Qt::Key_Escape);
        else if (way == "focus")
            project.root()->forceActiveFocus();
        else
            project.window.reset();
        QTRY_VERIFY(readAll(file).startsWith("---\nname: Orion\n"));
        QVERIFY(readAll(file).contains("\n# Orion\n"));
        QTRY_COMPARE(LibraryState::shared().namingProject(), std::nullopt);
        QTRY_COMPARE(store->entity(MemoryEntity::Kind::project, "atlas")->name, "Orion");
        if (project.window) {
            QTRY_VERIFY(!QmlSmoke::findItem(project.root(), "projectNameField"));
            QTRY_COMPARE(QmlSmoke::valueOf(project.root(), "projectName", "text").toString(), "Orion");
        }
        QCOMPARE(warnings->messages(), QStringList());
    }
};

QTEST_MAIN(MemoryPageViewsTest)
#include "test_memory_page_views.moc"
