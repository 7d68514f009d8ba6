#include "../../bench/big_library.h"
#include "app/app_model.h"
#include "app/pill_host.h"
#include "library/context_library.h"
#include "library/memory_clock.h"
#include "manual_scheduler.h"
#include "memory/memory_store.h"
#include "testsupport.h"
#include "source_files.h"
#include "write_calls.h"
#include "ui/library_window/library_sidebar_model.h"
#include "ui/pages/company_pages.h"
#include "ui/pages/person_page.h"
#include "ui/pages/project_page.h"
#include "ui/pages/promises_view.h"
#include "ui/pill/promises_page.h"
#include "ui/today/today_model.h"

#include <QRegularExpression>
#include <QtTest>

#include <functional>
#include <future>
#include <memory>

// Every view showing the user's due promises, on the big memory: each works
// them out from a copy of the list on a worker, so neither showing them nor
// a tick makes the main thread walk ten thousand promises, and a tick shows.
// The test works out what each should show on a worker too.
namespace {

// The open-loop rows a page's worker made for its list.
qsizetype loopsShown(const KeyedRowsModel *rows)
{
    return std::count_if(rows->rows().cbegin(), rows->rows().cend(),
                         [](const KeyedRowsModel::Row &row) { return row.values.value("kind") == "loop"; });
}

} // namespace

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
    // Every list of promises reads each due phrase once a pass, with its
    // made-on day (a conversion to local time takes a lock the whole process
    // shares), and the rows it shows take that reading rather than making
    // their own: 40 promises in two phrases cost two readings a pass.
    void everyListReadsEachDuePhraseOnceAPass_data()
    {
        QTest::addColumn<QString>("view");
        for (const char *view : {"Today's Needs you", "person page", "company page", "project page", "Promises page",
                                 "pill home", "library sidebar", "pill promises page"})
            QTest::newRow(view) << view;
    }
    void everyListReadsEachDuePhraseOnceAPass()
    {
        QFETCH(QString, view);
        TestSupport::TempHome home;
        ContextLibrary &library = ContextLibrary::shared();
        library.bootstrap();
        CaptureRecord call = library.createCapture(CaptureKind::meeting, "Pricing call", {"mic"},
                                                   QDateTime(QDate(2025, 3, 5), QTime(9, 0)));
        call.meta.attendees = QStringList{"Ana Lima"};
        call.meta.attendeeEmails = QStringList{"ana@acme.co.uk"};
        library.save(call);
        const QString memory = home.root() + "/memory";
        QDir().mkpath(memory + "/people");
        QDir().mkpath(memory + "/projects");
        QVERIFY(TestSupport::writeFile(memory + "/people/ana-lima.md",
                                       "---\nname: Ana Lima\nemail: ana@acme.co.uk\n---\n\n# Ana Lima\n"));
        QVERIFY(TestSupport::writeFile(memory + "/projects/atlas.md",
                                       "---\nname: Atlas\n---\n\n# Atlas\n\n## Timeline\n- 2025-03-05 · [[captures/"
                                           + call.id().toUtf8() + "/transcript|Pricing call]] — Priced\n"));
        // Half overdue, half due on Friday (soon): two phrases with their days.
        constexpr int kPromises = 40;
        constexpr int kPhrases = 2;
        QByteArray promises = "# Promises\n\n";
        for (int i = 0; i < kPromises; ++i)
            promises += QString("- [ ] Task %1 · Me → [[people/ana-lima|Ana Lima]] · %2 · [[captures/%3/transcript|"
                                "Pricing call]] · %4 ^p-%1\n")
                            .arg(i)
                            .arg(i % 2 ? "due friday" : "due 2025-03-03", call.id(), i % 2 ? "2025-03-04" : "2025-03-01")
                            .toUtf8();
        QVERIFY(TestSupport::writeFile(memory + "/promises.md", promises));
        MemoryStore::resetShared();
        MemoryStore &store = MemoryStore::shared();
        store.reload(true);
        QCOMPARE(store.promises().size(), kPromises);

        const quint64 before = PromiseItem::dueReads();
        std::function<bool()> shown;
        std::unique_ptr<QObject> owner;
        PillController pill{std::unique_ptr<Scheduler>(new ManualScheduler)};
        const auto forget = qScopeGuard([] { AppModel::resetShared(); });
        if (view == "Today's Needs you") {
            auto *today = new TodayModel;
            owner.reset(today);
            shown = [today] { return today->needsYou()->rows().size() == TodayPage::shownNeedsYou; };
        } else if (view == "person page") {
            auto *page = new PersonPageModel;
            owner.reset(page);
            page->setSlug("ana-lima");
            shown = [page] { return page->loaded() && loopsShown(page->rowsModel()) == kPromises; };
        } else if (view == "company page") {
            auto *page = new CompanyPageModel;
            owner.reset(page);
            QTRY_VERIFY(store.company("acme.co.uk").has_value());
            page->setDomain("acme.co.uk");
            shown = [page] { return page->loaded() && loopsShown(page->rowsModel()) == kPromises; };
        } else if (view == "project page") {
            auto *page = new ProjectPageModel;
            owner.reset(page);
            page->setSlug("atlas");
            shown = [page] { return page->loaded() && loopsShown(page->rowsModel()) == kPromises; };
        } else if (view == "Promises page") {
            auto *page = new PromisesViewModel;
            owner.reset(page);
            shown = [page] { return page->mineCount() == kPromises && !page->rows()->rows().isEmpty(); };
        } else if (view == "pill home") {
            AppModel::resetShared(std::unique_ptr<Scheduler>(new ManualScheduler));
            PillHost::connectHome(AppModel::shared(), pill);
            HomePageModel *page = pill.view().home();
            shown = [page] {
                return std::count_if(page->entries().cbegin(), page->entries().cend(),
                                     [](const HomeEntry &entry) { return entry.id.startsWith("promise-"); })
                       == 3;
            };
        } else if (view == "library sidebar") {
            auto *sidebar = new LibrarySidebarModel;
            owner.reset(sidebar);
            shown = [sidebar] { return sidebar->dueCount() == kPromises / 2; };
        } else {
            auto *page = new PromisesPageModel;
            owner.reset(page);
            QStringList ids;
            for (int i = 0; i < kPromises; ++i)
                ids << QString("p-%1").arg(i);
            page->setIds(ids);
            shown = [page] { return page->rows()->rows().size() == PromisesPage::maxRows; };
        }
        QTRY_VERIFY(shown());
        const quint64 reads = PromiseItem::dueReads() - before;
        QCOMPARE(reads, quint64(kPhrases));
    }

    // A promise's due phrase is read in the memory store alone: every other
    // place takes the reading of a pass (MemoryStore::DueMemo, rankDue,
    // forEachDue), so a list added later cannot read it once a row.
    void duePhrasesAreReadThroughAPass()
    {
        static const QRegularExpression reader(R"((?:\.|->)\s*(?:dueDate|urgency)\s*\(|(?:\.|->)\s*dueText\s*\(\s*\)|(?:::|\.|->)\s*dueInfoOf\s*\()");
        // One row of one promise, read once when its promise changes.
        static const QSet<QString> single{"ui/pagekit/promise_row.cpp"};
        QStringList found;
        for (const SourceFiles::File &file : SourceFiles::files(SourceFiles::srcRoot(), {".cpp", ".h"})) {
            const QString &name = file.name;
            if (name == "memory/memory_promises.cpp" || single.contains(name))
                continue;
            const QString &code = file.code;
            for (auto it = reader.globalMatch(code); it.hasNext();)
                found << QString("%1:%2").arg(name).arg(SourceFiles::lineAt(code, it.next().capturedStart()));
        }
        QVERIFY2(found.isEmpty(), qPrintable("due phrases read outside a pass: " + found.join(", ")));
    }

    // Nor through a helper: a function of any floor that reads a due phrase
    // where it runs, however many helpers down, is a reader too, and is
    // called only from its own file (one row's, read once when its promise
    // changes).
    void duePhrasesAreReadThroughAPassWhateverTheHelper()
    {
        static const QRegularExpression reader(R"((?:\.|->)\s*(?:dueDate|urgency)\s*\(|(?:\.|->)\s*dueText\s*\(\s*\)|(?:::|\.|->)\s*dueInfoOf\s*\()");
        const auto found = WriteCalls::callsOfWrappers(
            reader, {"library", "agents", "memory", "speech", "recording", "dictation", "assistants", "platform", "ui", "app"},
            [](const WriteCalls::Function &f) { return f.file == QLatin1String("memory/memory_promises.cpp"); });
        QStringList elsewhere;
        for (const WriteCalls::WrapperCall &call : found) {
            if (!call.place.startsWith(QLatin1String("ui/pagekit/promise_row.cpp ")))
                elsewhere << call.place + "\n    (" + call.chain + ')';
        }
        QVERIFY2(elsewhere.isEmpty(), qPrintable("due phrases read through a helper outside a pass:\n  " + elsewhere.join("\n  ")));
    }
};

QTEST_MAIN(DuePromisesViewsTest)
#include "test_due_promises_views.moc"
