// The search page: one search once the query has rested for 0.18 s, the
// header and ask row texts, escaped snippets, and where each result leads.
#include "manual_scheduler.h"
#include "testsupport.h"

#include "ui/core/library_state.h"
#include "ui/pagekit/page_actions.h"
#include "ui/today/search_page.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/text_utils.h"

#include <QtTest>

#include <condition_variable>
#include <mutex>

namespace {

SearchResults results(int captures, int people = 0, int projects = 0)
{
    SearchResults r;
    for (int i = 0; i < captures; ++i) {
        CaptureResult c;
        c.record.folder = QStringLiteral("/lib/captures/c%1").arg(i);
        c.record.meta.title = "<b>Budget</b> & plan";
        c.record.meta.startedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
        c.record.meta.endedAt = c.record.meta.startedAt.addSecs(150);
        for (int h = 0; h < 3; ++h)
            c.hits.append(SearchHit{SearchHit::Kind::transcript, "Me · 00:01:00", "say <i>budget</i>",
                                    SidebarItem::capture(c.record.id()), LibraryTab::transcript, 60.5, 10});
        r.captures.append(c);
    }
    for (int i = 0; i < people; ++i)
        r.people.append(MemoryEntity{MemoryEntity::Kind::person, QStringLiteral("p%1").arg(i), "Ann"});
    for (int i = 0; i < projects; ++i)
        r.projects.append(MemoryEntity{MemoryEntity::Kind::project, QStringLiteral("x%1").arg(i), "Apollo"});
    return r;
}

// The page's rows of one kind ("capture", "entity", …), in order.
QList<QVariantMap> rowsOf(SearchPageModel &page, const QString &kind)
{
    QList<QVariantMap> found;
    for (const KeyedRowsModel::Row &row : page.rows()->rows())
        if (row.values.value("kind") == kind)
            found << row.values;
    return found;
}

} // namespace

class SearchPageTest : public QObject
{
    Q_OBJECT

    ManualScheduler clock;
    QStringList searched;
    std::unique_ptr<SearchPageModel> page;
    QStringList opened;

private slots:
    void init()
    {
        searched.clear();
        opened.clear();
        page = std::make_unique<SearchPageModel>();
        page->setScheduler(&clock);
        page->runSearch = [this](const QString &q) {
            searched << q;
            return results(q.contains("one") ? 1 : 0, q.contains("three") ? 2 : 0, q.contains("three") ? 1 : 0);
        };
        PageActions::shared().navigate = [this](const SidebarItem &item, LibraryTab tab, std::optional<double> time) {
            opened << QStringLiteral("%1:%2 tab %3 at %4")
                          .arg(int(item.kind))
                          .arg(item.id)
                          .arg(int(tab))
                          .arg(time ? QString::number(*time) : "none");
        };
    }
    void cleanup()
    {
        page.reset();
        PageActions::shared().navigate = {};
        PageActions::shared().askLibrary = {};
    }

