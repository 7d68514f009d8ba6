#include "../../bench/big_library.h"
#include "app/app_model.h"
#include "app/pill_host.h"
#include "library/context_library.h"
#include "library/memory_clock.h"
#include "manual_scheduler.h"
#include "memory/memory_store.h"
#include "testsupport.h"
#include "ui/library_window/library_sidebar_model.h"
#include "ui/pill/promises_page.h"

#include <QtTest>

#include <functional>
#include <future>
#include <memory>

// Every view showing the user's due promises, on the big memory: each works
// them out from a copy of the list on a worker, so neither showing them nor
// a tick makes the main thread walk ten thousand promises, and a tick shows.
// The test works out what each should show on a worker too.
class DuePromisesViewsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { MemoryClock::setFixed(QDateTime(QDate(2025, 3, 5), QTime(10, 30))); }
    void cleanupTestCase() { MemoryClock::setFixed(std::nullopt); }

    void viewsWorkTheDueOnesOutOffTheMainThread_data()
    {
        QTest::addColumn<QString>("view");
        QTest::newRow("pill home") << "pill home";
        QTest::newRow("library sidebar") << "library sidebar";
        QTest::newRow("pill promises page") << "pill promises page";
    }
    void viewsWorkTheDueOnesOutOffTheMainThread()
    {
        QFETCH(QString, view);
        TestSupport::TempHome home;
        BigLibrary::makeMemory(home.root() + "/memory", 10000, 2000);
        ContextLibrary::shared().bootstrap();
        MemoryStore::resetShared();
        MemoryStore &store = MemoryStore::shared();
        store.reload(true);
        QCOMPARE(store.promises().size(), 10000);
        const auto due = [&store] {
            // A thread of its own: a pool's task waited for may run on the waiting thread.
            return std::async(std::launch::async, [all = store.promises(), day = MemoryClock::now().date()] {
                       return MemoryStore::dueAmong(all, day, false);
                   }).get();
        };
        QVERIFY(due().size() > 10);

        // What the view shows of the due promises, and what it should show.
        std::function<QStringList()> shown;
        std::function<QStringList()> expected;
        std::unique_ptr<QObject> owner;
        auto *clock = new ManualScheduler;
        PillController pill{std::unique_ptr<Scheduler>(new ManualScheduler)};
        const auto forget = qScopeGuard([] { AppModel::resetShared(); });
        if (view == "pill home") {
            AppModel::resetShared(std::unique_ptr<Scheduler>(clock));
            PillHost::connectHome(AppModel::shared(), pill);
            HomePageModel *page = pill.view().home();
            shown = [page] {
                QStringList ids;
                for (const HomeEntry &entry : page->entries())
                    if (entry.id.startsWith("promise-"))
                        ids << entry.id.section(QLatin1Char('@'), 0, 0).mid(8);
                return ids;
            };
            expected = [&] {
                QStringList ids;
                for (const PromiseItem &p : due().mid(0, 3))
                    ids << p.id;
                return ids;
            };
        } else if (view == "pill promises page") {
            // As a reminder opens it: the ids of the promises due then.
            delete clock;
            auto *page = new PromisesPageModel;
            owner.reset(page);
            QStringList ids;
            for (const PromiseItem &p : due())
                ids << p.id;
            page->setIds(ids);
            shown = [page] {
                QStringList lines{page->title()};
                for (const KeyedRowsModel::Row &row : page->rows()->rows())
                    lines << row.key;
                return lines;
            };
            expected = [&] {
                const QList<PromiseItem> open = due();
                QStringList lines{PromisesPage::title(int(open.size()))};
                for (const PromiseItem &p : open.mid(0, PromisesPage::maxRows))
                    lines << p.id;
                return lines;
            };
        } else {
            delete clock;
            auto *sidebar = new LibrarySidebarModel;
            owner.reset(sidebar);
            shown = [sidebar] { return QStringList{QString::number(sidebar->dueCount())}; };
            expected = [&] { return QStringList{QString::number(due().size())}; };
        }

        const quint64 walks = MemoryStore::mainThreadWalks();
        QTRY_COMPARE(shown(), expected());
        const QStringList before = shown();
        QVERIFY(store.setPromise(due().first().id, true));
        QTRY_COMPARE(shown(), expected());
        QVERIFY(shown() != before);
        QCOMPARE(MemoryStore::mainThreadWalks(), walks);
    }
};

QTEST_MAIN(DuePromisesViewsTest)
#include "test_due_promises_views.moc"
