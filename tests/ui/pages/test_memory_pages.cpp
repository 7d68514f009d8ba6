/*
 * Exercises the models behind the memory pages without any QML, against a fixture memory and four
 * captures made afresh for each test. A test sets a person, project, company or promise on a
 * model, then checks its plain values at once and its lists once they have been gathered on a
 * worker, which is why list checks wait with QTRY. Edits go through the shared store and its
 * background writer, so the tests compare the file's bytes, the store and the model separately.
 * The last parts check that view writes leave the main thread and scan the ui sources for writes
 * not walked here.
 */
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/memory_clock.h"
#include "library/settings.h"
#include "memory/memory_store.h"
#include "ui/core/library_state.h"
#include "ui/library_window/library_sidebar_model.h"
#include "ui/pages/company_pages.h"
#include "ui/pages/ideas_page.h"
#include "ui/pages/kit_rows.h"
#include "ui/pages/memory_pages.h"
#include "ui/pages/person_page.h"
#include "ui/pages/project_page.h"
#include "ui/pages/promises_view.h"
#include "ui/pagekit/promise_row.h"
#include "fixed_time.h"
#include "held_disk.h"
#include "held_pool.h"
#include "settled.h"
#include "source_files.h"
#include "testsupport.h"

#include <functional>
#include <memory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using TestSupport::at;
using TestSupport::fixture;
using TestSupport::readAll;
using TestSupport::writeFile;

namespace {

// The changes are made on a local record and reach the library only with the save at the end. A
// negative length leaves the capture without an end, as one still recording. A length of 0 would
// set an end equal to the start.
CaptureRecord addCapture(CaptureKind kind, const QString &title, const QDateTime &start, int seconds,
                         const QStringList &names = {}, const QStringList &emails = {})
{
    auto &library = ContextLibrary::shared();
    CaptureRecord record = library.createCapture(kind, title, {"mic"}, start);
    if (seconds >= 0)
        record.meta.endedAt = start.addSecs(seconds);
    // An empty list leaves the optional unset instead of storing a list of nobody, so a capture
    // without names looks like one whose attendees were never recorded.
    if (!names.isEmpty())
        record.meta.attendees = names;
    if (!emails.isEmpty())
        record.meta.attendeeEmails = emails;
    library.save(record);
    return record;
}

// Gives one string per row, so a key that a row lacks shows up as an empty string at that row's
// place and the positions still line up. Booleans come out as "true" and "false", which the
// expected lists rely on.
QStringList field(const QVariantList &rows, const char *key)
{
    QStringList out;
    for (const QVariant &row : rows)
        out << row.toMap().value(key).toString();
    return out;
}

// The values of a list's rows as its worker made them.
QVariantList valuesOf(const KeyedRowsModel *rows)
{
    QVariantList out;
    for (const KeyedRowsModel::Row &row : rows->rows())
        out << row.values;
    return out;
}

// What a page's list shows, from the rows its worker made: of each row of
// `kind`, the `key` of the item it holds (a section's own "title", a text
// line's "text").
QStringList shownOf(const KeyedRowsModel *rows, const QString &kind, const QString &key)
{
    QStringList out;
    for (const KeyedRowsModel::Row &row : rows->rows()) {
        if (row.values.value("kind").toString() != kind)
            continue;
        // A loop row keeps its item in a map under its own kind, so "title" is looked up in
        // row["loop"]. A section or a text line has no such nested map and is read directly. A row
        // of the right kind without the key adds an empty string, so the number of rows stays
        // visible.
        const QVariantMap item = row.values.contains(kind) ? row.values.value(kind).toMap() : row.values;
        out << item.value(key).toString();
    }
    return out;
}

QStringList ids(const QList<PromiseItem> &promises)
{
    QStringList out;
    for (const auto &p : promises)
        out << p.id;
    return out;
}

QStringList ids(const QList<CaptureRecord> &records)
{
    QStringList out;
    for (const auto &r : records)
        out << r.id();
    return out;
}

// The closing dashes follow the keys directly, so the keys must end in a line break. With 1 and
// "scope: person\n" the header reads name, order: 1, scope: person, then the closing line.
QString engineFile(const QString &name, int order, const QString &keys)
{
    return QStringLiteral("---\nname: %1\norder: %2\n%3---\nDo the thing.\n").arg(name).arg(order).arg(keys);
}

// Lines of a that differ from b (same line count), or {-1}.
QList<int> changedLines(const QByteArray &a, const QByteArray &b)
{
    // The indexes count from 0, so 1 is the line right after the opening dashes of a page.
    const auto la = a.split('\n');
    const auto lb = b.split('\n');
    // An added or dropped line would shift everything after it. It gives -1 instead, so a check
    // for {6} also proves that the edit kept the number of lines.
    if (la.size() != lb.size())
        return {-1};
    QList<int> changed;
    for (int i = 0; i < la.size(); ++i) {
        if (la.at(i) != lb.at(i))
            changed << i;
    }
    return changed;
}

// The store methods by which the views write the memory.
const QStringList &viewWrites()
{
    // Two tests share this list: one makes a plain and a failing row from each name, the other
    // accepts these names in the ui sources. A name added here also needs an entry in the table of
    // writes, or its rows fail at the lookup.
    static const QStringList methods{"createProject", "renameProject", "setPromise", "snooze"};
    return methods;
}

// These ids carry the start and the kind of captures made in init: 2025-03-05 at 09:00, a meeting,
// gives 2025-03-05-0900-meeting. Changing a start time there means changing the id here.
const QString pricing = "2025-03-05-0900-meeting";
const QString kickoff = "2025-03-03-1400-meeting";
const QString voice = "2025-02-10-0800-thought";

} // namespace

// The memory of tests/fixtures/pages/memory with four captures, in
// Europe/Berlin and English, the clock pinned to Wednesday 2025-03-05 10:30.
class MemoryPagesTest : public QObject, TestSupport::MemoryFixture
{
    Q_OBJECT

    QList<std::pair<QString, QString>> handOffs;  // engine id, capture id + focus

    // The file name without its ending is the engine's id, which the tests compare later. A failed
    // QVERIFY in here leaves this helper but not the calling test, though the test still counts as
    // failed.
    void writeEngines(const QList<std::pair<QString, QString>> &files)
    {
        const QString dir = home->root() + "/engines";
        QDir().mkpath(dir);
        for (const auto &[id, text] : files)
            QVERIFY(writeFile(dir + "/" + id + ".md", text.toUtf8()));
        // The files were written behind the library's back, so it has to read the engines again
        // before a model asks for them.
        ContextLibrary::shared().reloadEngines(true);
    }

private slots:
    // Expected texts such as "9:00 AM" and "Mar 5" depend on the language and time zone, so both
    // are fixed once, before the first test runs.
    void initTestCase() { TestSupport::useTimeZoneAndEnglish("Europe/Berlin"); }

