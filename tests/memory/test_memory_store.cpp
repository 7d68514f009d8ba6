/*
 * Checks the memory store end to end against real files in a test home folder: pages for people
 * and projects, the promises and ideas lists, and the companies and addresses worked out from
 * pages and captures. A typical test writes files or adds captures, makes the store look again (a
 * forced reload, a poll or the library's watching) and compares the lists, the signals and the
 * exact bytes on disk. Much of the reading happens on workers and its results come in through the
 * event loop, so spies are set up before the loop runs and late results are awaited with a time
 * limit. The parsing and matching rules that need no files are covered by tables of rows.
 */
#include "app/application.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/settings.h"
#include "library/memory_clock.h"
#include "library/text_utils.h"
#include "memory/librarian_ops.h"
#include "memory/memory_store.h"
#include "../../bench/big_library.h"
#include "fixed_time.h"
#include "settled.h"
#include "testsupport.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

using TestSupport::at;
using TestSupport::fixture;
using TestSupport::readAll;
using TestSupport::writeFile;
using Kind = MemoryEntity::Kind;

namespace {

// The file is opened because setFileTime works only on an open file; ReadWrite does so without
// emptying it. A failing QVERIFY marks the test as failed but returns only from this helper, so
// the caller goes on.
void setModified(const QString &path, const QDateTime &when)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// Keeps the list's order, so one comparison covers both which pages are there and how they are
// sorted.
QStringList ids(const QList<MemoryEntity> &list)
{
    QStringList out;
    for (const auto &e : list)
        out << e.id;
    return out;
}

// Saves a capture into the shared library, the one the store looks captures up in. Emails stay
// std::nullopt unless given, which is distinct from an empty list. When names and emails are both
// given, they pair up by position.
CaptureRecord addCapture(CaptureKind kind, const QDateTime &when, const QStringList &names = {},
                         const std::optional<QStringList> &emails = std::nullopt)
{
    auto &library = ContextLibrary::shared();
    CaptureRecord record = library.createCapture(kind, "Capture", {"mic"}, when);
    if (!names.isEmpty())
        record.meta.attendees = names;
    record.meta.attendeeEmails = emails;
    library.save(record);
    return record;
}

// The date in the line is fixed and does not follow the record's start; what ties the line to the
// capture is the id inside the link.
QString timelineLine(const CaptureRecord &record)
{
    return "- 2025-03-01 · [[captures/" + record.id() + "/transcript|Capture]] — talked\n";
}
} // namespace

// Europe/Berlin, clock pinned to Wednesday 2025-03-05 10:30.
class MemoryStoreTest : public QObject, TestSupport::MemoryFixture
{
    Q_OBJECT

    QString page(Kind kind, const QString &slug) const { return store->pagePath(kind, slug); }
    // Writes behind the store's back: the page is not in its lists until a reload, a poll or one
    // of the store's own writes reads the folder again.
    void writePage(Kind kind, const QString &slug, const QByteArray &bytes)
    {
        QVERIFY(writeFile(page(kind, slug), bytes));
    }

private slots:
    void initTestCase() { TestSupport::pinTimeZone("Europe/Berlin"); }
    // Qt Test runs this before each test function and each data row, so none of them sees pages,
    // captures or settings through a store started for an earlier one.
    void init() { startMemory(at(2025, 3, 5, 10, 30)); }
    void cleanup() { stopMemory(); }

    void libraryBootstrapStartsTheMemory()
    {
        // The store made by init() is dropped, so that the library's bootstrap has to start a new
        // one. From here on the test goes through MemoryStore::shared() instead of `store`.
        MemoryStore::resetShared();
        QDir(home->root() + "/memory").removeRecursively();
        // Put there before the start, so the bootstrap finds ideas.md present and promises.md
        // absent: it must leave the first alone and create the second.
        writeFile(home->root() + "/memory/ideas.md", "# My ideas\n");
        ContextLibrary::shared().hooks = Application::libraryHooks();
        ContextLibrary::shared().bootstrap();
        // Connecting after the bootstrap call is early enough only because `loaded` arrives
        // through the event loop, which first runs inside wait().
        QSignalSpy loaded(&MemoryStore::shared(), &MemoryStore::loaded);
        QVERIFY(loaded.wait(10000));  // the files are made on a worker, then read
        const QString memory = home->root() + "/memory";
        QVERIFY(QFileInfo(memory + "/people").isDir());
        QVERIFY(QFileInfo(memory + "/projects").isDir());
        QCOMPARE(readAll(memory + "/promises.md"),
                 QByteArray("# Promises\n\nOpen loops from your meetings and notes. Tick a box when it's done.\n\n"));
        QCOMPARE(readAll(memory + "/ideas.md"), QByteArray("# My ideas\n"));  // never overwritten
        QCOMPARE(MemoryStore::shared().root(), memory);
    }

