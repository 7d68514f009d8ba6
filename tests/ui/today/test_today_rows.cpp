// The rows of the Today page and the promise row: their texts, tags and lists,
// and the promise row's actions against a memory folder of its own.
#include "fixed_time.h"
#include "manual_scheduler.h"
#include "testsupport.h"

#include "assistants/meeting_prep.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/memory_clock.h"
#include "library/session_log.h"
#include "library/text_utils.h"
#include "memory/memory_store.h"
#include "platform/vdir_calendar.h"
#include "ui/pagekit/page_actions.h"
#include "ui/pagekit/promise_row.h"
#include "ui/today/search_page.h"
#include "ui/today/calendar_card_model.h"
#include "ui/today/today_model.h"

#include <QSignalSpy>
#include <QtTest>

using TestSupport::at;

namespace {

// A line the store cannot parse becomes a default PromiseItem instead of stopping the test, so a
// mistyped line shows up later as a wrong tag or a missing id in a comparison.
PromiseItem promise(const QString &line)
{
    return MemoryStore::parsePromise(line).value_or(PromiseItem{});
}

// Folds text and tone into one string, so a single column checks both: a tag "3 days late" whose
// tone casts to 2 reads "3 days late (2)". The number is the enum's integer value, so reordering
// the tones changes the expected strings in the tables.
QString describe(const std::optional<HomeRows::Tag> &tag)
{
    return tag ? QStringLiteral("%1 (%2)").arg(tag->text).arg(int(tag->tone)) : QStringLiteral("none");
}

// The title doubles as the event's id. calendarCard counts on this when it links a brief to the
// meeting "Planning" by that name, so two meetings in one test need different titles.
CalendarOccurrence meeting(const QString &title, const QDateTime &start, int minutes)
{
    CalendarOccurrence event;
    event.id = title;
    event.title = title;
    event.start = start;
    event.end = start.addSecs(60 * minutes);
    event.status = CalendarOccurrence::Status::confirmed;
    return event;
}

// The same format for the promise row's own tag type, which lets promiseTags_data write the
// expectations for both kinds of tag alike.
QString describe(const std::optional<PromiseRow::Tag> &tag)
{
    return tag ? QStringLiteral("%1 (%2)").arg(tag->text).arg(int(tag->tone)) : QStringLiteral("none");
}

} // namespace

// Tests what the Today page, the promise row and the calendar card show for a fixed moment,
// Wednesday 2026-03-04 10:00. QObject has to stay the first base, as moc requires; the fixture
// beside it brings the memory store and its start and stop.
class TodayRowsTest : public QObject, public TestSupport::MemoryFixture
{
    Q_OBJECT

    const QDateTime now = at(2026, 3, 4, 10);  // a Wednesday

private slots:
    // Runs once before the tests. The expected texts hold English day names and clock times, so
    // zone and language must not come from the machine running them.
    void initTestCase() { TestSupport::useTimeZoneAndEnglish("UTC"); }
    // QtTest calls this before each test function and again before each row of a data table, so no
    // row sees promises another row wrote.
    void init() { startMemory(now); }
    // Runs even when a check has failed and left the test early. The hooks belong to shared
    // objects that outlive a test, while the lambdas put into them refer to this object or to the
    // test's locals; left in place they would point at lists that are gone.
    void cleanup()
    {
        TodayHooks::shared().clock = {};
        MeetingPrep::resetShared();
        PageActions::shared().navigate = {};
        PageActions::shared().openEmail = {};
        stopMemory();
    }