    // Qt Test calls this before each test function and again for each data row, so no test sees
    // the files, ticks or hand-offs of the one before.
    void init()
    {
        // Comes first, since the lines below use the home folder and the store, and since it pins
        // the moment against which "today" and "late" are judged.
        startMemory(at(2025, 3, 5, 10, 30));
        QVERIFY(TestSupport::copyTree(fixture("pages/memory"), home->root() + "/memory"));
        // Pricing call: today, 45 min; Kickoff: Monday, 30 s, notes typed;
        // a voice note in February still recording; someone else's meeting.
        addCapture(CaptureKind::meeting, "Pricing call", at(2025, 3, 5, 9), 45 * 60, {"ana lima", "Bo Chen", "Cy Young"},
                   {"ana@acme.co.uk", "bo@acme.co.uk"});
        // The 30 seconds are under a minute on purpose, so pages have to show "1 min". Only one
        // address is given for two names, so Bo is known here by name alone.
        const auto k = addCapture(CaptureKind::meeting, "Kickoff", at(2025, 3, 3, 14), 30, {"Ana Lima", "Bo Chen"},
                                  {"ana@acme.co.uk"});
        QVERIFY(writeFile(k.folder + "/notes.md", "typed"));
        // A length of -1 leaves the end unset, so the subtitle of this note on the person page
        // carries no minutes.
        addCapture(CaptureKind::thought, "Voice note", at(2025, 2, 10, 8), -1);
        // Its only attendee is nobody the tests open a page for. It has to stay out of the lists
        // of Ana, Acme and Atlas, which would show it if they took in every capture.
        addCapture(CaptureKind::meeting, "Other", at(2025, 3, 4, 11), 600, {"Dee"});
        store->reload(true);
        handOffs.clear();
        auto &pages = MemoryPages::shared();
        // Stands in for the real hand-off and writes down what would have run. A missing focus is
        // noted as "-", which keeps it apart from an empty one.
        pages.handOff = [this](const Engine &engine, const QString &captureID, const std::optional<QString> &focus, bool quiet) {
            QVERIFY(!quiet);
            handOffs.append({engine.id, captureID + "|" + focus.value_or("-")});
        };
        // The pinned clock says 10:30, so the first event is already under way and must be passed
        // over for the next meeting. The second names nobody and has its address partly in
        // capitals, so it is found only by an address match that ignores case.
        pages.upcoming = [] {
            PrepEvent started{"e0", "Standup", at(2025, 3, 5, 10), at(2025, 3, 5, 11), {{"ana lima", ""}}, {}, {}};
            PrepEvent later{"e1", "Review", at(2025, 3, 5, 16), at(2025, 3, 5, 17), {{"", "ANA@acme.co.uk"}}, {}, {}};
            return QList<PrepEvent>{started, later};
        };
    }
    void cleanup()
    {
        // The hand-off holds a pointer to this test object, and the shared pages outlive a single
        // test. Both hooks are dropped, and the naming is ended, before the memory behind them
        // goes away.
        MemoryPages::shared().handOff = nullptr;
        MemoryPages::shared().upcoming = nullptr;
        LibraryState::shared().setNamingProject(std::nullopt);
        stopMemory();
    }