    // A big memory is read on a worker at start: the call returns with the
    // lists empty, they arrive with `loaded`, and an update asked for
    // meanwhile waits for them, so a known person (page "jo", named "Jo
    // Park") is found instead of getting a second page.
    void backgroundStartOfABigMemory()
    {
        MemoryStore::resetShared();
        const QString memory = home->root() + "/memory";
        QDir(memory).removeRecursively();
        // 10000 promises and 2000 people; with the page for Jo written next, the store should end
        // up with 2001 people.
        BigLibrary::makeMemory(memory, 10000, 2000);
        QVERIFY(writeFile(memory + "/people/jo.md", "---\nname: Jo Park\n---\n\n# Jo Park\n"));
        MemoryStore &big = MemoryStore::shared();
        QSignalSpy loaded(&big, &MemoryStore::loaded);
        QSignalSpy people(&big, &MemoryStore::peopleChanged);
        big.bootstrapInBackground();
        // The event loop has not run since the start was asked for, so nothing the worker read can
        // have been taken in yet.
        QVERIFY(!big.isLoaded());
        QVERIFY(big.people().isEmpty() && big.promises().isEmpty());
        LibrarianOps ops;
        // The entry carries a name and a fact but no slug (the first field is std::nullopt), so
        // the known page can be found only by comparing names. Matching against the still empty
        // lists would create jo-park.md, which is checked for below.
        ops.people = QList<LibrarianOps::Entity>{{std::nullopt, "Jo Park", {}, {}, {}, QStringList{"Likes tea"}, {}}};
        const QFuture<bool> applied = big.applyInBackground(ops, addCapture(CaptureKind::meeting, at(2025, 3, 5, 9)));
        QVERIFY(loaded.wait(60000));
        // One signal for the whole load, not one per page: listeners would otherwise rebuild their
        // views thousands of times.
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(people.size(), 1);
        QCOMPARE(big.people().size(), 2001);
        QCOMPARE(big.promises().size(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(applied.isFinished(), 60000);
        QVERIFY(applied.result());
        QVERIFY(!QFileInfo::exists(memory + "/people/jo-park.md"));
        QVERIFY(readAll(memory + "/people/jo.md").contains("- Likes tea"));
    }

    // A tick's rewrite of promises.md holds the file's lock until its bytes
    // are on disk (long, for a big file): the start made meanwhile returns
    // at once, and loads without losing the tick.
    void backgroundStartWaitsForNoRewrite()
    {
        QVERIFY(writeFile(store->promisesPath(), "# Promises\n\n- [ ] Send the deck · 2025-03-01 ^p-aaaaaa\n"));
        store->reload(true);
        QCOMPARE(store->promises().size(), 1);
        // `entered` tells the test that the writer has reached the disk step, and `gate` keeps it
        // there until the test lets go. Each write through the hook takes one permit from the
        // gate.
        QSemaphore entered;
        QSemaphore gate;
        std::atomic<bool> heldToTheEnd = false;
        // If the start did block on the lock, the test could not reach gate.release(). After 20
        // seconds tryAcquire then gives up, the flag turns true, the write ends and the start
        // returns, so the check below fails instead of the test hanging.
        BackgroundWriter::shared().setDisk([&](const QString &path, const QByteArray &bytes, QString *error) {
            entered.release();
            // Let go unasked only when the test never can: the start is
            // waiting for this lock.
            heldToTheEnd = !gate.tryAcquire(1, 20000);
            return TextUtils::writeAtomically(path, bytes, error);
        });
        // The hook refers to local variables, so it must be gone before they are. The guard is
        // declared after them and therefore runs first, also when a check fails early: it hands
        // out spare permits, waits for writes still under way and only then removes the hook.
        const auto realDisk = qScopeGuard([&] {
            gate.release(100);
            BackgroundWriter::shared().waitForAll();
            BackgroundWriter::shared().setDisk({});
        });
        QVERIFY(store->setPromise("p-aaaaaa", true));
        // Without this wait the start could run before the writer had taken the lock, and the test
        // would pass without testing anything.
        QVERIFY(entered.tryAcquire(1, 10000));  // the rewrite is under way, its lock held

        QSignalSpy loaded(store, &MemoryStore::loaded);
        store->bootstrapInBackground();
        QVERIFY2(!heldToTheEnd, "the start waited for the rewrite's lock");
        gate.release();
        QVERIFY(loaded.wait(20000));
        // The tick has to survive in both places: in the file once the held write is through, and
        // in the store's list, whose load may have begun from the old bytes.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(store->promisesPath()).contains("- [x] Send the deck"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!store->promises().isEmpty() && store->promises().first().done, 10000);
    }

    // The app's library watches what the memory reads: a page another
    // program adds, promises.md written in place and the people folder
    // replaced (as sync tools do) show within moments, long before the slow
    // look; and a page added to the new folder shows as quickly, as does a
    // page written over in place (an editor saving it).
    void memoryChangesShowWithoutWaiting()
    {
        MemoryStore::resetShared();
        auto &library = ContextLibrary::shared();
        library.hooks = Application::libraryHooks();
        library.bootstrap();
        MemoryStore &memory = MemoryStore::shared();
        const QString root = home->root() + "/memory";

        QVERIFY(writeFile(root + "/people/ana.md", "---\nname: Ana\n---\n"));
        QTRY_VERIFY_WITH_TIMEOUT(memory.entity(Kind::person, "ana"), 5000);

        // Appending changes the file in place and leaves the folder's listing as it was, so
        // noticing added or removed files would not be enough to show this promise.
        QFile promises(memory.promisesPath());
        QVERIFY(promises.open(QIODevice::Append));
        QVERIFY(promises.write("- [ ] Send the deck · Me → [[people/ana|Ana]] · 2025-03-01 ^p-aaaaaa\n") > 0);
        promises.close();
        QTRY_COMPARE_WITH_TIMEOUT(memory.promises().size(), 1, 5000);

        // Ana's page moves away with the old folder, so she must vanish while Bo appears. The new
        // folder has the same path but is another folder, and the next page added to it shows
        // whether it is being watched too.
        QVERIFY(QDir(root).rename("people", "people.old"));
        QVERIFY(QDir(root).mkdir("people"));
        QVERIFY(writeFile(root + "/people/bo.md", "---\nname: Bo\n---\n"));
        QTRY_VERIFY_WITH_TIMEOUT(memory.entity(Kind::person, "bo") && !memory.entity(Kind::person, "ana"), 5000);
        // Once the looks the change set off are over, the library rests.
        QSignalSpy tick(&library, &ContextLibrary::pollTick);
        // Ends after three seconds without a tick, or after four ticks at most. Otherwise a look
        // left over from the last change could pick up the next page, and the test would not show
        // that the new change was noticed by itself.
        for (int looks = 0; looks < 4 && tick.wait(3000); ++looks) {
        }
        QVERIFY(writeFile(root + "/people/cy.md", "---\nname: Cy\n---\n"));
        QTRY_VERIFY_WITH_TIMEOUT(memory.entity(Kind::person, "cy"), 5000);
        for (int looks = 0; looks < 4 && tick.wait(3000); ++looks) {
        }
        // Truncating and rewriting keeps the same file in the folder, unlike an atomic save that
        // swaps in a new one. The name must change from "Cy" to "Cy Young" with no page added or
        // removed.
        QFile page(root + "/people/cy.md");
        QVERIFY(page.open(QIODevice::WriteOnly | QIODevice::Truncate));  // the same file, written over
        QVERIFY(page.write("---\nname: Cy Young\n---\n") > 0);
        page.close();
        QTRY_COMPARE_WITH_TIMEOUT(memory.entity(Kind::person, "cy").value_or(MemoryEntity{}).name, QString("Cy Young"), 5000);
    }

    // The empty lists show that the header and its introduction are not taken for entries.
    void freshBootstrapWritesBothHeaders()
    {
        QCOMPARE(readAll(store->ideasPath()),
                 QByteArray("# Ideas\n\nContent ideas from your meetings and notes, newest first.\n\n"));
        QVERIFY(store->promises().isEmpty());
        QVERIFY(store->ideas().isEmpty());
    }

    void pollRereadsOnlyChangedFiles()
    {
        // Waits for the reading to be taken in, not just started. A timeout fails the test but
        // leaves only this lambda.
        const auto poll = [this] {
            const QFuture<void> done = store->poll();
            QTRY_VERIFY_WITH_TIMEOUT(done.isFinished(), 20000);
        };
        // Page a is made a minute older than b, so that later steps can rewrite or delete a
        // without moving the newest date in the folder.
        const QDateTime old = QDateTime::currentDateTime().addDays(-2);
        writePage(Kind::person, "a", "---\nname: A\n---\n");
        writePage(Kind::person, "b", "---\nname: B\n---\n");
        setModified(page(Kind::person, "a"), old);
        setModified(page(Kind::person, "b"), old.addSecs(60));
        QSignalSpy peopleSpy(store, &MemoryStore::peopleChanged);
        const QFuture<void> first = store->poll();
        QVERIFY(store->people().isEmpty());  // read on a worker, taken in from the event loop
        QTRY_VERIFY_WITH_TIMEOUT(first.isFinished(), 20000);
        // Neither page has a last_seen date, so the name decides, in descending order: B comes
        // before A. That is also why a moves to the front below, once its name is Z.
        QCOMPARE(ids(store->people()), QStringList({"b", "a"}));  // two new files: reread
        QCOMPARE(peopleSpy.count(), 1);

        // An edit that leaves every date and the file count alone is not seen
        // by the poll, only by a forced reload.
        writePage(Kind::person, "a", "---\nname: Z\n---\n");
        setModified(page(Kind::person, "a"), old);
        poll();
        QCOMPARE(store->people().last().name, "A");
        store->reload(true);
        QCOMPARE(store->people().first().name, "Z");
        store->reload(true);
        // Two so far: the first poll and the forced reload that found Z. The second forced reload
        // read the same content again and stayed silent.
        QCOMPARE(peopleSpy.count(), 2);  // an unchanged reread notifies nobody

        // Deleting the older page: no date moved, but the count did.
        QVERIFY(QFile::remove(page(Kind::person, "a")));
        poll();
        QCOMPARE(ids(store->people()), QStringList({"b"}));
        QCOMPARE(peopleSpy.count(), 3);

        // A write here while a poll reads: the stale reading is dropped and
        // the write's result stands.
        writePage(Kind::person, "c", "---\nname: C\n---\n");
        // The poll has started but its reading cannot be taken in before the event loop runs.
        // Creating the project meanwhile makes that reading out of date; taking it in afterwards
        // could drop atlas from the lists again.
        const QFuture<void> stale = store->poll();
        QVERIFY(!TestSupport::settled(store->createProject("Atlas")).isEmpty());
        QVERIFY(store->entity(Kind::person, "c"));  // the project's write read the folders again
        QTRY_VERIFY_WITH_TIMEOUT(stale.isFinished(), 20000);
        QVERIFY(store->entity(Kind::project, "atlas"));
        poll();
        QCOMPARE(ids(store->people()), QStringList({"c", "b"}));
    }

    // Pages sort by last_seen, newest first, with undated ones last; equal dates fall back to the
    // name in descending order, hence Zoe before Adam and noname before Bo.
    void pagesAreReadAndSorted()
    {
        QVERIFY(QFile::copy(fixture("memory/page-hand-edited.md"), page(Kind::person, "ana-lima")));
        writePage(Kind::person, "zoe", "---\nname: Zoe\nrole: CTO\nlast_seen: 2025-03-01\n---\n");
        writePage(Kind::person, "adam", "---\nname: Adam\nrole:\ncompany: Acme\nlast_seen: 2025-03-01\n---\n");
        // The same address stands in the header and the body in different case, so it must be
        // listed once, in lower case, with the header's address ahead of the one found in the
        // text.
        writePage(Kind::person, "bo", "---\nname: Bo\nemail: Bo@Example.com\n---\n\nAlso bo.backup@example.org, BO@example.com\n");
        writePage(Kind::person, "noname", "# Someone\n");
        // The byte 0xff cannot occur in UTF-8. The page is left out as a whole, and the others
        // still load.
        writePage(Kind::person, "broken", "---\nname: Br\xff\n---\n");
        // Only names ending in lower-case .md count as pages, so neither this file nor upper.MD
        // may show up in the list.
        writeFile(root() + "/people/notes.txt", "---\nname: Not a page\n---\n");
        writeFile(root() + "/people/upper.MD", "---\nname: Not a page\n---\n");
        writePage(Kind::project, "atlas", "---\nname: Atlas\nstatus: Planning\nlast_seen: 2025-03-02\n---\n");
        store->reload(true);

        QCOMPARE(ids(store->people()), QStringList({"ana-lima", "zoe", "adam", "noname", "bo"}));
        const auto ana = *store->entity(Kind::person, "ana-lima");
        QCOMPARE(ana.subtitle, "Head of Ops · [[Acme Corp]]");
        QCOMPARE(ana.about, QStringList({"Runs the ops team", "indented note kept as a bullet"}));
        QCOMPARE(ana.timeline.size(), 2);
        QCOMPARE(ana.timeline.first().source->captureID(), std::optional<QString>("2025-03-03-0915-meeting"));
        QCOMPARE(ana.emails, QStringList({"ana@acme.co.uk"}));
        // Zoe has only a role and Adam only a company, his role line being blank; the part that is
        // missing leaves no separator behind. Without both the subtitle is empty, as for noname,
        // whose name falls back to its slug.
        QCOMPARE(store->entity(Kind::person, "zoe")->subtitle, "CTO");
        QCOMPARE(store->entity(Kind::person, "adam")->subtitle, "Acme");
        QCOMPARE(store->entity(Kind::person, "noname")->name, "noname");
        QCOMPARE(store->entity(Kind::person, "noname")->subtitle, "");
        QCOMPARE(store->entity(Kind::person, "bo")->emails, QStringList({"bo@example.com", "bo.backup@example.org"}));
        const auto atlas = *store->entity(Kind::project, "atlas");
        QCOMPARE(atlas.subtitle, "Planning");
        QCOMPARE(atlas.kind, Kind::project);
        QVERIFY(atlas.emails.isEmpty());
        // A slug is looked up within its kind: a person's slug finds no project.
        QCOMPARE(store->entity(Kind::project, "ana-lima"), std::nullopt);
    }

    void projectsAreCreatedAndRenamed()
    {
        // Neither name has a letter or digit to build a slug from, so both fall back to "project",
        // and the second gets a number because the first is taken. The page itself keeps the name
        // as typed.
        QCOMPARE(TestSupport::settled(store->createProject("!!!")), "project");
        QCOMPARE(TestSupport::settled(store->createProject("?")), "project-2");
        QCOMPARE(readAll(page(Kind::project, "project")), QByteArray("---\nname: !!!\nstatus: \n---\n\n# !!!\n"));
        // A line break in a name would split the header line and the title, so "\r\n" becomes a
        // single space before the slug and the page are made.
        QCOMPARE(TestSupport::settled(store->createProject("Atlas\r\nLaunch")), "atlas-launch");
        QCOMPARE(readAll(page(Kind::project, "atlas-launch")),
                 QByteArray("---\nname: Atlas Launch\nstatus: \n---\n\n# Atlas Launch\n"));
        QCOMPARE(store->projects().size(), 3);
        QVERIFY(home->logLines().filter(QRegularExpression(" INFO \\[memory\\] created project project-2$")).size() == 1);

        // A page with things the store did not write: an extra key, text above the title and a
        // second top-level title. A rename may touch only the name line and the first title.
        const QByteArray hand = "---\nname: Atlas\nstatus: Live\nowner: me\n---\n\nIntro\n# Atlas\n# Second title\n\n## Notes\n- keep\n";
        writePage(Kind::project, "atlas", hand);
        const QDateTime old = QDateTime::currentDateTime().addDays(-1);
        setModified(page(Kind::project, "atlas"), old);
        // The same name with spaces around it, and a blank one, both count as success with nothing
        // to do. The file's date, set a day back above, shows afterwards that nothing was written.
        QVERIFY(TestSupport::settled(store->renameProject("atlas", " Atlas ")));
        QVERIFY(TestSupport::settled(store->renameProject("atlas", " \t ")));
        // A page that is not there is not renamed, and says so.
        QSignalSpy notSaved(store, &MemoryStore::pageNotSaved);
        QVERIFY(!TestSupport::settled(store->renameProject("missing", "X")));
        QCOMPARE(notSaved.count(), 1);
        QCOMPARE(QFileInfo(page(Kind::project, "atlas")).lastModified(), old);  // nothing written
        QVERIFY(!QFileInfo::exists(page(Kind::project, "missing")));

        // The slug stays atlas although the name becomes "Atlas Two", so links to the page keep
        // working.
        QVERIFY(TestSupport::settled(store->renameProject("atlas", "Atlas\nTwo")));
        QCOMPARE(readAll(page(Kind::project, "atlas")),
                 QByteArray("---\nname: Atlas Two\nstatus: Live\nowner: me\n---\n\nIntro\n# Atlas Two\n# Second title\n\n## Notes\n- keep\n"));
        QCOMPARE(store->entity(Kind::project, "atlas")->name, "Atlas Two");
    }

    // A capture belongs to a person if the page's timeline links to it, or its attendees hold the
    // name or one of the page's addresses, ignoring case. Newest first, that gives the 4th, 3rd
    // and 1st of March. The prep is left out although it is both linked and named, the session
    // although it is named, and Bob's meeting because sharing a domain is not enough.
    void capturesOfAPerson()
    {
        const auto linked = addCapture(CaptureKind::meeting, at(2025, 3, 1, 9));
        const auto prep = addCapture(CaptureKind::prep, at(2025, 3, 2, 9), {"Ana Lima"});
        const auto byName = addCapture(CaptureKind::thought, at(2025, 3, 3, 9), {"ana LIMA"});
        const auto byEmail = addCapture(CaptureKind::screenshot, at(2025, 3, 4, 9), {}, QStringList{"x@y.com", "ANA@acme.co.uk"});
        addCapture(CaptureKind::session, at(2025, 3, 4, 10), {"Ana Lima"});
        addCapture(CaptureKind::meeting, at(2025, 3, 4, 11), {"Bob"}, QStringList{"bob@acme.co.uk"});
        writePage(Kind::person, "ana", ("---\nname: Ana Lima\nemail: ana@acme.co.uk\n---\n\n## Timeline\n"
                                        + timelineLine(linked) + timelineLine(prep)).toUtf8());
        store->reload(true);
        QStringList got;
        for (const auto &c : store->captures("ana"))
            got << c.id();
        QCOMPARE(got, QStringList({byEmail.id(), byName.id(), linked.id()}));
        QVERIFY(store->captures("nobody").isEmpty());
    }

    void ideasGoAboveTheNewest()
    {
        const QByteArray original = readAll(fixture("memory/ideas-mixed.md"));
        writeFile(store->ideasPath(), original);
        // Built by hand and never saved to the library: the folder's last part supplies the id in
        // the link, and the kind makes the link end in /session rather than /transcript.
        CaptureRecord session;
        session.folder = "/x/captures/2025-03-01-0800-session";
        session.meta.kind = CaptureKind::session;
        session.meta.title = "Chat\nlog";
        session.meta.startedAt = at(2025, 3, 1, 8);
        QSignalSpy spy(store, &MemoryStore::ideasChanged);
        // A hook of only spaces or asterisks has nothing left once cleaned. The result is an empty
        // list, which differs from std::nullopt, and the file and the listeners are left alone.
        const auto nothing = store->addIdeas({{" ", "ignored", std::nullopt}, {"****", "", std::nullopt}});
        QVERIFY(nothing && nothing->isEmpty());
        QCOMPARE(spy.count(), 0);
        QCOMPARE(readAll(store->ideasPath()), original);

        const QStringList lines = store->addIdeas({{"The **one** thing", " angle ", std::nullopt},
                                                   {"", "dropped", std::nullopt},
                                                   {"Two\r\nlines", "a\nb", session},
                                                   {"Third", "", std::nullopt}})
                                      .value_or(QStringList{});
        QCOMPARE(lines.size(), 3);
        // Asterisks inside the hook are removed, since the line wraps the hook in its own pair.
        // Without a source the date is the pinned day, 5 March; the next idea takes its capture's
        // start, 1 March.
        QVERIFY(QRegularExpression("^- \\*\\*The one thing\\*\\* — angle · 2025-03-05 \\^i-[0-9a-f]{6}$").match(lines[0]).hasMatch());
        QVERIFY(QRegularExpression("^- \\*\\*Two lines\\*\\* — a b · \\[\\[captures/2025-03-01-0800-session/session\\|Chat log\\]\\] · 2025-03-01 \\^i-[0-9a-f]{6}$")
                    .match(lines[1]).hasMatch());

        // Every line of the file other than the new ones is kept byte for byte.
        QList<QByteArray> fileLines = readAll(store->ideasPath()).split('\n');
        // The new lines go in as one block at index 4, in the order given. Taking those three out
        // again must give back the original.
        QCOMPARE(fileLines.mid(4, 3), (QList<QByteArray>{lines[0].toUtf8(), lines[1].toUtf8(), lines[2].toUtf8()}));
        fileLines.remove(4, 3);
        QCOMPARE(fileLines, original.split('\n'));

        QCOMPARE(spy.count(), 1);
        // Three new ideas and the two already in the file; index 3 is therefore the first of the
        // old ones.
        QCOMPARE(store->ideas().size(), 5);
        const IdeaItem second = store->ideas().at(1);
        QCOMPARE(second.hook, "Two lines");
        QCOMPARE(second.angle, "a b");
        QCOMPARE(second.source->target, "captures/2025-03-01-0800-session/session");
        QCOMPARE(second.date, "2025-03-01");
        QCOMPARE(store->ideas().at(0).source, std::nullopt);
        QCOMPARE(store->ideas().at(3).id, "i-abc123");
    }

    // With no idea to go above, the line is put at the end after one blank line. The "not written"
    // fallback makes a failed write show up as a plain mismatch.
    void ideasAfterABareHeader()
    {
        writeFile(store->ideasPath(), "# Ideas\n\nIntro\n");
        const QStringList lines = store->addIdeas({{"Hook", "", std::nullopt}}).value_or(QStringList{"not written"});
        QCOMPARE(readAll(store->ideasPath()), ("# Ideas\n\nIntro\n\n" + lines.first()).toUtf8());
    }

    // An update tried again (after a failed write or a kill before the
    // capture was marked memorised) must not add its ideas a second time.
    void ideaFromTheSameCaptureIsAddedOnce()
    {
        CaptureRecord call;
        call.folder = "/x/captures/2025-03-01-0800-meeting";
        call.meta.title = "Call";
        call.meta.startedAt = at(2025, 3, 1, 8);
        CaptureRecord other = call;
        other.folder = "/x/captures/2025-03-02-0800-meeting";
        // Two ideas are the same when they share the capture and the hook, compared without case,
        // outer spaces or asterisks. The second entry is dropped even though the first is only
        // being added in the same call.
        QCOMPARE(store->addIdeas({{"Pilots win", "", call}, {"pilots WIN ", "again in one batch", call}})->size(), 1);
        // A new angle does not make the first entry new. The other two repeat the hook with
        // another capture and with none, so both are added: one and two make three.
        const QStringList second = store->addIdeas({{"Pilots **win**", "new angle", call},
                                                    {"Pilots win", "", other},
                                                    {"Pilots win", "", std::nullopt}})
                                       .value_or(QStringList{});
        QCOMPARE(second.size(), 2);
        QVERIFY(second.at(0).contains("2025-03-02-0800-meeting"));
        QCOMPARE(store->ideas().size(), 3);
    }

    void ideaLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("fields");  // id ("fallback"), hook, angle, source, date
        QTest::newRow("hand-written") << "- Just a thought" << QStringList{"fallback", "Just a thought", "", "", ""};
        // The first " — " ends the hook even inside the bold part, so the hook is "A" and the rest
        // up to " · " is the angle. The piece "d" is neither a link nor a date and lands in no
        // field.
        QTest::newRow("separators in hook") << "- **A — B** — c · d · 2025-03-03 ^i-1"
                                            << QStringList{"i-1", "A", "B** — c", "", "2025-03-03"};
        // An identifier counts only after a space and at the very end of the line. Glued on, it
        // also spoils the date, because "2025-03-03^i-1" is not one; the next row loses both in
        // the same way through the trailing "x".
        QTest::newRow("identifier glued") << "- **H** — a · 2025-03-03^i-1"
                                          << QStringList{"fallback", "H", "a", "", ""};
        QTest::newRow("text after identifier") << "- **H** · 2025-03-03 ^i-1 x"
                                               << QStringList{"fallback", "H", "", "", ""};
        // A link that cannot be read is passed over, and the next readable one becomes the source.
        QTest::newRow("unreadable link") << "- **H** · [[captures/]x]] · [[captures/c/transcript|C]] ^i-2"
                                         << QStringList{"i-2", "H", "", "captures/c/transcript", ""};
        QTest::newRow("not an idea") << "* H" << QStringList{};
    }
    void ideaLines()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, fields);
        const auto idea = MemoryStore::parseIdea(line);
        QCOMPARE(idea.has_value(), !fields.isEmpty());
        if (!idea)
            return;
        // A line without an identifier gets one starting with "i-line-"; the rest of it is not
        // fixed here, so the rows just say "fallback".
        const QString id = idea->id.startsWith("i-line-") ? "fallback" : idea->id;
        QCOMPARE((QStringList{id, idea->hook, idea->angle, idea->source ? idea->source->target : "", idea->date}), fields);
    }

    // Usually the last two labels are kept. Three are kept when a two-letter top follows a general
    // label such as co, com or ne, so "a.example.ne.jp" gives example.ne.jp; with the three-letter
    // top in "co.abc" the rule does not apply. Empty labels are dropped first, and the label is
    // the first part of what remains.
    void registrableDomains_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("registrable");
        QTest::addColumn<QString>("label");
        QTest::newRow("co.uk") << "mail.Example.co.uk" << "example.co.uk" << "example";
        QTest::newRow("com.au") << "shop.example.com.au" << "example.com.au" << "example";
        QTest::newRow("ne.jp") << "a.example.ne.jp" << "example.ne.jp" << "example";
        QTest::newRow("three-letter top") << "team.example.co.abc" << "co.abc" << "co";
        QTest::newRow("deep com") << "a.b.example.com" << "example.com" << "example";
        QTest::newRow("two labels stay") << "co.uk" << "co.uk" << "co";
        QTest::newRow("empty labels") << "x..beta-labs..io." << "beta-labs.io" << "beta-labs";
        QTest::newRow("single label") << "LOCALHOST" << "localhost" << "localhost";
    }
    void registrableDomains()
    {
        QFETCH(QString, domain);
        QFETCH(QString, registrable);
        QFETCH(QString, label);
        QCOMPARE(MemoryStore::registrable(domain), registrable);
        QCOMPARE(MemoryStore::label(domain), label);
    }

    // An address gives a company only if it has an @ and a dotted domain that is not free mail, a
    // calendar room or the user's own, and if its name does not start like a no-reply sender. Own
    // addresses may be separated by commas or semicolons and are compared by registrable domain,
    // so sales.mycorp.co.uk is the user's as well.
    void companyDomains_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("ownEmail");
        QTest::addColumn<QString>("domain");  // empty: none
        QTest::newRow("angle brackets, case") << "<Ana@Sales.Acme.co.uk>" << "" << "acme.co.uk";
        QTest::newRow("quotes and tab") << "\t'\"bo@beta.com\"' " << "" << "beta.com";
        QTest::newRow("free mail") << "bo@gmail.com" << "" << "";
        QTest::newRow("free mail co.uk") << "bo@yahoo.co.uk" << "" << "";
        QTest::newRow("proton") << "x@proton.me" << "" << "";
        QTest::newRow("noreply") << "NoReply@acme.com" << "" << "";
        QTest::newRow("no-reply") << "no-reply-bot@acme.com" << "" << "";
        QTest::newRow("no dot") << "x@localhost" << "" << "";
        QTest::newRow("no at sign") << "acme.com" << "" << "";
        QTest::newRow("calendar") << "room@resource.calendar.google.com" << "" << "";
        QTest::newRow("own domain") << "ana@sales.mycorp.co.uk" << "Me@MyCorp.co.uk" << "";
        QTest::newRow("own address blank") << "ana@mycorp.co.uk" << "  " << "mycorp.co.uk";
        QTest::newRow("other domain with own set") << "ana@acme.com" << "me@mycorp.co.uk" << "acme.com";
        // Several own addresses: each one's domain is the user's.
        QTest::newRow("first of several own") << "ana@mycorp.com" << "me@mycorp.com, me@side.io" << "";
        QTest::newRow("last of several own") << "bo@side.io" << "me@mycorp.com, me@side.io" << "";
        QTest::newRow("other with several own") << "cy@acme.com" << "me@mycorp.com;me@side.io" << "acme.com";
    }
    void companyDomains()
    {
        QFETCH(QString, address);
        QFETCH(QString, ownEmail);
        QFETCH(QString, domain);
        // companyDomain takes the user's own addresses from the settings, so they must be set
        // before the call. The value_or below turns "none" into an empty string, which is how the
        // rows write it.
        Settings::shared().setValue("ownEmail", ownEmail);
        QCOMPARE(MemoryStore::companyDomain(address).value_or(QString()), domain);
    }

    void companiesFromPagesAndAttendees()
    {
        Settings::shared().setValue("ownEmail", "me@mycorp.com");
        const auto mOld = addCapture(CaptureKind::meeting, at(2025, 3, 1, 9));
        const auto t1 = addCapture(CaptureKind::thought, at(2025, 2, 28, 9));
        // Neither address may yield a company: one is a no-reply sender, the other is on the
        // user's own domain. The prep in the next call is ignored for its kind.
        addCapture(CaptureKind::meeting, at(2025, 3, 2, 9), {}, QStringList{"noreply@omega.com", "team@mycorp.com"});
        addCapture(CaptureKind::prep, at(2025, 3, 3, 9), {}, QStringList{"p@delta.com"});
        const auto cNew = addCapture(CaptureKind::meeting, at(2025, 3, 4, 9), {"Cy Young", "X"},
                                     QStringList{"cy@acme.co.uk", "x@gamma.org"});
        writePage(Kind::person, "ana", ("---\nname: Ana\ncompany: [[Acme Corp]]\nemail: ana@acme.co.uk\nlast_seen: 2025-03-03\n---\n\n## Timeline\n"
                                        + timelineLine(mOld) + timelineLine(t1)).toUtf8());
        writePage(Kind::person, "cy", "---\nname: Cy Young\nlast_seen: 2025-03-02\n---\n");
        // The free mail address is skipped and the next one decides. Dee's page below has two
        // company addresses, and the first wins: she is listed under zeta.com only.
        writePage(Kind::person, "bo", "---\nname: Bo\nemail: bo@gmail.com, bo@beta-labs.io\nlast_seen: 2025-03-01\n---\n");
        writePage(Kind::person, "dee", "---\nname: Dee\nemail: dee@zeta.com dee@acme.co.uk\n---\n");
        QSignalSpy spy(store, &MemoryStore::companiesChanged);
        store->reload(true);
        QCOMPARE(spy.count(), 1);

        QStringList got;
        for (const auto &c : store->companies())
            got << c.domain + "|" + c.name + "|" + c.personSlugs.join(",") + "|" + c.captureIDs.join(",");
        // The meeting of 1 March comes in through Ana's timeline; the thought linked there is not
        // listed. A name comes from a page's company field with the link brackets removed,
        // otherwise from the domain: "beta-labs" becomes "Beta Labs".
        QCOMPARE(got, QStringList({"acme.co.uk|Acme Corp|ana,cy|" + cNew.id() + "," + mOld.id(),
                                   "gamma.org|Gamma||" + cNew.id(),
                                   "beta-labs.io|Beta Labs|bo|",
                                   "zeta.com|Zeta|dee|"}));
        QCOMPARE(store->company("ACME.co.uk")->name, "Acme Corp");
        QCOMPARE(store->companyForPerson("cy")->domain, "acme.co.uk");
        QCOMPARE(store->companyForPerson("nobody"), std::nullopt);

        store->reload(false);  // nothing changed
        QCOMPARE(spy.count(), 1);
        // No file has changed, only the setting, yet gamma.org is now the user's own domain and
        // has to go.
        Settings::shared().setValue("ownEmail", "me@gamma.org");
        store->reload(false);  // the own domain changed: rebuilt, in the background, at the next poll
        QTRY_COMPARE(spy.count(), 2);
        QCOMPARE(store->company("gamma.org"), std::nullopt);
    }

    void emailsForNames_data()
    {
        QTest::addColumn<QStringList>("attendees");
        QTest::addColumn<QStringList>("emails");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        const QStringList names{"Ana Lima", "bob@x.com", "Carla"};
        const QStringList addresses{"ana.l@acme.com", "bob@x.com", "CARLA@acme.com"};
        // Names and addresses pair by position when the lists are equally long, and case does not
        // matter. The following rows fall back to the first word of the name: "Ana Other" still
        // finds Ana's address.
        QTest::newRow("by name") << names << addresses << "ANA LIMA" << "ana.l@acme.com";
        QTest::newRow("by first word") << names << addresses << "Ana Other" << "ana.l@acme.com";
        QTest::newRow("address is no name key") << names << addresses << "Bob Smith" << "bob@x.com";
        QTest::newRow("single letter") << names << addresses << "A" << "";
        QTest::newRow("blank") << names << addresses << "  " << "";
        // A calendar may list an attendee without a name: no blank name may
        // stand for that address.
        QTest::newRow("blank, attendee without a name")
            << QStringList{"", "Ana Lima"} << QStringList{"nobody@x.com", "ana.l@acme.com"} << "" << "";
        // One name and two addresses cannot be paired by position, so only the addresses' own
        // words count. "dan1" is a different word from "dan", while "dan.k" splits at the dot and
        // matches.
        QTest::newRow("lengths differ") << QStringList{"Dan"} << QStringList{"dan1@x.com", "dan.k@y.com"} << "Dan"
                                        << "dan.k@y.com";
        QTest::newRow("digits glued") << QStringList{} << QStringList{"dan1@x.com"} << "Dan1 K" << "dan1@x.com";
        // Two different addresses fit "Ed" equally well, so none is returned rather than a guess.
        // In the next row both matches are the same address, which is no conflict.
        QTest::newRow("two candidates") << QStringList{} << QStringList{"ed.a@x.com", "ed-b@y.com"} << "Ed" << "";
        QTest::newRow("one address twice") << QStringList{"Ed A", "Ed B"} << QStringList{"ed_a@x.com", "ed_a@x.com"}
                                           << "Ed" << "ed_a@x.com";
    }
    void emailsForNames()
    {
        QFETCH(QStringList, attendees);
        QFETCH(QStringList, emails);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        CaptureMeta meta;
        meta.attendees = attendees;
        meta.attendeeEmails = emails;
        QCOMPARE(MemoryStore::emailForName(name, MemoryStore::attendeeEmails(meta)).value_or(QString()), expected);
    }

    void bestAddressOfAPerson()
    {
        addCapture(CaptureKind::meeting, at(2025, 3, 1, 9), {}, QStringList{"carla.old@acme.com"});
        addCapture(CaptureKind::meeting, at(2025, 3, 2, 9), {}, QStringList{"x@y.com", "CARLA@acme.com"});
        writePage(Kind::person, "ana", "---\nname: Ana\nemail: ana@page.com, ana2@page.com\n---\n");
        writePage(Kind::person, "noaddr", "---\nname: Carla\n---\n");
        store->reload(true);
        // The page's first address wins over the captures, even though the name passed along would
        // match one of them.
        QCOMPARE(store->email(QString("ana"), "Carla"), std::optional<QString>("ana@page.com"));
        // Without an address on the page the captures are searched by name, newest first: the
        // meeting of 2 March beats the one of 1 March. The address comes back in the case the
        // capture has it.
        QCOMPARE(store->email(QString("noaddr"), "Carla B"), std::optional<QString>("CARLA@acme.com"));
        QCOMPARE(store->email(std::nullopt, "c"), std::optional<QString>("CARLA@acme.com"));
        QCOMPARE(store->email(std::nullopt, "Zed"), std::nullopt);
        QCOMPARE(store->email(std::nullopt, " "), std::nullopt);
        // A newer capture's addresses are looked at once it is in.
        addCapture(CaptureKind::meeting, at(2025, 3, 3, 9), {}, QStringList{"Cy@new.com"});
        // The new capture is taken in after a moment, so the answer for "c" is tried until it
        // changes from Carla's address to the newer one. Carla's own lookup must stay as it was.
        QTRY_COMPARE(store->email(std::nullopt, "c"), std::optional<QString>("Cy@new.com"));
        QCOMPARE(store->email(std::nullopt, "Carla"), std::optional<QString>("CARLA@acme.com"));
    }

private:
    QString root() const { return store->root(); }
};

// Starts a core application without a GUI, which still provides the event loop that the signals
// and futures need. The moc file is included below because the class with Q_OBJECT is defined in a
// source file, not a header.
QTEST_GUILESS_MAIN(MemoryStoreTest)
#include "test_memory_store.moc"
