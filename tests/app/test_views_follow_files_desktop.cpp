// uses-x-display
// Every kind of view that shows a file follows it while it shows: the real
// app on the test display opens each view, the test writes its file as
// another program would (straight to the disk, the app told nothing), and
// the view shows the change within moments, read back through the app's
// --where hook. Today also follows an engine run that ends while it shows.
#include "desktop_fixture.h"

#include "library/context_library.h"
#include "ui/core/ask_service.h"

#include <QtTest>

#include <functional>

#include <sys/stat.h>

using TestSupport::xdotool;

namespace {

// The app takes a change in 250 ms after the watch tells of it, and views
// follow within 2 s; the rest is room for a busy machine to answer --where.
constexpr int kFollowMs = 5000;

// Whether `holds` comes true within `ms` by the clock: each look through
// --where starts a process, which QTRY's count of its own waits leaves out.
bool within(int ms, const std::function<bool()> &holds)
{
    return QTest::qWaitFor(holds, ms);
}

// A capture made `ago` seconds before now that lasted `seconds` and is in
// the memory; none when it could not be saved.
std::optional<CaptureRecord> finished(CaptureKind kind, const QString &title, const QStringList &sources, int ago,
                                      int seconds)
{
    auto &lib = ContextLibrary::shared();
    const QDateTime now = QDateTime::currentDateTime();
    CaptureRecord record = lib.createCapture(kind, title, sources, now.addSecs(-ago));
    record.meta.endedAt = record.meta.startedAt.addSecs(seconds);
    record.meta.memorizedAt = now;
    if (!lib.save(record))
        return std::nullopt;
    return record;
}

QByteArray replaced(const QString &path, const QByteArray &from, const QByteArray &to)
{
    return TestSupport::readAll(path).replace(from, to);
}

} // namespace

class ViewsFollowFilesDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (const QString missing = TestSupport::desktopMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void everyViewFollowsItsFile()
    {
        TestSupport::DesktopFixture fixture;
        fixture.setEnv("PELKO_TEST_HOOKS", "1");
        const TestSupport::TempHome &home = fixture.home;
        QVERIFY(TestSupport::copyTree(TestSupport::fixture("pages/memory"), home.root() + "/memory"));
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        const QDateTime now = QDateTime::currentDateTime();
        const auto made = finished(CaptureKind::meeting, "Harbour review", {"mic", "system"}, 3600, 20 * 60);
        QVERIFY(made);
        const CaptureRecord meeting = *made;
        QVERIFY(TestSupport::writeFile(meeting.folder + "/notes.md", "Moorings first\n"));
        const auto note = finished(CaptureKind::thought, "Ferry idea", {"mic"}, 7200, 60);
        QVERIFY(note);
        const CaptureRecord thought = *note;
        QVERIFY(TestSupport::writeFile(thought.folder + "/handoffs/followup.md", "Hello all,\n\nBoats at dawn.\n"));
        const QString engine = lib.enginesFolder() + "/standup.md";
        QVERIFY(TestSupport::writeFile(engine, "---\nname: Standup recap\ndescription: Sums up a standup\nscope: meeting\n"
                                               "result: handoff\n---\nWrite the recap.\n"));
        const QString promises = home.root() + "/memory/promises.md";
        // One promise that needs the user, so Today's rows below it show too.
        QVERIFY(TestSupport::writeFile(promises, "# Promises\n\n- [ ] Call the bank · Me → [[people/ana-lima|Ana Lima]]"
                                                 " · due 2025-03-05 · 2025-03-01 ^p-3\n"));
        const QString person = home.root() + "/memory/people/ana-lima.md";
        AskThread chat;
        chat.id = "harbour-chat";
        chat.title = "Harbour chat";
        chat.created = now.addDays(-1);
        chat.turns = {AskTurn{"Where do we moor?", "Moor at the east quay.", {}, chat.created, std::nullopt, std::nullopt}};
        const QString thread = lib.root() + "/asks/harbour-chat.md";
        QVERIFY(TestSupport::writeFile(thread, AskService::render(chat, {}).toUtf8()));
        QVERIFY2(fixture.start(), fixture.tail());

        const auto shows = [&fixture](const QString &path, const QString &text) {
            const auto shown = fixture.where(path);
            return shown && shown->text.contains(text);
        };
        // Each kind of view: where it opens, the item read, what it shows
        // first, the write another program makes and what it shows then.
        struct View
        {
            const char *kind;
            QString place;
            QString tab;  // an item clicked once the place shows, if any
            QString item;
            QString before;
            std::function<bool()> write;
            QString after;
        };
        const QString row = "capture-" + meeting.id();
        const QList<View> views{
            {"Today: a capture's tags", "today", {}, row, "Harbour review",
             [&] { return TestSupport::writeFile(meeting.folder + "/handoffs/followup.md", "Dear all,\n"); },
             "Follow-up ready"},
            {"Today: a capture's title", "today", {}, row, "Harbour review",
             [&] {
                 CaptureMeta meta = meeting.meta;
                 meta.title = "Harbour budget";
                 return TestSupport::writeFile(meeting.folder + "/meta.json", meta.encode());
             },
             "Harbour budget"},
            {"Today: Needs you", "today", {}, "needs-p-3/needText", "Call the bank",
             [&] { return TestSupport::writeFile(promises, replaced(promises, "Call the bank", "Call the harbour master")); },
             "Call the harbour master"},
            {"a capture's notes", "capture/" + meeting.id(), {}, "noteEditor", "Moorings first",
             [&] { return TestSupport::writeFile(meeting.folder + "/notes.md", "Moorings first\nThen the fuel dock\n"); },
             "Then the fuel dock"},
            {"a capture's hand-offs", "capture/" + thought.id(), "handoffsTab", "handoffsView", "Boats at dawn",
             [&] { return TestSupport::writeFile(thought.folder + "/handoffs/followup.md", "Hello all,\n\nBoats at dusk.\n"); },
             "Boats at dusk"},
            {"the engines", "engines", {}, "engineCard-standup", "Standup recap",
             [&] { return TestSupport::writeFile(engine, replaced(engine, "Standup recap", "Standup digest")); },
             "Standup digest"},
            {"a memory page", "person/ana-lima", {}, "personPage", "Prefers calls before 10",
             [&] { return TestSupport::writeFile(person, replaced(person, "before 10", "after 4")); },
             "Prefers calls after 4"},
            {"the ask threads", "ask", {}, "thread-harbour-chat", "Harbour chat",
             [&] { return TestSupport::writeFile(thread, replaced(thread, "Harbour chat", "Harbour plans")); },
             "Harbour plans"},
            {"an ask thread", "ask", "thread-harbour-chat", "conversation", "Moor at the east quay",
             [&] { return TestSupport::writeFile(thread, replaced(thread, "east quay", "west quay")); },
             "Moor at the west quay"},
        };
        const auto shown = [&fixture](const View &view) {
            return QByteArray(view.kind) + " shows: "
                   + fixture.where(view.item).value_or(TestSupport::DesktopFixture::Shown{}).text.toUtf8();
        };
        for (const View &view : views) {
            QCOMPARE(fixture.again({"--open", view.place}), 0);
            if (!view.tab.isEmpty())
                QVERIFY2(within(15000, [&] { return fixture.click(view.tab); }), view.kind);
            QVERIFY2(within(20000, [&] { return shows(view.item, view.before); }), shown(view));
            QVERIFY2(view.write(), view.kind);
            QVERIFY2(within(kFollowMs, [&] { return shows(view.item, view.after); }), shown(view));
        }
    }

    void todayFollowsAnEngineRun()
    {
        TestSupport::DesktopFixture fixture;
        fixture.setEnv("PELKO_TEST_HOOKS", "1");
        const TestSupport::TempHome &home = fixture.home;
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        const auto made = finished(CaptureKind::meeting, "Harbour review", {"mic", "system"}, 3600, 20 * 60);
        QVERIFY(made);
        const CaptureRecord meeting = *made;
        lib.writeTranscript({TestSupport::segment(Speaker::me, 4, "The moorings come first.")}, meeting);
        // The notes run waits at the gate until the test lets it answer.
        const QByteArray gate = (home.path() + "/gate").toUtf8();
        QCOMPARE(::mkfifo(gate.constData(), 0600), 0);
        QVERIFY(!fixture.useFakeAgent("claude", "case \"$*\" in *'Enhanced notes'*) read go < '" + gate + "';; esac\n")
                     .isEmpty());
        QVERIFY(fixture.agentReplies(TestSupport::DesktopFixture::agentResult("## Summary\nMoorings first.")));
        QVERIFY2(fixture.start(), fixture.tail());

        const QString row = "capture-" + meeting.id();
        const auto tags = [&fixture, &row] { return fixture.where(row).value_or(TestSupport::DesktopFixture::Shown{}).text; };
        QCOMPARE(fixture.again({"--open", "today"}), 0);
        QVERIFY2(within(20000, [&] { return tags().contains("Harbour review"); }), qPrintable(tags()));
        QVERIFY(!tags().contains("Notes ready"));
        // The row's hand-off menu shows on hover; its "Enhanced notes" starts the run.
        const auto hover = [&] {
            const auto shown = fixture.where(row);
            return shown && xdotool({"mousemove", QString::number(shown->rect.center().x()),
                                     QString::number(shown->rect.center().y())});
        };
        QVERIFY(within(10000, [&] { return hover() && fixture.click(row + "/handOffButton"); }));
        QVERIFY(within(10000, [&] { return fixture.click("handOff-notes"); }));
        QCOMPARE(fixture.again({"--open", "today"}), 0);
        QVERIFY2(within(20000, [&] { return tags().contains("Enhancing"); }), qPrintable(tags()));

        // The run ends while Today shows: its hand-off is there.
        QFile open(QString::fromUtf8(gate));
        QVERIFY(open.open(QIODevice::WriteOnly));
        open.write("go\n");
        open.close();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(meeting.folder + "/handoffs/notes.md"), 20000);
        QVERIFY2(within(kFollowMs, [&] { return tags().contains("Notes ready"); }), qPrintable(tags()));
        QVERIFY(!tags().contains("Enhancing"));
    }
};

QTEST_MAIN(ViewsFollowFilesDesktopTest)
#include "test_views_follow_files_desktop.moc"