    void datesAndLengths_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("shortDay");  // with the today flag
        // Days are calendar days, not spans of 24 hours. Against 10:30 on March 5, 23:59 the
        // evening before is only ten and a half hours back and still reads "Yesterday".
        QTest::newRow("today") << at(2025, 3, 5, 0, 5) << "Today" << "today";
        QTest::newRow("yesterday") << at(2025, 3, 4, 23, 59) << "Yesterday" << "Mar 4";
        // This row and the next pin the edge of "This week": February 27 is six days back and
        // still inside, February 26 is seven days back and falls to its month's name. Another year
        // adds the year to the label, but not to the short day.
        QTest::newRow("6 days back") << at(2025, 2, 27, 8) << "This week" << "Feb 27";
        QTest::newRow("7 days back") << at(2025, 2, 26, 8) << "February" << "Feb 26";
        QTest::newRow("earlier year") << at(2024, 3, 9, 8) << "March 2024" << "Mar 9";
        QTest::newRow("later day") << at(2025, 3, 9, 8) << "This week" << "Mar 9";
    }
    void datesAndLengths()
    {
        QFETCH(QDateTime, date);
        const QDateTime now = at(2025, 3, 5, 10, 30);
        QTEST(PeopleKit::dayLabel(date, now), "label");
        QTEST(PeopleKit::shortDay(date, true, now), "shortDay");
        // Without the today flag the current day is written as a date like the others.
        QCOMPARE(PeopleKit::shortDay(now, false, now), "Mar 5");
    }

    void captureLengthsAndDayRuns()
    {
        const QDateTime start = at(2025, 3, 5, 9);
        CaptureRecord r;
        r.meta.startedAt = start;
        // Minutes are rounded down but not below one: 59 seconds give 1, 61 give 1, and 3599 give
        // 59 and not 60. A length of zero, a negative one and a missing end give no text at all,
        // so a row can leave the part out.
        const QList<std::pair<std::optional<int>, std::optional<QString>>> cases = {
            {59, "1 min"}, {61, "1 min"}, {120, "2 min"}, {3599, "59 min"}, {0, std::nullopt}, {-5, std::nullopt},
            {std::nullopt, std::nullopt}};
        for (const auto &[seconds, text] : cases) {
            // The one record serves all the cases, so a case without seconds has to clear the end
            // that the case before it set.
            r.meta.endedAt = seconds ? std::optional(start.addSecs(*seconds)) : std::nullopt;
            QCOMPARE(PeopleKit::minutes(r), text);
        }

        // Consecutive runs only: Today, Today, Yesterday, Today gives three groups.
        QList<CaptureRecord> records;
        // The last time is out of order on purpose. Grouping by label over the whole list would
        // merge it into the first "Today" and give two groups; grouping by runs leaves it alone in
        // a third.
        for (const QDateTime &when : {at(2025, 3, 5, 9), at(2025, 3, 5, 8), at(2025, 3, 4, 9), at(2025, 3, 5, 7)}) {
            CaptureRecord c;
            c.meta.startedAt = when;
            records << c;
        }
        QStringList got;
        for (const auto &group : PeopleKit::byDay(records, at(2025, 3, 5, 10, 30)))
            got << group.label + QString::number(group.records.size());
        QCOMPARE(got, QStringList({"Today2", "Yesterday1", "Today1"}));
    }

    void enginesOfferedUnderAnAskBox()
    {
        // Nothing suggested at "person": the person engines, then the library ones.
        writeEngines({{"p1", engineFile("P1", 1, "scope: person\nresult: chat\nsuggest: [notes]\n")},
                      {"l1", engineFile("L1", 2, "scope: library\nresult: chat\nsuggest: [notes]\n")},
                      {"p2", engineFile("P2", 3, "scope: person\nresult: chat\nsuggest: [notes]\n")},
                      {"l2", engineFile("L2", 4, "scope: library\nresult: chat\nsuggest: [notes]\n")},
                      {"acct", engineFile("Account", 5, "scope: company\nresult: chat\nsuggest: [company]\n")}});
        // Reduces the engines to their ids in the order offered, so that a comparison covers the
        // choice, the order and the limit together.
        const auto idsOf = [](const QList<Engine> &list) {
            QStringList out;
            for (const auto &e : list)
                out << e.id;
            return out;
        };
        // The scope counts before the order number: p2 has order 3 and still comes before l1 with
        // order 2. The limit of 3 then cuts off l2.
        QCOMPARE(idsOf(PeopleKit::engines(AskScope::person("ana-lima"), 3)), QStringList({"p1", "p2", "l1"}));
        // An engine that suggests itself for the scope stands alone. The list is not filled up
        // with l1 and l2, although the limit leaves room for two more.
        QCOMPARE(idsOf(PeopleKit::engines(AskScope::company("acme.co.uk"), 3)), QStringList({"acct"}));
        // No engine here is scoped to or suggested for a project, so the library engines step in,
        // and the limit of 1 keeps the first by order.
        QCOMPARE(idsOf(PeopleKit::engines(AskScope::project("atlas"), 1)), QStringList({"l1"}));
        // The library engines do not step in for a single capture, so the box offers none.
        QCOMPARE(idsOf(PeopleKit::engines(AskScope::capture(pricing), 3)), QStringList());
    }

    void captureRows()
    {
        const QDateTime now = MemoryClock::now();
        auto &library = ContextLibrary::shared();
        // A copy of the library's record. The variants below change such copies without saving
        // them, so the library keeps its captures as init made them.
        const CaptureRecord meeting = *library.record(pricing);
        QVERIFY(writeFile(meeting.folder + "/handoffs/notes.md", "# Notes"));
        QVariantMap row = PeopleKit::captureRow(meeting, "sub", PeopleKit::DateStyle::timeToday, now);
        QCOMPARE(row.value("avatar").toString(), "ana lima");
        QCOMPARE(row.value("notesReady").toBool(), true);
        QCOMPARE(row.value("date").toString(), "9:00 AM");
        // The same capture reads "9:00 AM" in one date style and "Today" in the other; the style
        // matters here because the capture is from the pinned day.
        QCOMPARE(PeopleKit::captureRow(meeting, "", PeopleKit::DateStyle::dayWord, now).value("date").toString(), "Today");

        CaptureRecord untitled = *library.record(kickoff);
        // With no attendees left there is no name for the avatar, so the row falls back to the
        // capture's title.
        untitled.meta.attendees.reset();
        row = PeopleKit::captureRow(untitled, "", PeopleKit::DateStyle::dayWord, now);
        QCOMPARE(row.value("avatar").toString(), "Kickoff");
        QCOMPARE(row.value("date").toString(), "Mar 3");
        QCOMPARE(row.value("notesReady").toBool(), false);  // typed notes are not the hand-off

        // The copy shares the meeting's folder, where a notes hand-off now lies. Notes must still
        // not count as ready, because the kind is no longer a meeting.
        CaptureRecord shot = meeting;
        shot.meta.kind = CaptureKind::screenshot;
        row = PeopleKit::captureRow(shot, "", PeopleKit::DateStyle::dayWord, now);
        QCOMPARE(row.value("meeting").toBool(), false);
        QCOMPARE(row.value("symbol").toString(), "text.viewfinder");
        QCOMPARE(row.value("notesReady").toBool(), false);
    }

    void loopRows_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("personPage");
        QTest::addColumn<QStringList>("expected");  // title, subtitle, tag, tone
        // On a person's page the title says who owes and the promise goes on in lower case. The
        // source is named by the label of its link, "Sync", and without a due day both the tag and
        // its tone stay empty.
        QTest::newRow("mine, person page") << "- [ ] Send the deck · Me → [[people/ana|Ana Lima]] · [[captures/c1|Sync]] · 2025-03-05 ^p-1"
                                           << true << QStringList{"You owe: send the deck", "from Sync · today", "", ""};
        // The lateness is counted in days from the due day to the pinned one: March 1 to March 5
        // gives "4 days late". In a list the other party moves into the subtitle, since the title
        // does not name them.
        QTest::newRow("theirs, list") << "- [ ] Share it · [[people/ana|Ana  Lima]] → Me · due 2025-03-01 · 2025-02-20 ^p-2"
                                      << false << QStringList{"Share it", "from Ana  Lima · Feb 20", "4 days late", "warn"};
        // The same promise on a person's page: the title carries the first name, which must come
        // out as "Ana" although two spaces follow it, and the subtitle is left with the date.
        QTest::newRow("theirs, person page, two spaces")
            << "- [ ] Share it · [[people/ana|Ana  Lima]] → Me · due 2025-03-01 · 2025-02-20 ^p-2" << true
            << QStringList{"Ana owes: share it", "Feb 20", "4 days late", "warn"};
        // A day that cannot be read leaves the subtitle empty instead of showing the raw text, and
        // the due day is still understood.
        QTest::newRow("theirs, unreadable day") << "- [ ] Pay · Bob → Me · due 2025-03-20 · bad ^p-3" << true
                                                << QStringList{"Bob owes: pay", "", "Due Mar 20", "plain"};
        QTest::newRow("no parties, list") << "- [ ] Pay · 2025-03-01 ^p-4" << false << QStringList{"Pay", "Mar 1", "", ""};
        // The snooze wins over lateness: due March 1 would be four days late, but a snooze until
        // March 7 gives the plain "Snoozed". The row is also the one done promise here, which
        // turns the help text round.
        QTest::newRow("done and snoozed") << "- [x] Renew · Me → Them · due 2025-03-01 · 2025-02-20 · snoozed 2025-03-07 ^p-5"
                                          << false << QStringList{"Renew", "to Them · Feb 20", "Snoozed", "plain"};
    }
    void loopRows()
    {
        QFETCH(QString, line);
        QFETCH(bool, personPage);
        QFETCH(QStringList, expected);
        const auto promise = MemoryStore::parsePromise(line);
        QVERIFY(promise);
        // Follows the path of a real row: the line is parsed, its due state is worked out from the
        // promise, and both go into the row together with the moment to judge against.
        const QVariantMap row =
            PeopleKit::loopRow(*promise, MemoryStore::dueInfoOf(*promise), personPage, MemoryClock::now());
        QCOMPARE((QStringList{row["title"].toString(), row["subtitle"].toString(), row["tag"].toString(),
                              row["tone"].toString()}),
                 expected);
        QCOMPARE(row["help"].toString(), promise->done ? "Mark as not done" : "Mark as done");
    }

    void personPage()
    {
        PersonPageModel page;
        page.setSlug("ana-lima");
        // The entity is found as soon as the slug is set. The captures and loops come later from a
        // worker, so the checks that need them wait for loaded first.
        QVERIFY(page.found());
        QTRY_VERIFY(page.loaded());
        QCOMPARE(page.email(), "ana@acme.co.uk");
        QCOMPARE(page.companyName(), "Acme");
        QCOMPARE(page.companyDomain(), "acme.co.uk");
        // The text brings its own separator, as it is shown right after the company's name.
        // Without a company or role it is empty, so no separator is left hanging.
        QCOMPARE(page.roleText(), " · Founder");
        // The 10:00 standup has started already; the 16:00 review matches by address.
        QCOMPARE(page.meetingsLine(), "3 meetings · last Mar 5 · next today 4:00 PM");
        QCOMPARE(page.about(), QStringList({"Runs sales at Acme", "Prefers calls before 10"}));
        QCOMPARE(page.scope(), "person:ana-lima");

        // The user's own first (today, soon, open), then hers; nothing done.
        QCOMPARE(ids(page.openLoops()), QStringList({"p-3", "p-5", "p-1", "p-2"}));
        // The rows are laid out in a further step after the page's lists are in, so the first look
        // at them has to wait once more, even though loaded is already true.
        const KeyedRowsModel *rows = page.rowsModel();
        QTRY_COMPARE(shownOf(rows, "loop", "title").size(), 4);
        QCOMPARE(shownOf(rows, "loop", "title").first(), "You owe: call the bank");
        QCOMPARE(shownOf(rows, "loop", "title").last(), "Ana owes: share the roadmap");

        // Every capture with her: linked from the timeline, or attended by name or address.
        QCOMPARE(ids(page.records()), QStringList({pricing, kickoff, voice}));
        QCOMPARE(shownOf(rows, "section", "title"), QStringList({"About", "Open loops", "Today", "This week", "February"}));
        // Each subtitle leaves out what is not known: the 30 seconds of the kickoff round up to "1
        // min", its text names the other attendee and not Ana herself, and the voice note without
        // an end starts with its text.
        QCOMPARE(shownOf(rows, "capture", "subtitle"),
                 QStringList({"45 min · Agreed on pricing", "1 min · with Bo Chen", "Mentioned the budget"}));
        QVERIFY(shownOf(rows, "empty", "text").isEmpty());

        // With notes: the enhance hand-off even when notes.md is empty, or typed notes.
        const CaptureRecord today = *ContextLibrary::shared().record(pricing);
        QVERIFY(writeFile(today.folder + "/handoffs/notes.md", "x"));
        QVERIFY(writeFile(today.folder + "/notes.md", ""));
        page.setWithNotes(true);
        QTRY_COMPARE(shownOf(rows, "capture", "id"), QStringList({pricing, kickoff}));
        // Takes away what made each capture count: the hand-off of one, the typed notes of the
        // other. The empty notes.md written above stays in place, so the empty result also shows
        // that an empty file is no notes.
        QFile::remove(today.folder + "/handoffs/notes.md");
        QFile::remove(ContextLibrary::shared().record(kickoff)->folder + "/notes.md");
        page.setWithNotes(false);
        page.setWithNotes(true);  // the files are looked at afresh as the filter changes
        QTRY_VERIFY(shownOf(rows, "capture", "id").isEmpty());
        QCOMPARE(shownOf(rows, "empty", "text"), QStringList{"No notes with Ana yet."});
    }

    // A page's captures and open loops go through the whole library and
    // promise list: with the app's pool held by the test, each page shows
    // its own lines at once and its lists only once the pool is free.
    void pageListsAreGatheredOnAWorker_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QStringList>("loops");
        // The person and company rows share loops but sort them differently. The person's page
        // puts the user's own first, so the overdue p-2, which Ana owes, comes last; the company's
        // page goes by urgency and starts with it.
        QTest::newRow("person") << "person" << "Ana Lima" << QStringList({pricing, kickoff, voice})
                                << QStringList({"p-3", "p-5", "p-1", "p-2"});
        QTest::newRow("project") << "project" << "Atlas" << QStringList({pricing, kickoff}) << QStringList({"p-1"});
        QTest::newRow("company") << "company" << "Acme" << QStringList({pricing, kickoff})
                                 << QStringList({"p-2", "p-3", "p-5", "p-6", "p-1"});
    }
    void pageListsAreGatheredOnAWorker()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QStringList, records);
        QFETCH(QStringList, loops);
        // Must be held before a model gets its slug or domain, as that is what starts the
        // gathering. Otherwise the lists could be in before the checks for an unloaded page.
        TestSupport::HeldPool pool;

        // What a page shows: its name, whether its lists are in, the lists
        // and the text shown while there are no loops.
        struct Shown
        {
            QString name;
            bool loaded;
            QStringList records, loops;
            QString loopsEmpty;
        };
        // Owns the model for the whole test, whichever kind it is, since the three have no shared
        // type here beyond QObject. The function below keeps a bare pointer to it and is valid
        // only while this lives.
        std::unique_ptr<QObject> page;
        std::function<Shown()> shown;
        if (kind == "person") {
            auto *person = new PersonPageModel;
            page.reset(person);
            person->setSlug("ana-lima");
            shown = [person] {
                return Shown{person->name(), person->loaded(), ids(person->records()), ids(person->openLoops()),
                             person->loopsEmpty()};
            };
        } else if (kind == "project") {
            auto *project = new ProjectPageModel;
            page.reset(project);
            project->setSlug("atlas");
            shown = [project] {
                return Shown{project->name(), project->loaded(), ids(project->records()), ids(project->openLoops()),
                             project->emptyText()};
            };
        } else {
            auto *company = new CompanyPageModel;
            page.reset(company);
            company->setDomain("acme.co.uk");
            shown = [company] {
                return Shown{company->name(), company->loaded(), ids(company->records()), ids(company->openLoops()),
                             company->loopsEmpty()};
            };
        }
        // These checks run without waiting, while the pool is still held, so what they see was
        // worked out on this thread.
        QCOMPARE(shown().name, name);
        QVERIFY(!shown().loaded);
        QVERIFY(shown().loops.isEmpty());
        QCOMPARE(shown().loopsEmpty, QString());  // no "Nothing open …" while they come
        pool.release();
        QTRY_VERIFY(shown().loaded);
        QCOMPARE(shown().records, records);
        QCOMPARE(shown().loops, loops);
    }

    void personWithoutCapturesOrLoops()
    {
        // Without the hook there are no upcoming events, so the meetings line ends after the
        // count.
        MemoryPages::shared().upcoming = nullptr;
        PersonPageModel page;
        page.setSlug("cy");
        QTRY_VERIFY(page.loaded());
        QCOMPARE(page.meetingsLine(), "0 meetings");
        QCOMPARE(page.roleText(), QString());  // no company, no subtitle
        QTRY_COMPARE(shownOf(page.rowsModel(), "empty", "text"),
                     QStringList({"Nothing open either way with Cy.", "Meetings with Cy show up here."}));
        QVERIFY(shownOf(page.rowsModel(), "loop", "id").isEmpty());
        QCOMPARE(page.loopsEmpty(), "Nothing open either way with Cy.");

        // Bo is built by hand to reach the fallback: with no captures to date the last meeting,
        // the line uses the day kept on the page and says "last seen" instead of "last".
        MemoryEntity seen;
        seen.name = "Bo Chen";
        seen.lastSeen = "2025-03-03";
        QCOMPARE(PersonPageModel::meetingsLine(seen, {}, std::nullopt, MemoryClock::now()), "0 meetings · last seen Mar 3");
        // Matches by name in another case, with no address. March 6 is the day after the pinned
        // Wednesday, so the line names the weekday, "next Thu", where a meeting on the same day
        // reads "next today".
        PrepEvent tomorrow{"e", "T", at(2025, 3, 6, 9), at(2025, 3, 6, 10), {{"BO CHEN", ""}}, {}, {}};
        const auto next = PersonPageModel::nextMeeting(seen, {tomorrow}, MemoryClock::now());
        QVERIFY(next);
        QCOMPARE(PersonPageModel::meetingsLine(seen, {}, next, MemoryClock::now()),
                 "0 meetings · last seen Mar 3 · next Thu 9:00 AM");
    }

    void editsGoThroughTheStore()
    {
        const QString promises = store->promisesPath();
        const QByteArray before = readAll(promises);
        PersonPageModel page;
        page.setSlug("ana-lima");
        MemoryPages::shared().setPromiseDone("p-3", true);
        BackgroundWriter::shared().waitFor(promises);  // the file follows the list
        QCOMPARE(changedLines(readAll(promises), before), QList<int>{6});
        QVERIFY(readAll(promises).contains("- [x] Call the bank · "));
        QTRY_COMPARE(ids(page.openLoops()), QStringList({"p-5", "p-1", "p-2"}));  // the page follows the reload

        ProjectPageModel project;
        project.setSlug("atlas");
        project.tick("p-1");
        BackgroundWriter::shared().waitFor(promises);
        QCOMPARE(changedLines(readAll(promises), before), (QList<int>{4, 6}));
        // An empty list alone would prove nothing, as the rows are also empty before they are
        // gathered. Loaded and ready have to hold as well, so that the emptiness is the result of
        // the tick.
        QTRY_VERIFY(project.loaded() && project.rowsModel()->ready()
                    && shownOf(project.rowsModel(), "loop", "id").isEmpty());

        const QString atlas = store->pagePath(MemoryEntity::Kind::project, "atlas");
        const QByteArray page0 = readAll(atlas);
        LibraryState::shared().setNamingProject(QString("atlas"));
        QVERIFY(project.naming());
        // The line break at the end must be trimmed off. Written as it is, it would add a line to
        // the page, and the comparison below would give -1 instead of the two changed lines, the
        // name in the header and the heading.
        project.saveName("Atlas Two\n");
        QTRY_VERIFY(readAll(atlas) != page0);
        QCOMPARE(changedLines(readAll(atlas), page0), (QList<int>{1, 5}));
        QVERIFY(readAll(atlas).startsWith("---\nname: Atlas Two\n"));
        QTRY_VERIFY(!project.naming());
        QTRY_COMPARE(MemoryStore::shared().entity(MemoryEntity::Kind::project, "atlas")->name, "Atlas Two");
        QCOMPARE(project.name(), "Atlas Two");

        // A blank name keeps the file and still ends the naming.
        const QByteArray page1 = readAll(atlas);
        LibraryState::shared().setNamingProject(QString("atlas"));
        project.saveName("  ");
        QTRY_COMPARE(LibraryState::shared().namingProject(), std::nullopt);
        QCOMPARE(readAll(atlas), page1);
    }

    void companyPage()
    {
        CompanyPageModel page;
        // Given partly in capitals to show that the domain is matched and written into the scope
        // in lower case.
        page.setDomain("ACME.co.uk");
        QTRY_VERIFY(page.loaded());
        QCOMPARE(page.name(), "Acme");
        // Counts the two meetings of Acme but not Ana's voice note, and "since" takes the older of
        // them, the kickoff on March 3.
        QCOMPARE(page.metaLine(), "2 meetings · 2 people · since Mar 3");
        QTRY_COMPARE(page.peopleModel()->count(), 2);
        QCOMPARE(page.peopleModel()->row("ana-lima").value("name").toString(), "Ana Lima");
        QCOMPARE(page.peopleModel()->row("bo-chen").value("name").toString(), "Bo Chen");
        QCOMPARE(page.scope(), "company:acme.co.uk");
        // By urgency then due date; undated last; p-7 involves nobody of Acme.
        QCOMPARE(ids(page.openLoops()), QStringList({"p-2", "p-3", "p-5", "p-6", "p-1"}));
        QTRY_COMPARE(shownOf(page.rowsModel(), "capture", "subtitle"),
                     QStringList({"ana lima, Bo Chen, Cy Young · 45 min", "Ana Lima, Bo Chen · 1 min"}));
        QCOMPARE(shownOf(page.rowsModel(), "capture", "date"), QStringList({"Today", "Mar 3"}));
        QCOMPARE(shownOf(page.rowsModel(), "loop", "id"), QStringList({"p-2", "p-3", "p-5", "p-6", "p-1"}));

        // The same model moves on to a company the memory does not know, so the lists of Acme have
        // to go. The name is then made from the domain without its ending and keeps its capitals,
        // while the scope is in lower case.
        page.setDomain("Zeta-Works.COM");
        QVERIFY(page.loaded());  // nobody to gather loops for
        QCOMPARE(page.name(), "Zeta-Works");
        QCOMPARE(page.metaLine(), "0 meetings · 0 people");
        QCOMPARE(page.scope(), "company:zeta-works.com");
        QTRY_COMPARE(page.peopleModel()->count(), 0);
        QTRY_COMPARE(shownOf(page.rowsModel(), "empty", "text"),
                     QStringList({"Nothing open with Zeta-Works.", "Meetings with Zeta-Works show up here."}));
        QCOMPARE(page.loopsEmpty(), "Nothing open with Zeta-Works.");
        QCOMPARE(page.meetingsEmpty(), "Meetings with Zeta-Works show up here.");
    }

    void indexes()
    {
        PeopleIndexModel people;
        // The count in the subtitle is there at once; the rows need their worker, hence the wait
        // before they are read.
        QCOMPARE(people.subtitle(), "3 from your meetings and notes");
        QTRY_VERIFY(people.rowsModel()->ready());
        const QVariantList rows = valuesOf(people.rowsModel());
        QCOMPARE(field(rows, "slug"), QStringList({"ana-lima", "bo-chen", "cy"}));
        QCOMPARE(field(rows, "subtitle"), QStringList({"Founder · Acme", "Acme", "Draws for Atlas"}));
        QCOMPARE(field(rows, "loops"), QStringList({"4 open loops", "1 open loop", ""}));
        QCOMPARE(field(rows, "lastSeen"), QStringList({"Mar 5", "Mar 3", ""}));

        // Five people and four captures: the line names the first three and counts the rest, 5 - 3
        // = 2. Neither of the two left over has a page, and they are counted all the same.
        Company big{"big.io", "Big", {"ana-lima", "bo-chen", "cy", "dee", "eve"}, {"a", "b", "c", "d"}};
        QCOMPARE(CompaniesIndexModel::line(big), "4 meetings · Ana Lima, Bo Chen, Cy +2");
        // Without people the separator goes too, and a single capture takes the singular.
        QCOMPARE(CompaniesIndexModel::line(Company{"x.io", "X", {}, {"a"}}), "1 meeting");
        CompaniesIndexModel companies;
        QTRY_COMPARE(field(valuesOf(companies.rowsModel()), "domain"), QStringList({"acme.co.uk"}));

        // Takes away every person page of the fixture, to see that a model already showing them
        // follows the reload down to no rows and no subtitle.
        for (const QString &slug : {"ana-lima", "bo-chen", "cy"})
            QVERIFY(QFile::remove(store->pagePath(MemoryEntity::Kind::person, slug)));
        store->reload(true);
        QCOMPARE(people.subtitle(), QString());
        QTRY_VERIFY(people.rowsModel()->rows().isEmpty());
    }

    void projectPeople()
    {
        // The pages named by the captures' attendees, ignoring case: each
        // once, in order of first appearance, the first page of a name.
        const auto person = [](const QString &id, const QString &name) {
            MemoryEntity page;
            page.id = id;
            page.name = name;
            return page;
        };
        const auto record = [](const QStringList &names) {
            CaptureRecord r;
            r.meta.attendees = names;
            return r;
        };
        // Bo stands before Ana here, yet the result starts with Ana, as the order comes from the
        // captures. "ANA LIMA" is a second page of the same name and gives way to the first, and
        // Cy is in no capture.
        const QList<MemoryEntity> everyone{person("bo", "Bo Chen"), person("ana", "Ana Lima"),
                                           person("ana-2", "ANA LIMA"), person("cy", "Cy")};
        QStringList found;
        for (const MemoryEntity &page :
             ProjectSpace::people({record({"ana lima", "Nobody"}), record({}), record({"Bo Chen", "Ana Lima", "ÉVE"})},
                                  everyone))
            found << page.id;
        QCOMPARE(found, QStringList({"ana", "bo"}));
        QVERIFY(ProjectSpace::people({record({"Ana Lima"})}, {}).isEmpty());
    }

    void projectPage()
    {
        ProjectPageModel page;
        page.setSlug("atlas");
        QTRY_VERIFY(page.loaded());
        // Each linked capture once, newest first; the missing one and the
        // capital-C link add nothing.
        QCOMPARE(ids(page.records()), QStringList({pricing, kickoff}));
        QCOMPARE(field(page.people(), "slug"), QStringList({"ana-lima", "bo-chen"}));
        QCOMPARE(field(page.metaLines(), "text"), QStringList({"Building", "2 notes · last Mar 5"}));
        QCOMPARE(field(page.notes(), "text"), QStringList({"Capital C stays a note", "Budget approved"}));
        QCOMPARE(field(page.notes(), "date"), QStringList({"Mar 5", "Mar 4"}));
        // The list as its worker made it: the loops, then the captures by
        // day, newest first, as the Today page's rows.
        const KeyedRowsModel *rows = page.rowsModel();
        QTRY_COMPARE(shownOf(rows, "capture", "id"), QStringList({pricing, kickoff}));
        QCOMPARE(shownOf(rows, "loop", "title"), QStringList({"You owe Ana Lima: Send the deck"}));
        QCOMPARE(shownOf(rows, "loop", "source"), QStringList({"from Pricing call"}));
        const QString sections = shownOf(rows, "section", "title").join('|');
        // This page names the day of the kickoff "Monday", where the person's page puts the same
        // capture under "This week".
        QVERIFY2(sections.contains("Open loops|Today|Monday|Notes"), qPrintable(sections));
        QCOMPARE(page.emptyText(), QString());

        // A note written comes first and the others keep their rows: each
        // is kept by what it says, not by its place.
        const auto keyOf = [rows](const QString &text) {
            for (const KeyedRowsModel::Row &row : rows->rows())
                if (row.values.value("note").toMap().value("text") == text)
                    return row.key;
            return QString();
        };
        const QString budget = keyOf("Budget approved");
        QVERIFY(!budget.isEmpty());
        const QString path = store->pagePath(MemoryEntity::Kind::project, "atlas");
        // The line goes to the end of the file but carries the latest day, so it has to be shown
        // first. "Budget approved" moves from second to third place and must keep its key.
        QVERIFY(writeFile(path, readAll(path) + "- 2025-03-06 · Signed\n"));
        store->reload(true);
        QTRY_COMPARE(shownOf(rows, "note", "text"), QStringList({"Signed", "Capital C stays a note", "Budget approved"}));
        QCOMPARE(keyOf("Budget approved"), budget);

        const auto someone = MemoryStore::parsePromise("- [ ] Pay · Them → Me ^p-x");
        QCOMPARE(ProjectPageModel::loopTitle(*someone), "Them owes: Pay");
        // A promise that names no parties counts as the user's own, owed to "someone".
        QCOMPARE(ProjectPageModel::loopTitle(*MemoryStore::parsePromise("- [ ] Pay · 2025-03-01 ^p-y")), "You owe someone: Pay");

        // Creating a project ends after the call returns, so the slug is taken only once that has
        // settled; the page needs it to find the new project.
        const QString slug = TestSupport::settled(store->createProject("New project"));
        page.setSlug(slug);
        QTRY_VERIFY(page.loaded());
        QVERIFY(page.records().isEmpty() && page.metaLines().isEmpty());
        QCOMPARE(page.emptyText(), "Nothing here yet. Corvalint Bar adds a note when it hears about New project.");
    }

    // Every edit of a promise from a row (tick, untick, snooze) changes the
    // store's list in place while rows show it: a row's look-up holds no
    // copy of the list, which would make each edit copy every promise.
    void editsChangeTheListInPlace_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("edit");
        QTest::newRow("tick") << "p-3" << "tick";
        QTest::newRow("untick") << "p-4" << "untick";
        QTest::newRow("snooze") << "p-3" << "snooze";
    }
    void editsChangeTheListInPlace()
    {
        QFETCH(QString, id);
        QFETCH(QString, edit);
        // Two rows are alive during the edit, one of them on another promise. A copy held by
        // either would force the shared list to detach as it is changed.
        PromiseRowModel row, other;
        row.setPromiseID(id);
        other.setPromiseID("p-1");
        QVERIFY(row.found() && other.found());
        // Qt's lists share their data until one of the holders writes. A write that had to copy
        // would move the elements, so an unchanged address of the first one proves that the edit
        // happened in place.
        const PromiseItem *data = &store->promises().at(0);
        QVERIFY(store->promisesBytes());
        const void *bytes = store->promisesBytes()->read().constData();
        if (edit == "snooze")
            row.snooze(1);
        else
            row.toggle();
        QCOMPARE(&store->promises().at(0), data);
        // Nor the file's bytes: the edited line is kept beside them.
        QCOMPARE(static_cast<const void *>(store->promisesBytes()->read().constData()), bytes);
        QVERIFY(store->promisesBytes()->whole().contains(edit == "snooze" ? "snoozed" : "] "));
        QCOMPARE(row.done(), edit == "tick");
        QCOMPARE(row.tagText() == "Snoozed", edit == "snooze");
        // The edit is still on its way to the file. Waiting here keeps the write from running on
        // while the memory is taken down.
        BackgroundWriter::shared().waitFor(store->promisesPath());
    }

    // Every write of the memory that a view makes, made as the view makes
    // it: with the library's writer held and the pool held, the file is
    // untouched when the call returns (nothing was written on this thread),
    // the view shows the change meanwhile, and nothing was read back here
    // once the file is written; with a disk that fails, the failure is told
    // and the view shows what the file holds. The audit below keeps this
    // list complete.
    void viewWritesLeaveTheMainThread_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("failing");
        for (const QString &method : viewWrites()) {
            QTest::newRow(qPrintable(method)) << method << false;
            QTest::newRow(qPrintable(method + " on a failing disk")) << method << true;
        }
    }
    void viewWritesLeaveTheMainThread()
    {
        QFETCH(QString, method);
        QFETCH(bool, failing);
        const QString memory = home->root() + "/memory";
        const auto project = [this](const QString &slug) { return store->entity(MemoryEntity::Kind::project, slug); };
        const auto naming = [] { return LibraryState::shared().namingProject(); };
        // The models are made before the pool is held and stay alive through the write, as the
        // pages and rows of a running app would.
        ProjectPageModel atlas;
        atlas.setSlug("atlas");
        PromiseRowModel row;
        row.setPromiseID("p-1");

        struct ViewWrite
        {
            std::function<void()> act;
            QString file;
            // What shows while the write is on its way: the view's change,
            // and nothing the main thread could only know by reading back.
            std::function<bool()> meanwhile;
            // Once written and read back on a worker.
            std::function<bool()> landed;
            // After a write that failed: what the file holds.
            std::function<bool()> asBefore;
        };
        QHash<QString, ViewWrite> writes;
        // The one write that shows nothing meanwhile, neither the project nor its naming, so its
        // state on the way equals the state after a failure. Naming begins once the new page has
        // been read back.
        writes["createProject"] = {
            [] { LibrarySidebarModel::shared().newProject(); }, memory + "/projects/new-project.md",
            [&] { return !naming() && !project("new-project"); },
            [&] { return naming() == QString("new-project") && project("new-project"); },
            [&] { return !naming() && !project("new-project"); }};
        // The page shows the typed name at once while the store still holds the old one. The
        // store's name changes only when the file is read back, and after a failure the page
        // returns to "Atlas".
        writes["renameProject"] = {
            [&] { atlas.saveName("Atlas Two"); }, memory + "/projects/atlas.md",
            [&] { return atlas.name() == "Atlas Two" && project("atlas")->name == "Atlas"; },
            [&] { return atlas.name() == "Atlas Two" && project("atlas")->name == "Atlas Two"; },
            [&] { return atlas.name() == "Atlas" && project("atlas")->name == "Atlas"; }};
        // Here the store's own list changes at once, so the row and the store agree before
        // anything is written, and both have to go back if the write fails.
        writes["setPromise"] = {
            [&] { row.toggle(); }, memory + "/promises.md",
            [&] { return row.done() && store->promise("p-1")->done; },
            [&] { return row.done() && readAll(memory + "/promises.md").contains("- [x] Send the deck"); },
            [&] { return !row.done() && !store->promise("p-1")->done; }};
        // A snooze of one day from the pinned March 5 gives 2025-03-06, in the store at once and
        // in the file before the promise's id.
        writes["snooze"] = {
            [&] { row.snooze(1); }, memory + "/promises.md",
            [&] { return store->promise("p-1")->snoozedUntil == "2025-03-06"; },
            [&] { return readAll(memory + "/promises.md").contains(" · snoozed 2025-03-06 ^p-1"); },
            [&] { return store->promise("p-1")->snoozedUntil.isEmpty(); }};
        QVERIFY2(writes.contains(method), qPrintable("no case for the view write " + method));
        // The lookup returns a copy, and binding it to a const reference keeps that copy alive to
        // the end of the test.
        const ViewWrite &write = writes.value(method);
        // Checked before anything is done, so that the same check after a failed write means a
        // return to this state.
        QVERIFY(write.asBefore());
        const QByteArray before = readAll(write.file);
        // Pages and promises tell of a failed write by separate signals. Adding up both counts
        // lets one check serve all the methods: exactly 1 on a failing disk, 0 otherwise.
        QSignalSpy pageNotSaved(store, &MemoryStore::pageNotSaved);
        QSignalSpy promiseNotSaved(store, &MemoryStore::promiseNotSaved);

        if (failing) {
            // A failed check returns from the test early. The destructor still puts the real disk
            // back then, so the failing one does not reach later tests through the shared writer.
            struct RealDiskAgain
            {
                ~RealDiskAgain() { BackgroundWriter::shared().setDisk({}); }
            } realDiskAgain;
            BackgroundWriter::shared().setDisk([](const QString &, const QByteArray &, QString *error) {
                *error = "No space left on device";
                return false;
            });
            write.act();
            QTRY_COMPARE(pageNotSaved.count() + promiseNotSaved.count(), 1);
            QTRY_VERIFY(write.asBefore());
            QCOMPARE(readAll(write.file), before);
            return;
        }

        // Both holds are in place before the write is made. They are let go one after the other,
        // the disk first, so that a change seen in between can be put down to one of them.
        auto disk = std::make_unique<TestSupport::HeldDisk>();
        TestSupport::HeldPool pool;
        write.act();
        QCOMPARE(readAll(write.file), before);  // not written on this thread
        QVERIFY(write.meanwhile());
        disk->release();
        // The disk is free but the pool is still held, so the file may change while a worker
        // cannot yet have read it back.
        QTRY_VERIFY(readAll(write.file) != before);
        bool reported = false;  // the writer's report of the write has come here
        QObject context;
        // Seeing new bytes in the file is not enough, as the writer reports to this thread
        // afterwards. Once this report has come, a read done on this thread in answer to the write
        // would already show.
        BackgroundWriter::shared().whenWritten(write.file, &context, [&reported] { reported = true; });
        QTRY_VERIFY(reported);
        // For a rename this means that the store still says "Atlas" although the file says "Atlas
        // Two". It takes the release of the pool below to bring the new name in.
        QVERIFY(write.meanwhile());  // nothing read back here
        pool.release();
        QTRY_VERIFY(write.landed());
        disk.reset();
        QCOMPARE(pageNotSaved.count() + promiseNotSaved.count(), 0);
    }

    // Each store method the views call is a reader here or a write walked
    // above, so a write added to a view later is walked too.
    void everyViewWriteIsWalked()
    {
        // A store method newly called from the ui has to be entered here if it only reads, or
        // among the view writes if it writes. Until then the test fails and names the place of the
        // call.
        static const QSet<QString> readers{
            "capturesWith", "cleanProjectName", "companies", "company", "companyForPerson", "dueAmong", "dueInfoOf",
            "email", "entity", "forEachDue", "ideas", "ideasPath", "label", "openAmong", "people", "projectOfCapture", "projects", "promise",
            "promises", "promisesInvolving", "promisesPath", "rank", "rankDue", "shared", "status", "usersOwn"};
        // Finds both MemoryStore::name( and MemoryStore::shared().name( and captures the name.
        // Where shared() is merely bound to a variable, the optional part does not match and
        // "shared" itself is captured, which is why it stands among the readers.
        static const QRegularExpression direct(R"(\bMemoryStore::(?:shared\(\)\s*\.\s*)?(\w+)\s*\()");
        // Finds references bound to the shared store. Each variable's name then goes into a second
        // pattern, which collects the calls made through that name in the whole file, not just in
        // the function that binds it.
        static const QRegularExpression bound(R"(\b(?:MemoryStore|auto)\s*&\s*(\w+)\s*=\s*MemoryStore::shared\(\)\s*;)");
        QStringList unknown;
        for (const SourceFiles::File &file : SourceFiles::filesIn({"ui"}, {".cpp", ".h"})) {
            const QString &code = file.code;
            QList<QRegularExpressionMatch> calls;
            for (auto it = direct.globalMatch(code); it.hasNext();)
                calls << it.next();
            for (auto it = bound.globalMatch(code); it.hasNext();) {
                const QRegularExpression use("\\b" + it.next().captured(1) + R"(\s*(?:\.|->)\s*(\w+)\s*\()");
                for (auto uses = use.globalMatch(code); uses.hasNext();)
                    calls << uses.next();
            }
            for (const QRegularExpressionMatch &call : calls) {
                const QString name = call.captured(1);
                if (!readers.contains(name) && !viewWrites().contains(name))
                    unknown << QString("%1:%2 %3").arg(file.name)
                                   .arg(SourceFiles::lineAt(code, call.capturedStart())).arg(name);
            }
        }
        QVERIFY2(unknown.isEmpty(), qPrintable("calls of the memory store the table does not know: " + unknown.join(", ")));
    }

    void promisesPage()
    {
        PromisesViewModel page;
        // The page's rows, as keys, once worked out.
        const auto rowKeys = [&page] {
            QStringList keys;
            for (const KeyedRowsModel::Row &row : page.rows()->rows())
                keys << row.key;
            return keys.join(' ');
        };
        QTRY_COMPARE(page.mineCount(), 5);
        QCOMPARE(page.theirsCount(), 2);
        QStringList got;
        // Puts the heading and its promises into one string, such as "Open:p-8,p-1", so that a
        // promise in the wrong group or the wrong order fails the same comparison.
        for (const auto &group : page.groups())
            got << group.title + ":" + ids(group.promises).join(",");
        // p-8 is overdue but snoozed until tomorrow: Open. Waiting: made 8 days ago.
        QCOMPARE(got, QStringList({"Due today:p-3", "Due soon:p-5", "Waiting:p-7", "Open:p-8,p-1"}));
        // A layout is judged against the one moment it is given, snoozes
        // too: two days on, p-8's snooze is over and it is overdue again.
        got.clear();
        for (const auto &group : PromisesViewModel::groups(store->promises(), PromisesViewModel::mine,
                                                           MemoryClock::now().addDays(2)))
            if (group.title == "Overdue")
                got = ids(group.promises);
        QVERIFY2(got.contains("p-8"), qPrintable(got.join(",")));
        // The rows are one flat list: a heading, its promises, the next heading. The done line
        // closes it, and p-4 is counted as done but gets no row while the done ones are hidden.
        QCOMPARE(rowKeys(), "group Due today p-3 group Due soon p-5 group Waiting p-7 group Open p-8 p-1 done line");
        QCOMPARE(page.doneIDs(), QStringList({"p-4"}));
        QCOMPARE(page.emptyText(), QString());

        page.setShowDone(true);
        page.setSide(PromisesViewModel::theirs);
        QVERIFY(page.showDone());  // the side leaves the toggle alone
        QTRY_COMPARE(rowKeys(), "group Overdue p-2 group Open p-6 done line p-9");
        got.clear();
        for (const auto &group : page.groups())
            got << group.title + ":" + ids(group.promises).join(",");
        QCOMPARE(got, QStringList({"Overdue:p-2", "Open:p-6"}));
        QCOMPARE(page.doneIDs(), QStringList({"p-9"}));
        QCOMPARE(page.rows()->row("done line").value("count"), QVariant(1));

        // Ticking moves a promise into the done list of its side; the rows
        // that stay are kept, not built again.
        const QPersistentModelIndex overdue = page.rows()->index(1);
        store->setPromise("p-6", true);
        QTRY_COMPARE(rowKeys(), "group Overdue p-2 done line p-6 p-9");
        QCOMPARE(page.doneIDs(), QStringList({"p-6", "p-9"}));
        QCOMPARE(overdue.row(), 1);
        store->setPromise("p-2", true);
        // Nothing is open on this side any more, so the text for an empty side shows even though
        // done promises remain. The user's own five are untouched.
        QTRY_COMPARE(page.emptyText(), "Nobody owes you anything right now.");
        QCOMPARE(page.theirsCount(), 0);
        QCOMPARE(page.mineCount(), 5);

        // The user empties the file once the ticks above have been written.
        BackgroundWriter::shared().waitFor(store->promisesPath());
        QVERIFY(writeFile(store->promisesPath(), "# Promises\n"));
        store->reload(true);
        // With no promise left on either side and none done, the text is the general one and no
        // longer that of the chosen side.
        QTRY_VERIFY(page.emptyText().startsWith("Promises appear here after a meeting"));
        QVERIFY(page.groups().isEmpty() && page.doneIDs().isEmpty());
        QCOMPARE(rowKeys(), QString());
    }

    void ideasPage()
    {
        writeEngines({{"summary", engineFile("Summary", 1, "scope: meeting\nresult: handoff\n")},
                      {"content", engineFile("Content", 2, "scope: meeting\nresult: handoff\n")}});
        // Made after the engines are in place, as its rows depend on them. The ids compared below
        // come from the fixture's ideas, of which two have a source in the library and can be
        // made.
        IdeasPageModel page;
        QVariantList rows = page.rows();
        QCOMPARE(field(rows, "id"), QStringList({"i-1", "i-2", "i-3", "i-4"}));
        QCOMPARE(field(rows, "day"), QStringList({"Today", "Mar 1", "", "Mar 2"}));
        QCOMPARE(field(rows, "separator"), QStringList({"true", "true", "false", "false"}));
        QCOMPARE(field(rows, "source"), QStringList({"from Pricing call", "from Kickoff", "from Lost note", ""}));
        QCOMPARE(field(rows, "label"), QStringList(4, "Make content"));
        QCOMPARE(field(rows, "enabled"), QStringList({"true", "true", "false", "false"}));

        QVERIFY(!page.make("i-3"));  // a source that is no capture
        QVERIFY(!page.make("i-4"));
        QVERIFY(handOffs.isEmpty());
        QVERIFY(page.make("i-1"));
        // A row already being made refuses a second run, so the list of hand-offs below still has
        // a single entry.
        QVERIFY(!page.make("i-1"));  // one run per row
        // The engine called "content" is taken although "summary" has the lower order number. The
        // focus joins the idea and its angle with a dash.
        QCOMPARE(handOffs, (QList<std::pair<QString, QString>>{
                               {"content", pricing + "|Why ops teams hate dashboards — A story from the pricing call"}}));
        rows = page.rows();
        QCOMPARE(field(rows, "label"), QStringList({"Making…", "Make content", "Make content", "Make content"}));
        QCOMPARE(field(rows, "enabled").first(), "false");

        // Without a "content" engine the first engine runs, even with an empty angle.
        QFile::remove(home->root() + "/engines/content.md");
        ContextLibrary::shared().reloadEngines(true);
        QVERIFY(page.make("i-2"));
        // The dash stays even though nothing follows it, since the angle of this idea is empty.
        QCOMPARE(handOffs.last(), (std::pair<QString, QString>{"summary", kickoff + "|Pricing is a story — "}));

        // No engine at all: nothing starts and the row stays as it was.
        IdeasPageModel fresh;
        QFile::remove(home->root() + "/engines/summary.md");
        ContextLibrary::shared().reloadEngines(true);
        QVERIFY(!fresh.make("i-1"));
        QCOMPARE(fresh.rows().first().toMap()["label"].toString(), "Make content");

        QVERIFY(writeFile(store->ideasPath(), "# Ideas\n"));
        store->reload(true);
        QVERIFY(page.empty());
    }
};

// Supplies main with an application object, whose event loop the waiting checks need, and runs the
// private slots in turn. The moc file is included below because the class with Q_OBJECT is defined
// in this source and not in a header.
QTEST_MAIN(MemoryPagesTest)
#include "test_memory_pages.moc"