    // Without a search of its own the page searches the shared library on a
    // worker; a newer query cancels a search still running, whose results
    // never show, and "Show more" lists the next page.
    void searchesOnAWorker()
    {
        TestSupport::TempHome home;
        auto &library = ContextLibrary::shared();
        for (int i = 0; i < SearchPageModel::pageSize + 2; ++i) {
            const CaptureRecord record = library.createCapture(CaptureKind::thought, QStringLiteral("Idea %1").arg(i), {"mic"},
                                                               QDateTime(QDate(2026, 1, 1), QTime(9, 0)).addSecs(i * 60));
            QVERIFY(TestSupport::writeFile(record.folder + "/notes.md", i == 0 ? "heron and otter" : "otter"));
        }
        // Every meta.json on disk first, so no later pass sees the files change.
        BackgroundWriter::shared().waitForAll();
        page->runSearch = nullptr;
        QSignalSpy shown(page.get(), &SearchPageModel::resultsChanged);

        // The first search waits at the first notes it reads.
        std::mutex mutex;
        std::condition_variable changed;
        bool reading = false, released = false;
        TextUtils::setReadObserver([&](const QString &path) {
            if (!path.endsWith("notes.md"))
                return;
            std::unique_lock lock(mutex);
            if (released)
                return;
            reading = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(30), [&] { return released; });
        });
        page->setQuery("otter");
        clock.advance(SearchPageModel::pause);
        {
            std::unique_lock lock(mutex);
            QVERIFY(changed.wait_for(lock, std::chrono::seconds(20), [&] { return reading; }));
        }
        page->setQuery("heron");
        clock.advance(SearchPageModel::pause);
        {
            std::lock_guard lock(mutex);
            released = true;
            changed.notify_all();
        }
        QTRY_VERIFY_WITH_TIMEOUT(page->searched(), 20000);
        TextUtils::setReadObserver({});
        QCOMPARE(page->query(), QString("heron"));
        QCOMPARE(page->title(), QString("1 match"));
        SearchPageModel::waitForSearches();
        QCoreApplication::processEvents();
        QCOMPARE(shown.size(), 1);  // the cancelled search showed nothing

