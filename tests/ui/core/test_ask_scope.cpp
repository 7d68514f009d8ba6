// Ask scopes (tokens, titles, prompt sections) and the reading of replies
// (text, sources, action) over a small library and memory.
#include "library/context_library.h"
#include "memory/memory_store.h"
#include "testsupport.h"
#include "ui/core/ask_service.h"
#include "ui/core/ask_types.h"

#include <QtTest>

namespace {

// The result is in local time, so the instant it stands for depends on the zone that Library sets
// first. at(4, 9) is March 4 at 09:00, which shows up in capture ids as 2025-03-04-0900.
QDateTime at(int day, int hour)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, 0));
}

// A meeting, a chat-log session, people, a project, promises and a company
// with 13 meetings.
struct Library
{
    // Declared first, so the temporary home is in place before the constructor's body touches the
    // library and is removed only after the other members are gone.
    TestSupport::TempHome home;
    CaptureRecord meeting, session;
    QStringList acmeMeetings;
    // The order matters: zone and language, then the library, then the captures, then the memory
    // files, and last the reload that reads those files.
    Library()
    {
        // The expected blocks spell out dates such as "Mar 4, 2025 at 9:00 AM", which would differ
        // in another language or zone.
        TestSupport::useTimeZoneAndEnglish("UTC");
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        meeting = lib.createCapture(CaptureKind::meeting, "Weekly sync", {"mic"}, at(4, 9));
        session = lib.createCapture(CaptureKind::session, "pelko chats", {}, at(5, 9));
        // The meetings fall on March 6 to 18, one a day. Thirteen is one more than a company's
        // block lists, so the cut at 12 can be seen.
        for (int i = 0; i < 13; ++i) {
            CaptureRecord r = lib.createCapture(CaptureKind::meeting, "Acme call", {"mic"}, at(6 + i, 10));
            // The address is set after the capture was created, so the record has to be saved
            // again. It is what ties these meetings to acme.com.
            r.meta.attendeeEmails = QStringList{"bob@acme.com"};
            lib.save(r);
            acmeMeetings << r.id();
        }
        const QString mem = home.root() + "/memory";
        // Ana has no email while Bob has one at acme.com, so only Bob may turn up among the
        // company's people.
        TestSupport::writeFile(mem + "/people/ana.md", "---\nname: Ana Lima\n---\n");
        TestSupport::writeFile(mem + "/people/bob.md", "---\nname: Bob\nemail: bob@acme.com\n---\n");
        TestSupport::writeFile(mem + "/projects/apollo.md", "---\nname: Apollo\n---\n");
        TestSupport::writeFile(mem + "/promises.md",
                               "# Promises\n\n"
                               "- [ ] Send the deck · Me → [[people/ana|Ana Lima]] · 2025-03-03 ^p-1\n"
                               "- [x] Book the room · Me → [[people/ana]] · 2025-03-03 ^p-2\n"
                               "- [ ] Intro to Bob · [[people/ana]] → Me · 2025-03-03 ^p-3\n");
        // Needed because the files were written straight to disk, behind the store's back. Each
        // Library has a new home, so what the store read for an earlier one would no longer fit.
        MemoryStore::shared().reload(true);
    }
};

} // namespace