    // Each line is read against 2026-03-04 and tagged twice, since the promise row and the Today
    // page word the same promise differently.
    void promiseTags_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("rowTag");    // the promise row's
        QTest::addColumn<QString>("needsTag");  // the Today page's
        QTest::newRow("done") << "- [x] Send deck · Me → Ann · due 2026-03-01 · 2026-02-20 ^p-1" << "none"
                              << "3 days late (2)";
        // A snooze until March 6 is still running on March 4, so the row reads "Snoozed". The
        // Today tag looks past the snooze and counts from the due day: March 1 to March 4 is 3
        // days late.
        QTest::newRow("snoozed beats late") << "- [ ] Send deck · Me → Ann · due 2026-03-01 · 2026-02-20 · snoozed 2026-03-06 ^p-2"
                                            << "Snoozed (0)" << "3 days late (2)";
        QTest::newRow("due tomorrow") << "- [ ] Call · Me → Ann · due 2026-03-05 · 2026-03-01 ^p-3" << "Due tomorrow (2)"
                                      << "Tomorrow (0)";
        // March 8 is four days off and near enough to be named by its weekday, short in the row
        // and in full on the Today page. Ten days off, as in the next row, both switch to the
        // date.
        QTest::newRow("due in four days") << "- [ ] Call · Me → Ann · due 2026-03-08 · 2026-03-01 ^p-4"
                                          << "Due Sun (0)" << "Sunday (0)";
        QTest::newRow("due in ten days") << "- [ ] Call · Me → Ann · due 2026-03-14 · 2026-03-01 ^p-5"
                                         << "Due Mar 14 (0)" << "Mar 14 (0)";
        // Without a due day the age of the promise counts: February 27 to March 4 is 5 days, as
        // February 2026 has 28. One day old, as in the next row, is too fresh for a tag.
        QTest::newRow("waiting five days") << "- [ ] Call · Me → Ann · 2026-02-27 ^p-6" << "Made 5 days ago (0)"
                                           << "Made 5 days ago (0)";
        QTest::newRow("made yesterday") << "- [ ] Call · Me → Ann · 2026-03-03 ^p-7" << "none" << "none";
        // A due text that gives no day is shown as it was written in the row, but the Today page
        // has nothing to count from and shows no tag.
        QTest::newRow("unreadable due") << "- [ ] Call · Me → Ann · due whenever · 2026-03-03 ^p-8"
                                        << "Due whenever (0)" << "none";
    }
    // Both tags are worked out from the same parsed item and the same moment. The Today tag also
    // takes the due day, which the store derives from the item.
    void promiseTags()
    {
        QFETCH(QString, line);
        const PromiseItem item = promise(line);
        QTEST(describe(PromiseRow::tag(item, now)), "rowTag");
        // needsYou leaves done promises out of its list, so the Today tag is compared for open
        // ones.
        if (!item.done)
            QTEST(describe(HomeRows::needsYouTag(item, MemoryStore::dueInfoOf(item), now)), "needsTag");
    }

    // The greeting takes the first word of the name, so the doubled space in "Ana  Ruiz" does no
    // harm, and the promise's capital is lowered to fit after "you'd". With no address known the
    // recipients are an empty list, not a list holding an empty string.
    void nudgeDraft()
    {
        const EmailDraft draft = PromiseRow::nudge(promise("- [ ] Send the deck · [[people/ana|Ana  Ruiz]] → Me ^p-1"), std::nullopt);
        QCOMPARE(draft.recipients, QStringList{});
        QCOMPARE(draft.subject, "Quick follow-up");
        QCOMPARE(draft.body, "Hi Ana,\n\nFollowing up on this: you said you'd send the deck. Any update?\n\nThanks!");
        QCOMPARE(PromiseRow::nudge(promise("- [ ] x · Bo → Me ^p-2"), QString("bo@x.org")).recipients,
                 QStringList{"bo@x.org"});
    }

    // The row writes through the memory store: the file changes and the row follows.
    void rowActions()
    {
        // Two promises that differ in who owes them and in where their link points: one Me owes,
        // with a link under captures/, and one owed to Me, with a link under notes/. Those two
        // differences decide what each row below offers.
        QVERIFY(TestSupport::writeFile(store->promisesPath(),
                                       "# Promises\n\n"
                                       "- [ ] Send the deck · Me → [[people/ann|Ann Lee]] · 2026-03-01 · [[captures/2026-03-01-0900-meeting|Kickoff]] ^p-mine\n"
                                       "- [ ] Share numbers · [[people/bo|Bo Lind]] → Me · 2026-03-01 · [[notes/x|Elsewhere]] ^p-theirs\n"));
        // The file was written past the store, so the store has to read it before a row is pointed
        // at a promise by its id.
        store->reload(true);
        QStringList opened;
        PageActions::shared().navigate = [&](const SidebarItem &item, LibraryTab, std::optional<double>) {
            opened << QString::number(int(item.kind)) + ":" + item.id;
        };
        // Catches the drafts instead of opening a mail program. Returning true reports the draft
        // as opened.
        QList<EmailDraft> drafts;
        PageActions::shared().openEmail = [&](const EmailDraft &d) { drafts << d; return true; };

        PromiseRowModel mine;
        mine.setPromiseID("p-mine");
        mine.setShowSource(true);
        QCOMPARE(mine.personText(), "to Ann Lee");
        QCOMPARE(mine.sourceText(), "from Kickoff");
        QVERIFY(mine.sourceEnabled());
        mine.openSource();
        mine.openPerson();
        // The links lead by their last part: "captures/2026-03-01-0900-meeting" opens the capture
        // of that id and "people/ann" the person "ann". The list also proves the order of the two
        // clicks.
        QCOMPARE(opened, QStringList({QString::number(int(SidebarItem::Kind::capture)) + ":2026-03-01-0900-meeting",
                                      QString::number(int(SidebarItem::Kind::person)) + ":ann"}));

        // Days are counted from the fixed clock, not from the due day: March 4 plus 3 gives March
        // 7. The date is written just before the id, which stays last on the line.
        mine.snooze(3);
        BackgroundWriter::shared().waitFor(store->promisesPath());  // the file follows the list
        QVERIFY(TestSupport::readAll(store->promisesPath()).contains("snoozed 2026-03-07 ^p-mine"));
        QCOMPARE(mine.tagText(), "Snoozed");
        mine.toggle();
        // Checked before the wait below, because the list changes at once and the file is written
        // later in the background.
        QVERIFY(mine.done());
        BackgroundWriter::shared().waitFor(store->promisesPath());
        QVERIFY(TestSupport::readAll(store->promisesPath()).contains("- [x] Send the deck"));
        // Done outranks a snooze: the promise that read "Snoozed" a moment ago now carries no tag.
        QCOMPARE(mine.tagText(), "");
        mine.nudge();  // own promises are snoozed, never nudged
        QVERIFY(drafts.isEmpty());

        PromiseRowModel theirs;
        theirs.setPromiseID("p-theirs");
        theirs.setShowSource(true);
        QCOMPARE(theirs.personText(), "from Bo Lind");
        QVERIFY(!theirs.showsSource());  // its only link is no capture
        // What somebody else owes cannot be snoozed from the row. One day from March 4 would have
        // written 2026-03-05; waiting for the writer first keeps a write still in the queue from
        // passing as no write.
        theirs.snooze(1);
        BackgroundWriter::shared().waitFor(store->promisesPath());
        QVERIFY(!TestSupport::readAll(store->promisesPath()).contains("snoozed 2026-03-05"));
        // The counterpart of the refused nudge above: for a promise owed to Me it hands over
        // exactly one draft, greeting Bo Lind by first name.
        theirs.nudge();
        QCOMPARE(drafts.size(), 1);
        QVERIFY(drafts.first().body.startsWith("Hi Bo,"));
    }

    // The snooze day is reckoned as a date, so it carries into the next month and year: December
    // 30 plus 3 days is January 2, 2027.
    void snoozeAcrossTheYear()
    {
        // init has already started the memory at the usual moment, so that one is stopped before
        // another starts with a December clock. cleanup then stops the second.
        stopMemory();
        startMemory(at(2026, 12, 30, 9));
        QVERIFY(TestSupport::writeFile(store->promisesPath(), "- [ ] Call · Me → Ann ^p-1\n"));
        store->reload(true);
        PromiseRowModel row;
        row.setPromiseID("p-1");
        row.snooze(3);
        BackgroundWriter::shared().waitFor(store->promisesPath());
        QVERIFY(TestSupport::readAll(store->promisesPath()).contains("snoozed 2027-01-02"));
    }

    // Checks which promises count as needing Me, with a limit as large as the list so that nothing
    // is cut off.
    void needsYouList()
    {
        const QList<PromiseItem> all{
            promise("- [ ] undated overdue? no: open · Me → Ann · 2026-03-03 ^p-open"),
            promise("- [ ] later · [[people/me|Me]] → Ann · due 2026-03-02 · 2026-02-20 ^p-late2"),
            promise("- [ ] sooner · ME  → Ann · due 2026-03-01 · 2026-02-20 ^p-late3"),
            promise("- [ ] theirs · Bo → Me · due 2026-03-01 ^p-theirs"),
            promise("- [ ] no owner · due 2026-03-01 · 2026-02-20 ^p-noowner"),
            promise("- [ ] snoozed today · Me → Ann · due 2026-03-01 · snoozed 2026-03-04 ^p-today"),
            promise("- [ ] snoozed tomorrow · Me → Ann · due 2026-03-01 · snoozed 2026-03-05 ^p-hidden"),
            promise("- [ ] bad snooze · Me → Ann · due 2026-03-01 · snoozed soon ^p-bad"),
            promise("- [x] done · Me → Ann · due 2026-03-01 ^p-done")};
        QStringList ids;
        for (const PromiseItem &item : TodayPage::needsYou(all, now, all.size()))
            ids << item.id;
        // Six of nine stay. Me as owner is found behind a link and in spite of capitals and extra
        // spaces, and a promise without an owner counts as Me's. Somebody else's, the done one and
        // the one snoozed until tomorrow drop out; a snooze ending today or one that is no date
        // hides nothing. Four are due March 1 and keep their order, then comes March 2, then the
        // undated one.
        QCOMPARE(ids, QStringList({"p-late3", "p-noowner", "p-today", "p-bad", "p-late2", "p-open"}));
        // Person and source are both optional: with neither the detail is empty, with both they
        // are joined by a dot.
        QCOMPARE(HomeRows::needsYouDetail(promise("- [ ] x ^p-1")), "");
        QCOMPARE(HomeRows::needsYouDetail(promise("- [ ] x · Me → Ann · [[captures/c|Kickoff]] ^p-1")),
                 "to Ann · from Kickoff");
    }

    // The order of "Needs you", written in store order: every first few
    // are the first few of the whole order, ties keep the store's order.
    void needsYouOrder_data()
    {
        // In the first row the 7 and 2 days late lead, then today and Friday. An undated promise
        // made 7 days ago comes before one due March 20, so a long wait outranks a distant due
        // day, and the undated one from yesterday comes last.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("order");
        // Wednesday 2026-03-04.
        QTest::newRow("urgency first, then the due day")
            << QStringList{"- [ ] undated, made yesterday · 2026-03-03 ^open-undated",
                           "- [ ] due later this month · due 2026-03-20 · 2026-03-01 ^open-dated",
                           "- [ ] undated, made a week ago · 2026-02-25 ^waiting",
                           "- [ ] due friday · due 2026-03-06 · 2026-03-01 ^soon",
                           "- [ ] due today · due 2026-03-04 · 2026-03-01 ^today",
                           "- [ ] two days late · due 2026-03-02 · 2026-02-20 ^late",
                           "- [ ] a week late · due 2026-02-25 · 2026-02-20 ^later"}
            << QStringList{"later", "late", "today", "soon", "waiting", "open-dated", "open-undated"};
        // Relative words count from the day the promise was made: "tomorrow" said on March 3 is
        // March 4, level with the promise dated so. "March 1st" ranks with 2026-03-01. Within each
        // day the order of the lines is kept, so b stays before a and c.
        QTest::newRow("equal dues keep the store's order")
            << QStringList{"- [ ] b · due 2026-03-01 · 2026-02-20 ^b", "- [ ] undated · 2026-03-04 ^u1",
                           "- [ ] a · due 2026-03-01 · 2026-02-28 ^a", "- [ ] undated too ^u2",
                           "- [ ] c · due March 1st · 2026-02-20 ^c",
                           "- [ ] said yesterday for tomorrow · due tomorrow · 2026-03-03 ^t",
                           "- [ ] today by date · due 2026-03-04 · 2026-03-01 ^d"}
            << QStringList{"b", "a", "c", "t", "d", "u1", "u2"};
        // A snooze decides whether a promise shows, not where: the three left are sorted by due
        // day, March 1, 2 and 3, whatever their snooze says.
        QTest::newRow("snoozed until today shows, until tomorrow not")
            << QStringList{"- [ ] tomorrow · due 2026-03-01 · snoozed 2026-03-05 ^hidden",
                           "- [ ] today · due 2026-03-02 · snoozed 2026-03-04 ^until-today",
                           "- [ ] past · due 2026-03-03 · snoozed 2026-03-01 ^until-past",
                           "- [ ] not a day · due 2026-03-01 · snoozed soon ^bad-snooze",
                           "- [x] done · due 2026-02-01 ^done", "- [ ] theirs · Bo → Me · due 2026-02-01 ^theirs"}
            << QStringList{"bad-snooze", "until-today", "until-past"};
        QTest::newRow("none") << QStringList{"- [x] done ^done"} << QStringList{};
    }
    // Runs each table row through needsYou once for every limit, so a shortcut that picks just the
    // first few must agree with the full order, ties included.
    void needsYouOrder()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, order);
        QList<PromiseItem> all;
        for (const QString &line : std::as_const(lines))
            all << promise(line);
        // Starts at 0, which must give an empty list, and ends one past the full length, where
        // mid() simply returns everything: seven expected ids are tried with limits 0 to 8.
        for (qsizetype limit = 0; limit <= order.size() + 1; ++limit) {
            QStringList ids;
            for (const PromiseItem &item : TodayPage::needsYou(all, now, limit))
                ids << item.id;
            QCOMPARE(ids, order.mid(0, limit));
        }
    }

    // Checks how long a run stays on the Today page and that the list keeps the order it was
    // given.
    void recentRuns()
    {
        // Ages are seconds before the fixed moment. Without a finishedAgo the finish time stays
        // unset, as for a run still going or one cut off.
        auto run = [&](const QString &id, ActionRun::Status status, qint64 startedAgo, std::optional<qint64> finishedAgo) {
            ActionRun r;
            r.id = id;
            r.status = status;
            r.started = now.addSecs(-startedAgo);
            if (finishedAgo)
                r.finished = now.addSecs(-*finishedAgo);
            return r;
        };
        // The cases lie on both sides of a day: finished 25 hours ago is dropped, interrupted
        // without a finish and begun 23 hours ago is kept. A running one stays although it began
        // 48 hours ago.
        const QList<ActionRun> runs{run("old", ActionRun::Status::done, 26 * 3600, 25 * 3600),
                                    run("busy", ActionRun::Status::running, 48 * 3600, std::nullopt),
                                    run("unfinished", ActionRun::Status::interrupted, 23 * 3600, std::nullopt),
                                    run("fresh", ActionRun::Status::failed, 3600, 60)};
        const auto ids = [&](qsizetype limit) {
            QStringList kept;
            for (const ActionRun &r : TodayPage::recentRuns(runs, now, limit))
                kept << r.id;
            return kept;
        };
        // A negative limit means no limit. With 2 the first two kept runs remain in the order
        // given, so the freshest run is the one cut.
        QCOMPARE(ids(-1), QStringList({"busy", "unfinished", "fresh"}));
        QCOMPARE(ids(2), QStringList({"busy", "unfinished"}));
    }

    // Kinds differ in what their subtitle is made of: meetings use people and length, screenshots
    // and chat logs what lies in their folder, and the rest a fixed text.
    void captureSubtitles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("attendees");
        QTest::addColumn<int>("seconds");  // -1: not ended
        QTest::addColumn<QString>("file");  // written into the folder
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("empty name dropped") << "meeting" << QStringList{"Ann", "", "Ben"} << -1 << "" << "Ann, Ben";
        // Up to two names are listed, three become the first and a count. 90 seconds is 1.5
        // minutes and rounds up to 2; the 20 seconds of the next row would round to 0 and are
        // lifted to 1.
        QTest::newRow("three, halves round up") << "meeting" << QStringList{"Ann", "Ben", "Cy"} << 90 << "" << "Ann +2 · 2 min";
        QTest::newRow("at least a minute") << "meeting" << QStringList{"Ann", "Ben", "Cy"} << 20 << "" << "Ann +2 · 1 min";
        QTest::newRow("nobody") << "meeting" << QStringList{} << 300 << "" << "Meeting · 5 min";
        QTest::newRow("voice note") << "thought" << QStringList{} << -1 << "" << "Voice note";
        // The file's presence is enough for "Text kept", since the test fills it with broken text.
        // The 10 seconds of length are not shown for a screenshot.
        QTest::newRow("screenshot with text") << "screenshot" << QStringList{} << 10 << "screen.md" << "Text kept";
        QTest::newRow("screenshot") << "screenshot" << QStringList{} << 10 << "" << "Screenshot";
        QTest::newRow("clipping") << "clipboard" << QStringList{} << -1 << "" << "Saved text";
        QTest::newRow("brief") << "prep" << QStringList{} << -1 << "" << "Brief";
        // A log that cannot be read counts as 0 requests rather than failing the row. "one-entry"
        // in the next row is no file name but tells the test to write a proper log.
        QTest::newRow("damaged chat log") << "session" << QStringList{} << -1 << "session.json" << "0 requests";
        QTest::newRow("one request") << "session" << QStringList{} << -1 << "one-entry" << "1 request";
    }
    // Builds a record in a temporary folder of its own, because some subtitles depend on the files
    // beside the record. The folder goes away when the row ends.
    void captureSubtitles()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, attendees);
        QFETCH(int, seconds);
        QFETCH(QString, file);
        QTemporaryDir dir;
        CaptureRecord record;
        record.folder = dir.path();
        // fromRaw gives an optional that is opened unchecked, so every kind in the table has to be
        // a name it knows.
        record.meta.kind = *CaptureKinds::fromRaw(kind);
        record.meta.startedAt = now;
        if (!attendees.isEmpty())
            record.meta.attendees = attendees;
        // For -1 the end stays unset, which is what a capture still running or without a length
        // looks like; setting it to the start would count as 0 seconds instead.
        if (seconds >= 0)
            record.meta.endedAt = now.addSecs(seconds);
        // The log is written by SessionEntry's own encoder, so this case keeps up with the format
        // when it changes.
        if (file == "one-entry")
            TestSupport::writeFile(dir.filePath("session.json"),
                                   SessionEntry::encodeList({SessionEntry{"1", "s", {}, "p", "/", now, "hi", ""}}));
        else if (!file.isEmpty())
            TestSupport::writeFile(dir.filePath(file), "{broken");
        QTEST(HomeRows::captureSubtitle(record), "subtitle");
    }

    // Covers the small helpers that need no capture on disk: the tags, the name for the letter
    // tile and the day of an idea.
    void captureTagsAndIcons()
    {
        auto texts = [](const QList<HomeRows::Tag> &tags) {
            QStringList out;
            for (const auto &t : tags)
                out << t.text;
            return out;
        };
        // The states outrank each other: a live capture shows nothing but "Live", and finished
        // notes replace "Enhancing…" even while that flag is still set.
        QCOMPARE(texts(HomeRows::captureTags(true, {"notes"}, "notes", true)), QStringList{"Live"});
        QCOMPARE(texts(HomeRows::captureTags(false, {"notes"}, "notes", true)), QStringList{"Notes ready"});
        QCOMPARE(texts(HomeRows::captureTags(false, {}, "notes", true)), QStringList{"Enhancing…"});
        // The tags come in a fixed order, notes, content, follow-up, not in the order the outputs
        // are passed in.
        QCOMPARE(texts(HomeRows::captureTags(false, {"followup", "content", "notes"}, "notes", false)),
                 QStringList({"Notes ready", "Content ready", "Follow-up ready"}));
        QVERIFY(HomeRows::captureTags(false, {}, "notes", false).isEmpty());

        CaptureMeta meta;
        meta.attendees = QStringList{"Ann", "Ben"};
        QCOMPARE(HomeRows::letterName(meta), QString("Ann"));
        meta.callApp = "Video call";
        // A call app takes the place of the letter tile, so no name is given although the
        // attendees are still there.
        QCOMPARE(HomeRows::letterName(meta), std::nullopt);
        // Cleared so that the next result rests on the empty first name alone. The helper does not
        // move on to Ben.
        meta.callApp.reset();
        meta.attendees = QStringList{"", "Ben"};
        QCOMPARE(HomeRows::letterName(meta), std::nullopt);
        // The current day is named, another day is shown as a date, and a text that is no date
        // gives an empty string.
        QCOMPARE(HomeRows::ideaDay("2026-03-04", now.date()), "Today");
        QCOMPARE(HomeRows::ideaDay("2026-02-01", now.date()), "Feb 1");
        QCOMPARE(HomeRows::ideaDay("soon", now.date()), "");
    }

    // The leading icon of a capture row: a letter tile, the app the capture
    // came from, else the symbol of its kind.
    void captureIcons_data()
    {
        // The rows mostly differ in one input at a time, so they show which one wins: a call app
        // beats a name, a name beats the calendar link, and the link beats the Notes icon a plain
        // meeting falls back to.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("callApp");
        QTest::addColumn<QStringList>("attendees");
        QTest::addColumn<bool>("linked");  // to a calendar event
        QTest::addColumn<QString>("icon");
        QTest::newRow("named attendee") << "meeting" << "" << QStringList{"Ann"} << true << "letter Ann";
        QTest::newRow("call app wins") << "meeting" << "Zoom" << QStringList{"Ann"} << false << "app app:Zoom";
        QTest::newRow("unnamed first") << "meeting" << "" << QStringList{"", "Ben"} << false << "app app:Notes";
        QTest::newRow("from the calendar") << "meeting" << "" << QStringList{} << true << "app app:Calendar";
        QTest::newRow("voice note") << "thought" << "" << QStringList{} << false << "app app:Notes";
        QTest::newRow("brief") << "prep" << "" << QStringList{} << false << "app app:Calendar";
        QTest::newRow("screenshot") << "screenshot" << "" << QStringList{} << false << "symbol text.viewfinder";
        QTest::newRow("chat log") << "session" << "" << QStringList{} << false
                                  << "symbol chevron.left.forwardslash.chevron.right";
    }
    // Checks the icon through the whole row map as the page receives it, not through the helper
    // functions behind it.
    void captureIcons()
    {
        QFETCH(QString, kind);
        QFETCH(QString, callApp);
        QFETCH(QStringList, attendees);
        QFETCH(bool, linked);
        CaptureRecord record;
        // A folder that does not exist, so the icon has to come from the record's own fields.
        record.folder = "/nowhere/2026-03-04-0900-x";
        record.meta.kind = *CaptureKinds::fromRaw(kind);
        record.meta.startedAt = now;
        if (!callApp.isEmpty())
            record.meta.callApp = callApp;
        if (!attendees.isEmpty())
            record.meta.attendees = attendees;
        if (linked)
            record.meta.eventID = "ev-1";
        const QVariantMap row = TodayModel::captureRow(record, {}, {});
        // Reduces the three fields to the one that counts, in the order letter, app, symbol. A
        // field missing from the map reads as an empty string and is passed over.
        const QString icon = !row["letter"].toString().isEmpty()  ? "letter " + row["letter"].toString()
                             : !row["appIcon"].toString().isEmpty() ? "app " + row["appIcon"].toString()
                                                                    : "symbol " + row["symbol"].toString();
        QTEST(icon, "icon");
    }

    // The symbol of each kind on the Today page's rows and in the search
    // results: one table, but a spoken note is the microphone's wave there.
    void kindSymbols_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("search");
        QTest::newRow("meeting") << "meeting" << "waveform" << "waveform";
        QTest::newRow("thought") << "thought" << "mic" << "waveform.badge.mic";
        QTest::newRow("screenshot") << "screenshot" << "text.viewfinder" << "text.viewfinder";
        QTest::newRow("selection") << "selection" << "doc.on.clipboard" << "doc.on.clipboard";
        QTest::newRow("clipboard") << "clipboard" << "doc.on.clipboard" << "doc.on.clipboard";
        QTest::newRow("prep") << "prep" << "calendar" << "calendar";
        QTest::newRow("session") << "session" << "chevron.left.forwardslash.chevron.right"
                                 << "chevron.left.forwardslash.chevron.right";
    }
    // The two symbols come from separate functions. Nothing here walks through the enum, so a new
    // kind is untested until it gets a row in the table.
    void kindSymbols()
    {
        QFETCH(QString, kind);
        const CaptureKind k = *CaptureKinds::fromRaw(kind);
        QTEST(HomeRows::captureSymbol(k), "row");
        QTEST(CaptureDetail::symbol(k), "search");
    }

    // The card's ground: a dot every 14 points from 7, also on the far edge.
    void backdropDots()
    {
        // Dots sit at 7, 21, 35 and so on in both directions. A width of 20 ends before the second
        // column, 21 just includes it, 21 by 21 gives two by two, and a width of 6.9 has no column
        // however tall the card is.
        QCOMPARE(HomeKit::backdropDots(QSizeF(20, 10)), QList<QPointF>{QPointF(7, 7)});
        QCOMPARE(HomeKit::backdropDots(QSizeF(21, 10)), QList<QPointF>({QPointF(7, 7), QPointF(21, 7)}));
        QCOMPARE(HomeKit::backdropDots(QSizeF(21, 21)).size(), 4);
        QVERIFY(HomeKit::backdropDots(QSizeF(6.9, 40)).isEmpty());
    }

    // The calendar card pages through the week and reloads every minute on
    // its own, so a meeting added to the calendar shows without any action.
    void calendarCard()
    {
        // Stands in for the timer: a minute passes when the test says so, while the loading itself
        // still runs on a real worker and has to be waited for.
        ManualScheduler scheduler;
        QList<CalendarOccurrence> events{meeting("Early call", at(2026, 3, 4, 8), 60)};
        MeetingPrep &prep = MeetingPrep::shared();
        prep.accessStatus = [] { return int(MeetingPrep::fullAccess); };
        prep.clock = [this] { return now; };
        // Reads the test's list by reference, so a meeting appended later is found by the next
        // reload. One that merely touches the range, ending at its start or starting at its end,
        // is left out.
        prep.source = [&](const QDateTime &from, const QDateTime &to) {
            QList<CalendarOccurrence> found;
            for (const CalendarOccurrence &event : events)
                if (event.end > from && event.start < to)
                    found << event;
            return found;
        };
        prep.refresh();
        TodayHooks::shared().clock = [this] { return now; };
        CalendarCardModel card;
        card.setScheduler(&scheduler);
        // A blank before the first load keeps "not loaded yet" apart from "nothing this week".
        QCOMPARE(card.emptyText(), " ");
        card.reload();  // on a worker: the days come in afterwards
        QTRY_COMPARE(card.emptyText(), "Nothing on your calendar this week.");
        QVERIFY(!card.canGoEarlier() && !card.canGoLater());

        events << meeting("Friday review", at(2026, 3, 6, 9), 30);
        // 59 seconds must change nothing and the 60th starts the reload, which pins the interval
        // from both sides.
        scheduler.advance(59);
        QVERIFY(card.days().isEmpty());
        scheduler.advance(1);
        QTRY_COMPARE(card.days().size(), 1);
        scheduler.advance(60);  // and again a minute later
        // Exactly one timer waits after several rounds: each one sets up the next without piling
        // up a second.
        QCOMPARE(scheduler.pending(), 1);
        // The worker's result reaches the card through the event loop, which does not turn before
        // wait(), so a spy made after the minute has passed still sees the change.
        QSignalSpy changed(&card, &CalendarCardModel::changed);
        QVERIFY(changed.wait());

        card.later();
        card.later();  // the next page is not known yet: a second click waits
        QTRY_VERIFY(card.days().isEmpty());
        QCOMPARE(card.emptyText(), "Nothing in the week after that.");
        QVERIFY(card.canGoEarlier() && !card.canGoLater());
        // Back on the first page, which starts now again: the early call that
        // ended before now stays out.
        card.earlier();
        QTRY_COMPARE(card.days().size(), 1);
        QVERIFY(!card.canGoEarlier());
        QCOMPARE(card.days()[0].items[0].event.title, "Friday review");

        // At 10:00 the meeting that has not ended is the next one.
        events << meeting("Standup", at(2026, 3, 4, 9, 45), 45) << meeting("Planning", at(2026, 3, 4, 11), 30);
        // Meant for "Planning", the meeting appended last; another one added behind it would
        // receive the link instead.
        events.last().url = QUrl("https://meet.google.com/abc-defg-hij");
        scheduler.advance(60);
        // Reads the rows the list draws, not days(). value() gives an empty row for a day that is
        // not there yet, so the waiting checks can ask before the rows have arrived.
        const auto eventsOf = [&card](qsizetype day) {
            return card.dayList()->rows().value(day).values.value("events").toList();
        };
        QTRY_COMPARE(eventsOf(0).size(), 2);
        const QVariantList today = eventsOf(0);
        QCOMPARE(today.size(), 2);
        QCOMPARE(today[0].toMap()["title"], "Standup");
        // Standup began at 9:45 and runs 45 minutes, to 10:30, so at 10:00 it has not ended and is
        // marked as next. Planning at 11:00 is not, as the mark goes to one meeting.
        QCOMPARE(today[0].toMap()["next"], true);
        QCOMPARE(today[0].toMap()["appIcon"], "");
        QCOMPARE(today[1].toMap()["next"], false);
        // The call app's icon, its tooltip the app's full name.
        QCOMPARE(today[1].toMap()["app"], "Google Meet");
        QVERIFY(!today[1].toMap()["appIcon"].toString().isEmpty());

        // A capture no row shows (a chat import's, an ideas pass's) leaves
        // the rows as they are; a brief made for a meeting shown draws them
        // again, with the brief, once the prep captures are gathered.
        QSignalSpy drawn(&card, &CalendarCardModel::changed);
        ContextLibrary &library = ContextLibrary::shared();
        library.createCapture(CaptureKind::thought, "Aside", {"mic"}, at(2026, 3, 4, 9, 50));
        // Waits for the briefs to be gathered before counting, as a count of 0 taken earlier would
        // prove nothing.
        QTRY_VERIFY(MeetingPrep::briefsKnown());
        QCOMPARE(drawn.size(), 0);
        // The record is reserved first and filled in before the library is told of it, so the
        // event id is already there when the card looks for the brief. The id is the meeting's
        // title, as meeting() sets it.
        CaptureRecord brief = library.reserveCapture(CaptureKind::prep, "Prep \u00b7 Planning", {"calendar"},
                                                     at(2026, 3, 4, 11));
        brief.meta.eventID = "Planning";
        library.madeElsewhere(brief);
        QTRY_COMPARE(drawn.size(), 1);
        QCOMPARE(eventsOf(0)[1].toMap()["brief"], "ready");
        card.later();
        // Waits until the page has really turned: Standup must no longer lead the first day. A
        // page without rows passes too, since value(0) of an empty list has no title.
        QTRY_VERIFY(card.canGoEarlier() && eventsOf(0).value(0).toMap()["title"] != "Standup");
        for (const KeyedRowsModel::Row &day : card.dayList()->rows())
            for (const QVariant &event : day.values["events"].toList())
                QCOMPARE(event.toMap()["next"], false);
    }

    // Row times show hours and minutes in the locale's short style; the C
    // locale's short style would also show seconds.
    void shortTimes_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("shown");
        QTest::newRow("C") << QLocale::c() << "14:05";
        QTest::newRow("US English") << QLocale(QLocale::English, QLocale::UnitedStates) << "2:05 PM";
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "14:05";
        QTest::newRow("Finnish") << QLocale(QLocale::Finnish, QLocale::Finland) << "14.05";
    }
    // The 59 seconds must neither show nor round the time up to 14:06.
    void shortTimes()
    {
        QFETCH(QLocale, locale);
        QTEST(TextUtils::shortTime(QTime(14, 5, 59), locale), "shown");
    }

    // Reads the days from a calendar folder on disk and checks which meetings are kept, how they
    // are grouped and how they are worded.
    void calendarDays()
    {
        VdirCalendar calendar(TestSupport::fixture("calendar/today"));
        // Counts the questions to the calendar, so the test can tell a calendar that was not asked
        // from one that had no answer.
        int asked = 0;
        auto source = [&](const QDateTime &from, const QDateTime &to) {
            ++asked;
            return calendar.occurrences(from, to);
        };
        // Turns each day into one line such as "2026-03-04: Design review, Planning", so grouping,
        // order and titles are compared in one go.
        auto titles = [](const QList<HomeCalendar::Day> &days) {
            QStringList out;
            for (const auto &day : days) {
                QStringList items;
                for (const auto &item : day.items)
                    items << item.event.title;
                out << day.day.toString(Qt::ISODate) + ": " + items.join(", ");
            }
            return out;
        };
        for (int access : {MeetingPrep::notDetermined, MeetingPrep::restricted, MeetingPrep::denied, MeetingPrep::writeOnly})
            QVERIFY(HomeCalendar::days(now, 2, access, source).isEmpty());
        // Without full access, write-only included, the result is empty before the source is asked
        // at all.
        QCOMPARE(asked, 0);

        const auto days = HomeCalendar::days(now, 2, MeetingPrep::fullAccess, source);
        QCOMPARE(titles(days), QStringList({"2026-03-04: Design review, Planning",
                                            "2026-03-05: Thursday 9, Thursday 10, Thursday 11, Thursday 12"}));
        QCOMPARE(days[0].items[0].color, QColor("#ff0000"));
        // An attendee is shown by name, or by address where that is what the calendar gives.
        QCOMPARE(HomeCalendar::detail(days[0].items[0].event), "9:45 AM – 10:30 AM · Ann Lee, bo@example.com");
        QCOMPARE(HomeCalendar::detail(days[0].items[1].event), "11:00 AM – 12:00 PM · Meet");
        // Hours and minutes only, also where the locale's short style has seconds.
        QCOMPARE(HomeCalendar::detail(days[0].items[1].event, QLocale::c()), "11:00 – 12:00 · Meet");
        QCOMPARE(HomeCalendar::dayTitle(days[0].day, now.date()), "Wed · today");
        QCOMPARE(HomeCalendar::dayTitle(days[1].day, now.date()), "Thu · tomorrow");

        const auto fromMidnight = HomeCalendar::days(at(2026, 3, 4), 2, MeetingPrep::fullAccess, source);
        // Night shift began the evening before and still runs at midnight, so it is listed under
        // March 3, its starting day. It takes one of the two places, which leaves March 5 out: the
        // number counts days listed, not days from the start. The standup that is over by 10:00
        // shows here too.
        QCOMPARE(titles(fromMidnight), QStringList({"2026-03-03: Night shift",
                                                    "2026-03-04: Ended standup, Design review, Planning"}));
        QCOMPARE(fromMidnight[0].items[0].color, HomeCalendar::calendarBlue());
        QVERIFY(HomeCalendar::days(now, 0, MeetingPrep::fullAccess, source).isEmpty());
    }
};

// Starts a core application without a window system. The waiting checks need its event loop, and
// what is tested here has to work without a screen.
QTEST_GUILESS_MAIN(TodayRowsTest)
#include "test_today_rows.moc"