        page->setQuery("otter");
        clock.advance(SearchPageModel::pause);
        QTRY_COMPARE(int(rowsOf(*page, "capture").size()), SearchPageModel::pageSize);
        QCOMPARE(page->hiddenCount(), 2);
        QCOMPARE(rowsOf(*page, "more"), QList<QVariantMap>({{{"kind", "more"}, {"hidden", 2}}}));
        QCOMPARE(page->title(), QString("%1 matches").arg(SearchPageModel::pageSize + 2));
        page->showMore();
        QTRY_COMPARE(int(rowsOf(*page, "capture").size()), SearchPageModel::pageSize + 2);
        QCOMPARE(page->hiddenCount(), 0);
        QVERIFY(rowsOf(*page, "more").isEmpty());
    }

    // A file another program changed reaches the results through the
    // signature pass that follows a search: the page then searches again.
    void searchesAgainWhenFilesChanged()
    {
        TestSupport::TempHome home;
        const CaptureRecord record = ContextLibrary::shared().createCapture(
            CaptureKind::thought, "Pond", {"mic"}, QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
        QVERIFY(TestSupport::writeFile(record.folder + "/notes.md", "otter"));
        page->runSearch = nullptr;
        page->setQuery("otter");
        clock.advance(SearchPageModel::pause);
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QString("1 match"), 20000);
        for (int i = 0; i < 3; ++i) {
            SearchPageModel::waitForSearches();
            QCoreApplication::processEvents();
        }

        // The search may run before the pass has seen the new notes; the
        // pass then has the query searched again.
        QVERIFY(TestSupport::writeFile(record.folder + "/notes.md", "a heron now"));
        page->setQuery("heron ");
        clock.advance(SearchPageModel::pause);
        for (int i = 0; i < 3; ++i) {
            SearchPageModel::waitForSearches();
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QString("1 match"), 20000);
    }

    void waitsForTheTypingToRest()
    {
        page->setQuery("b");
        QCOMPARE(page->title(), "Searching…");
        // A key every 0.1 s: no search until the typing stops.
        for (const QString &q : {"bu", "bud", "budg", "budget one"}) {
            clock.advance(0.1);
            page->setQuery(q);
        }
        QVERIFY(searched.isEmpty());
        clock.advance(0.17);
        QVERIFY(searched.isEmpty());
        clock.advance(0.02);
        QCOMPARE(searched, QStringList{"budget one"});
        QCOMPARE(page->title(), "1 match");
        QCOMPARE(clock.pending(), 0);

        // The old results stay until the next search has finished.
        page->setQuery("  three  ");
        QCOMPARE(page->title(), "1 match");
        clock.advance(0.18);
        QCOMPARE(searched.last(), "  three  ");  // searched untrimmed
        QCOMPARE(page->title(), "3 matches");
        QCOMPARE(page->subtitle(), "for “three” in transcripts, notes, hand-offs and memory");
        QCOMPARE(page->askTitle(), "Ask Corvalint Bar: “three”");

        page->setQuery("nothing");
        clock.advance(0.2);
        QCOMPARE(page->title(), "No matches");
    }

    void textsFromFilesAreEscapedBeforeMarking()
    {
        page->setQuery("budget one");
        clock.advance(0.2);
        const QVariantMap card = rowsOf(*page, "capture").value(0);
        QCOMPARE(card.value("title").toString().left(28), "&lt;b&gt;<span style=\"backgr");
        const QVariantMap hit = card.value("hits").toList().value(0).toMap();
        QVERIFY(hit.value("snippet").toString().startsWith("say &lt;i&gt;<span"));
        QCOMPARE(hit.value("tooltip").toString(), "Open the transcript at this moment");
        QCOMPARE(hit.value("timed").toBool(), true);
        // A meeting without a call app shows the app its notes live in.
        QCOMPARE(card.value("appIcon").toString(), "app:Notes");
        // Its length is rounded as everywhere else: 2 min 30 s reads 3m.
        QVERIFY2(card.value("detail").toString().endsWith(QString::fromUtf8("\u00b7 3m")),
                 qPrintable(card.value("detail").toString()));
    }

    // The rows a list draws: each group with results under its heading,
    // in the page's order, each row told its place in its group (what it
    // opens by).
    void resultsComeAsRowsUnderTheirGroups()
    {
        page->setQuery("one three");
        clock.advance(0.2);
        QStringList keys;
        QList<int> places;
        for (const KeyedRowsModel::Row &row : page->rows()->rows()) {
            keys << row.key;
            places << row.values.value("index", -1).toInt();
        }
        QCOMPARE(keys, QStringList({"group/capture", "capture/c0", "group/entity", "entity/person/p0",
                                    "entity/person/p1", "entity/project/x0"}));
        QCOMPARE(places, QList<int>({-1, 0, -1, 0, 1, 2}));
        QCOMPARE(page->rows()->rows().first().values.value("title").toString(), "Notes");
        QCOMPARE(page->rows()->rows().at(2).values.value("title").toString(), "People and projects");
    }

    void resultsLeadToTheirPages()
    {
        page->setQuery("one three");
        clock.advance(0.2);
        page->openHit(0, 1);
        page->openCapture(0);
        page->openEntity(2);  // the project after two people
        page->openIdeas();
        const int capture = int(SidebarItem::Kind::capture);
        QCOMPARE(opened, QStringList({QStringLiteral("%1:c0 tab 0 at 60.5").arg(capture),
                                      QStringLiteral("%1:c0 tab 0 at none").arg(capture),
                                      QStringLiteral("%1:x0 tab 0 at none").arg(int(SidebarItem::Kind::project)),
                                      QStringLiteral("%1: tab 0 at none").arg(int(SidebarItem::Kind::ideas))}));
    }

    void askRowStartsAThread()
    {
        QString asked;
        PageActions::shared().askLibrary = [&](const QString &q) {
            asked = q;
            return QStringLiteral("thread-1");
        };
        LibraryState::shared().setSearch("  why late  ");
        page->setQuery("  why late  ");
        page->ask();
        QCOMPARE(asked, "why late");
        QCOMPARE(LibraryState::shared().search(), "");
        QVERIFY(!LibraryState::shared().showResults());
        QCOMPARE(LibraryState::shared().askThread(), std::optional<QString>("thread-1"));
        QCOMPARE(opened, QStringList{QStringLiteral("%1: tab 0 at none").arg(int(SidebarItem::Kind::ask))});
    }
};

QTEST_GUILESS_MAIN(SearchPageTest)
#include "test_search_page.moc"