// Slots that look things up build their own Library, so nothing one of them stores reaches the
// next. Parsing tokens and showing an answer need no library and do without.
class AskScopeTest : public QObject
{
    Q_OBJECT
private slots:
    void tokens_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("read");  // the token of what it reads as; empty: no scope
        QTest::newRow("library") << "library" << "library";
        // Blanks, tabs and no-break spaces around a token are dropped, but the last row shows that
        // a line break is not.
        QTest::newRow("blanks around") << " \tperson:ana-lima \u00a0" << "person:ana-lima";
        // Only the first colon separates kind from name; later ones belong to the name.
        QTest::newRow("colon in name") << "capture:2025-03-04-0900-meeting:b" << "capture:2025-03-04-0900-meeting:b";
        QTest::newRow("company") << "company:acme.com" << "company:acme.com";
        QTest::newRow("project") << "project:apollo" << "project:apollo";
        QTest::newRow("nothing after kind") << "person:" << "";
        QTest::newRow("unknown kind") << "team:core" << "";
        QTest::newRow("kind is case-sensitive") << "Person:ana" << "";
        QTest::newRow("no colon") << "ana" << "";
        QTest::newRow("line break is not trimmed") << "library\n" << "";
    }
    void tokens()
    {
        QFETCH(QString, token);
        QFETCH(QString, read);
        const auto scope = AskScope::fromToken(token);
        // A token that is no scope gives nullopt, which is turned into an empty string to match
        // the table's empty column. The others must come back from token() in their trimmed form.
        QCOMPARE(scope ? scope->token() : QString(), read);
    }

    void titlesAndPlaces()
    {
        Library lib;
        QCOMPARE(AskScope::capture(lib.meeting.id()).title(), std::optional<QString>("Weekly sync"));
        // An unknown capture has no title at all, while an unknown person or company falls back to
        // the name or domain it was asked for.
        QCOMPARE(AskScope::capture("nope").title(), std::nullopt);
        QCOMPARE(AskScope::person("ana").title(), std::optional<QString>("Ana Lima"));
        QCOMPARE(AskScope::person("zed").title(), std::optional<QString>("zed"));
        QCOMPARE(AskScope::company("acme.com").title(), std::optional<QString>("Acme"));
        QCOMPARE(AskScope::company("nowhere.org").title(), std::optional<QString>("nowhere.org"));
        QCOMPARE(AskScope::library().title(), std::nullopt);

        const AskScope capture = AskScope::capture(lib.meeting.id());
        // A capture suggests "live" only when the id passed in is its own; without one it counts
        // as a finished note.
        QCOMPARE(capture.suggestPlace(lib.meeting.id()), "live");
        QCOMPARE(capture.suggestPlace(), "notes");
        QCOMPARE(AskScope::project("apollo").suggestPlace(), "home");
        QCOMPARE(AskScope::library().suggestPlace(), "home");
        QCOMPARE(AskScope::company("acme.com").suggestPlace(), "company");
    }

    void contextBlocks()
    {
        Library lib;
        const QString m = lib.meeting.id();
        QCOMPARE(AskScope::capture(m).contextBlock(),
                 "## THIS CAPTURE\nThe question is about captures/" + m
                     + "/ (\"Weekly sync\", Mar 4, 2025 at 9:00 AM). Read its transcript.md and notes.md first. "
                       "Look at other files only if the question needs them.");
        // A session points the agent to session.md alone, where a meeting names both its
        // transcript and its notes.
        QVERIFY(AskScope::capture(lib.session.id()).contextBlock().contains(" (\"pelko chats\", Mar 5, 2025 at 9:00 AM). "
                                                                             "Read its session.md first. Look"));
        // With nothing to read, an unknown capture gives no block. An unknown person, below, still
        // gets one.
        QCOMPARE(AskScope::capture("gone").contextBlock(), QString());
        QCOMPARE(AskScope::library().contextBlock(), QString());

        // Two open promises of three; wiki links shown by title, else target.
        QCOMPARE(AskScope::person("ana").contextBlock(),
                 "## THIS PERSON\nThe question is about Ana Lima: memory/people/ana.md. Read it first, then the "
                 "captures it links to.\nOpen promises with them:\n- Me → Ana Lima: Send the deck\n"
                 "- people/ana → Me: Intro to Bob");
        // Without open promises the heading for them is left out too, so the block ends after the
        // reading advice.
        QCOMPARE(AskScope::person("zed").contextBlock(),
                 "## THIS PERSON\nThe question is about zed: memory/people/zed.md. Read it first, then the captures "
                 "it links to.");
        QCOMPARE(AskScope::project("apollo").contextBlock(),
                 "## THIS PROJECT\nThe question is about Apollo: memory/projects/apollo.md. Read it first, then the "
                 "captures it links to.");

        // Only the first 12 of the company's 13 meetings.
        const QString acme = AskScope::company("acme.com").contextBlock();
        QVERIFY(acme.startsWith("## THIS COMPANY\nThe question is about Acme (acme.com).\nPeople there: "
                                "memory/people/bob.md\nMeetings with them: captures/"));
        // Takes everything after the label and counts the pieces between commas. Capture folder
        // names hold no comma followed by a blank, so each piece is one meeting.
        QCOMPARE(acme.section("Meetings with them: ", 1).split(", ").size(), 12);
        QCOMPARE(AskScope::company("nowhere.org").contextBlock(),
                 "## THIS COMPANY\nThe question is about the company at nowhere.org. Find people and captures with "
                 "@nowhere.org emails.");
    }

    void replies_data()
    {
        QTest::addColumn<QString>("reply");  // %M: the meeting's folder name
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sources");  // titles
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<QString>("action");  // empty: none
        QTest::newRow("sources line in any case")
            << "Ana owns it.\nsources: captures/%M/transcript.md" << "Ana owns it." << QStringList{"Weekly sync"}
            << QStringList{"captures/%M/transcript.md"} << "";
        // Only the last sources line is lifted out; the earlier one stays in the text as ordinary
        // words.
        QTest::newRow("the later of two sources lines")
            << "A\nSOURCES: memory/ideas.md\nB\nSOURCES: memory/promises.md" << "A\nSOURCES: memory/ideas.md\nB"
            << QStringList{"Promises"} << QStringList{"memory/promises.md"} << "";
        // Five tokens name four places, as the first two both lead to the meeting. The list of
        // sources stops at three, so Ideas is left out, yet all five tokens are kept.
        QTest::newRow("three places, repeats folded")
            << "x\nSOURCES: captures/%M/, %M/notes.md, memory/promises.md, memory/people/ana.md, memory/ideas.md"
            << "x" << QStringList{"Weekly sync", "Promises", "Ana Lima"}
            << QStringList{"captures/%M/", "%M/notes.md", "memory/promises.md", "memory/people/ana.md",
                           "memory/ideas.md"}
            << "";
        QTest::newRow("list item is text") << "x\n- SOURCES: memory/ideas.md" << "x\n- SOURCES: memory/ideas.md"
                                           << QStringList{} << QStringList{} << "";
        // The file name contains "promises", but an unknown person must not be taken for the
        // promises page. Backticks and asterisks around a path are stripped before it is looked
        // up.
        QTest::newRow("unknown person is dropped, not tried further")
            << "SOURCES: memory/people/promises-guy.md, `memory/projects/apollo.md`, **memory/ideas.md**" << ""
            << QStringList{"Apollo", "Ideas"}
            << QStringList{"memory/people/promises-guy.md", "memory/projects/apollo.md", "memory/ideas.md"} << "";
        // The bold marks and the full stop are removed and the name is put in lower case:
        // "**ACTION: Reminders.**" is read as "reminders".
        QTest::newRow("action in markup") << "- [ ] Me — call Ana\n**ACTION: Reminders.**\nSOURCES: memory/ideas.md"
                                          << "- [ ] Me — call Ana" << QStringList{"Ideas"}
                                          << QStringList{"memory/ideas.md"} << "reminders";
        QTest::newRow("empty action stays") << "ACTION:\ntext" << "ACTION:\ntext" << QStringList{} << QStringList{}
                                            << "";
    }
    void replies()
    {
        Library lib;
        QFETCH(QString, reply);
        QFETCH(QString, text);
        QFETCH(QStringList, sources);
        QFETCH(QStringList, tokens);
        QFETCH(QString, action);
        const QString m = lib.meeting.id();
        // The folder name exists only once the Library is built, so %M is filled in here and not
        // in the table.
        const AskService::Reply got = AskService::parse(QString(reply).replace("%M", m));
        QCOMPARE(got.text, text);
        QStringList titles;
        for (const AskSource &s : got.sources)
            titles << s.title;
        QCOMPARE(titles, sources);
        // replaceInStrings changes the fetched list in place and returns it, which gives the
        // expected tokens their real folder name.
        QCOMPARE(got.tokens, tokens.replaceInStrings("%M", m));
        // A missing action and an empty one look the same here; the table uses the empty string
        // for none.
        QCOMPARE(got.action.value_or(QString()), action);
        // Where the meeting comes first, its source must also open that capture, not just carry
        // its title.
        if (!got.sources.isEmpty() && got.sources.first().title == "Weekly sync")
            QCOMPARE(got.sources.first().item, SidebarItem::capture(m));
    }

    void eventLinesHiddenOnlyForAnAction()
    {
        const QString text = "Booked.\n**Event:** Sync\n**When:** 2025-03-10 10:00\n**Length:** 30 min\nSee you.";
        AskAnswer answer{"q", text, {}, "t", QString("calendar")};
        QCOMPARE(answer.displayText(), "Booked.\nSee you.");
        // The stored text is never cut: once the action is gone, the same answer shows its event
        // lines again.
        answer.action.reset();
        QCOMPARE(answer.displayText(), text);
    }
};

QTEST_GUILESS_MAIN(AskScopeTest)
#include "test_ask_scope.moc"
