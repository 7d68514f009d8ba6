// The Ask page, chat, answer turns and "Do it" menu: their models against the
// Ask service with a scripted agent, and the views loaded offscreen.
#include "../../../bench/big_library.h"
#include "agents/long_reply.h"
#include "click_faults.h"
#include "action_fakes.h"
#include "agents/connectors.h"
#include "library/context_library.h"
#include "manual_scheduler.h"
#include "qml_smoke.h"
#include "scripted_provider.h"
#include "testsupport.h"
#include "ui/pagekit/page_kit.h"
#include "ui/actions/action_sheets.h"
#include "ui/ask/answer_text.h"
#include "ui/ask/ask_dock.h"
#include "ui/core/ask_service.h"
#include "ui/ask/ask_views.h"
#include "ui/ask/turn_actions.h"
#include "ui/kit/file_reveal.h"
#include "ui/core/library_state.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

using AnswerText::Row;
using TestSupport::TempHome;

// Lets the row kind be a test data column. It has to stand at global scope, ahead of the first
// addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(Row::Kind)

namespace {

// Writes an engine file with front matter. The keys are whole lines, each ending in a line break,
// because the closing "---" follows them directly. The arguments are filled in one after another,
// so a name holding "%2" would be changed by the next one.
QString engineFile(const QString &name, int order, const QString &keys)
{
    return QStringLiteral("---\nname: %1\norder: %2\n%3---\nDo the thing.\n").arg(name).arg(order).arg(keys);
}

// Fills the fields these tests vary and gives each connector the same icon.
Connector connector(const QString &id, const QString &app, Connector::Status status, bool featured)
{
    Connector c;
    c.id = id;
    c.app = app;
    c.icon = "checklist";
    c.status = status;
    c.featured = featured;
    return c;
}

void typeText(QWindow *window, const QString &text)
{
    // Sends one key click per character through Latin-1, so the text has to stay within that set.
    // Line breaks are sent as Shift+Return by the tests themselves.
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

AgentResult reply(const QString &text)
{
    return AgentResult::success(text);
}

// Gives an empty string when no thread is selected, so tests can compare with "" and need not
// unwrap the optional.
QString selection()
{
    return LibraryState::shared().askThread().value_or(QString());
}

} // namespace

// The home and its engine files are made once and shared by the tests, while the Ask service, the
// agent, the selection and the connectors are set anew before each one. A test that puts its own
// handler or callback in place has to take it out again.
class AskViewsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> home;
    std::shared_ptr<ScriptedProvider> agent;
    // Manual time for the Ask views: a flash message goes when a test advances this, not when real
    // time passes.
    ManualScheduler scheduler;

    // Writes the big library's long thread as `id` and has the service read
    // it; the thread is removed when the returned guard goes.
    static std::shared_ptr<void> bigThread(const QString &id)
    {
        const QString file = AskService::shared().asksFolder() + "/" + id + ".md";
        BigLibrary::writeBigThread(file);
        AskService::shared().reload();
        // A shared_ptr made from nullptr with a deleter still runs that deleter when the last copy
        // goes, which makes it a small scope guard. The path is captured by value because this
        // function has returned by then.
        return std::shared_ptr<void>(nullptr, [file](void *) { QFile::remove(file); });
    }

    // Asks in a new chat and waits for the answer.
    QString answered(const QString &question, const QString &answer)
    {
        // A chat model without a thread ID starts a new thread, and sending selects it at once, so
        // the ID can be read from the selection before the answer exists.
        ChatModel chat;
        chat.send(question);
        const QString id = selection();
        agent->reply(question, reply(answer));
        // On a timeout QTRY_VERIFY runs a bare "return;", which would not compile in a function
        // that returns a QString. The lambda gives it a void function to leave; the failure is
        // recorded and the ID is still returned.
        [&] { QTRY_VERIFY(!AskService::shared().pending().contains(id)); }();
        return id;
    }

private slots:
    void initTestCase()
    {
        home = std::make_unique<TempHome>();
        const QString dir = home->root() + "/engines";
        QDir().mkpath(dir);
        // Nine library engines, two more than the seven the slash menu's highlight can reach, so
        // the tests can see it stop. All nine are suggested on the Ask page, where four chips are
        // shown.
        for (int i = 0; i < 9; ++i)
            QVERIFY(TestSupport::writeFile(dir + QString("/sum%1.md").arg(i),
                                           engineFile(QString("Summary %1").arg(i), i,
                                                      i == 0 ? "scope: library\nresult: chat\nsuggest: [ask, home]\n"
                                                             : "scope: library\nresult: chat\nsuggest: [ask]\n")
                                               .toUtf8()));
        QVERIFY(TestSupport::writeFile(dir + "/meet.md",
                                       engineFile("Meeting recap", 20, "scope: meeting\nsuggest: [ask]\n").toUtf8()));
        // This engine has no "result: chat" line, unlike the library ones. The hand-off test
        // relies on that: running it calls the handOff callback and asks nothing in the chat.
        QVERIFY(TestSupport::writeFile(dir + "/recap.md",
                                       engineFile("Recap", 21, "scope: meeting\nsuggest: [notes]\n").toUtf8()));
        ContextLibrary::shared().bootstrap();
        ContextLibrary::shared().reloadEngines(true);
        // The views keep a plain pointer to the scheduler, which is a member of the test object
        // and so lasts for the whole run.
        AskViews::shared().setScheduler(&scheduler);
    }
    void init()
    {
        // Starts each test from a fresh service and a fresh agent, so that no pending question or
        // scripted reply of the test before is left.
        AskService::resetShared();
        agent = std::make_shared<ScriptedProvider>();
        CommandProviders::setProvider(AIProvider::claude, agent);
        LibraryState::shared().setAskThread(std::nullopt);
        Connectors::shared().assign({});
    }
    void cleanup()
    {
        // The provider goes first, so that the scripted agent is no longer registered when the
        // service is reset.
        CommandProviders::setProvider(AIProvider::claude, nullptr);
        AskService::resetShared();
    }
    void cleanupTestCase() { home.reset(); }

    // ----- Answer text ---------------------------------------------------------
    void answerRows_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<Row::Kind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("marker");
        using K = Row::Kind;
        QTest::newRow("heading") << "### Two words" << K::heading << "Two words" << "";
        // A hash with nothing after it is still a heading, with an empty text.
        QTest::newRow("lone hash") << "#" << K::heading << "" << "";
        QTest::newRow("bullet") << "- item" << K::bullet << "item" << "";
        QTest::newRow("star bullet") << "* item" << K::bullet << "item" << "";
        QTest::newRow("dot bullet") << "• item" << K::bullet << "item" << "";
        // Only a lower-case x marks a to-do as done. With a capital the line stays a bullet and
        // keeps its brackets in the text.
        QTest::newRow("capital X is a bullet") << "- [X] done" << K::bullet << "[X] done" << "";
        // The marker is written with a dot whichever sign followed the number, so "3)" becomes
        // "3.".
        QTest::newRow("number with paren") << "3) three" << K::numbered << "three" << "3.";
        // The marker keeps the digits as they were written and is not read as a number, which
        // would turn "007." into "7.".
        QTest::newRow("leading zeros stay") << "007. bond" << K::numbered << "bond" << "007.";
        // A number needs a blank after its dot to start a list item, so text such as "1.words"
        // stays a paragraph.
        QTest::newRow("no blank after number") << "1.words" << K::paragraph << "1.words" << "";
        QTest::newRow("paragraph") << "Plain **bold**" << K::paragraph << "Plain **bold**" << "";
    }
    void answerRows()
    {
        QFETCH(QString, line);
        QFETCH(Row::Kind, kind);
        QFETCH(QString, text);
        QFETCH(QString, marker);
        const Row row = AnswerText::row(line, QDateTime::currentDateTime());
        QCOMPARE(row.kind, kind);
        QCOMPARE(row.text, text);
        QCOMPARE(row.marker, marker);
    }
    void answerLinesDropBlanksAndRules()
    {
        QCOMPARE(AnswerText::lines("  \n---\n***\n\t\n"), QStringList());
        // Indentation is dropped, so a nested bullet becomes a row at the same level as the
        // others.
        QCOMPARE(AnswerText::lines("    - nested\n- top"), (QStringList{"- nested", "- top"}));
    }
    void todoRows()
    {
        const QDateTime made(QDate(2025, 3, 4), QTime(9, 0));
        // The name "Me" is left out of the text, and the due date moves out of its brackets into a
        // field of its own.
        const Row mine = AnswerText::row("- [x] Me: Send the deck (due 2025-03-07)", made);
        QCOMPARE(mine.kind, Row::Kind::todo);
        QVERIFY(mine.checked);
        QCOMPARE(mine.text, "Send the deck");
        // The expected date is made with the default locale, as the row's is, so the test does not
        // depend on the language of the machine. In US English it reads " · Friday, Mar 7".
        QCOMPARE(mine.due, " · " + QLocale().toString(QDate(2025, 3, 7), "dddd, MMM d"));
        const Row theirs = AnswerText::row("- [ ] Ana: Book the room", made);
        QVERIFY(!theirs.checked);
        // Another person's name stays in front of the task, with a dash in place of the colon.
        QCOMPARE(theirs.text, "Ana — Book the room");
        QCOMPARE(theirs.due, "");
    }
    void inlineEscapesAndLinks()
    {
        AnswerTextModel model;
        // One line with four cases: closed bold, HTML that must come out escaped, a link for each
        // of two schemes, and a bold mark that is left open. The link with the javascript scheme
        // must leave no trace of its address, and the open mark stays as typed.
        model.setMarkdown("**bold** <b>x</b> [a](javascript:alert(1)) [b](https://e.com) **open");
        const QString rich = model.data(model.index(0), AnswerTextModel::RichRole).toString();
        QVERIFY(rich.contains("&lt;b&gt;x&lt;/b&gt;"));
        QVERIFY(!rich.contains("javascript:"));
        QVERIFY(rich.contains("href=\"https://e.com\""));
        QVERIFY(rich.contains("**open"));
    }

    // A runaway answer shows its first part and a line saying it was cut.
    void longAnswerIsCut()
    {
        QString markdown;
        // Stops at the first length above the limit, so the answer is just long enough to be cut,
        // whatever the limit is set to.
        for (int i = 0; markdown.size() <= LongReply::kShownChars; ++i)
            markdown += QStringLiteral("- point %1 of an answer that goes on\n").arg(i);
        AnswerTextModel model;
        model.setMarkdown(markdown);
        // What is shown is laid out in a frame, and reaches the view a piece
        // at a time.
        const QString shown = LongReply::frameHead(markdown);
        QCOMPARE(shown.count('\n'), LongReply::kFrameLines);
        // The first piece is there as soon as the text is set. The remaining rows arrive while
        // QTRY_COMPARE runs the event loop.
        QCOMPARE(model.rowCount(), int(AnswerTextModel::kRowsPerPiece));
        // One row more than the line breaks in the shown part, and the last row is the one that
        // says the answer was cut.
        QTRY_COMPARE(model.rowCount(), int(shown.count('\n')) + 1);
        const QString last = model.data(model.index(model.rowCount() - 1), AnswerTextModel::RichRole).toString();
        // The notice names the length of what is really shown, which ends at a line limit here,
        // and the full length of the answer.
        QVERIFY2(last.contains(QString("the first %1 of its %2 characters").arg(QLocale::c().toString(shown.size()),
                                                                              QLocale::c().toString(markdown.size()))),
                 qPrintable(last));
        // Setting a new text replaces the rows at once and leaves none of the long answer behind.
        model.setMarkdown("short");
        QCOMPARE(model.rowCount(), 1);
    }

    // ----- Small formatters ----------------------------------------------------
    void relativeDates_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("text");
        QTest::newRow("now") << qint64(20) << "now";
        QTest::newRow("one minute") << qint64(60) << "1 minute ago";
        // Parts of a unit are dropped: 3 hours and 5 seconds is still "3 hours ago".
        QTest::newRow("hours") << qint64(3 * 3600 + 5) << "3 hours ago";
        // The calendar day counts here, not the hours: 20 hours before 18:00 is 22:00 on the day
        // before, so the text is "yesterday" and not "20 hours ago".
        QTest::newRow("yesterday") << qint64(20 * 3600) << "yesterday";
        QTest::newRow("days") << qint64(3 * 86400) << "3 days ago";
        QTest::newRow("last week") << qint64(8 * 86400) << "last week";
        // 70 days before 14 March 2025 is 3 January, which is two whole months back.
        QTest::newRow("months") << qint64(70 * 86400) << "2 months ago";
        // A negative value lies ahead of now. The 30 extra seconds are dropped, as they are for
        // times in the past.
        QTest::newRow("future") << qint64(-2 * 3600 - 30) << "in 2 hours";
    }
    void relativeDates()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, text);
        // A fixed now makes the rows independent of the hour at which the test runs, which matters
        // most for "yesterday".
        const QDateTime now(QDate(2025, 3, 14), QTime(18, 0));
        QCOMPARE(AskViews::relativeDate(now.addSecs(-secondsAgo), now), text);
    }
    void initialsAndSourceIcons()
    {
        QCOMPARE(PagePieces::initials("Me"), "M");
        // The first two words count, not the first and the last: "ana de lima" gives AD. Extra
        // blanks between the words add nothing.
        QCOMPARE(PagePieces::initials("  ana  de lima"), "AD");
        // A name of blanks has no letter to take, so a question mark stands in.
        QCOMPARE(PagePieces::initials(" "), "?");
        QCOMPARE(AskViews::sourceIcon(SidebarItem::Kind::capture), "doc.text");
        QCOMPARE(AskViews::sourceIcon(SidebarItem::Kind::company), "building.2");
        QCOMPARE(AskViews::sourceIcon(SidebarItem::Kind::engines), "slash.circle");
    }

    // ----- Chat ----------------------------------------------------------------
    void newChatSelectsItsThreadAtOnce()
    {
        // The page model is made before anything is asked, so it has to learn of the new thread
        // from the service's changes.
        AskPageModel page;
        ChatModel chat;
        QVERIFY(chat.welcomeShown());
        QCOMPARE(chat.placeholder(), "Ask about your calls, people and promises, or type /");
        chat.setDraft("  What is open?\n");
        chat.submit();
        // Read with no event loop run in between: submitting must select the new thread at once,
        // before the agent has started.
        const QString id = selection();
        QVERIFY(!id.isEmpty());
        QCOMPARE(chat.draft(), "");
        QCOMPARE(page.selected(), id);
        QCOMPARE(page.threads().first().toMap()["id"].toString(), id);
        QVERIFY(page.threads().first().toMap()["pending"].toBool());

        // The page shows a fresh chat for the thread: busy, pending block only.
        ChatModel thread;
        // A second model takes over the thread, as when the page builds a new chat for the
        // selection. What it shows has to come from the service, since it shares nothing with the
        // first model.
        thread.setThreadID(id);
        ChatTurnsModel turns;
        turns.setThreadID(id);
        QVERIFY(thread.busy());
        QVERIFY(!thread.welcomeShown());
        QVERIFY(turns.isPending());
        QCOMPARE(turns.pendingQuestion(), "What is open?");
        QCOMPARE(turns.progressText(), "Reading your library…");
        // The pending question is not counted as a turn until it is answered.
        QCOMPARE(turns.turnCount(), 0);
        thread.setDraft("Another");
        QVERIFY(!thread.canSend());
        thread.submit();
        QCOMPARE(thread.draft(), "Another");  // refused while busy, the draft stays
        // The agent starts later than the pending mark appears, so this is waited for before the
        // reply is given.
        QTRY_COMPARE(agent->started(), 1);

        agent->reply("What is open?", reply("Two things.\nSOURCES: none"));
        QTRY_VERIFY(!turns.isPending());
        QCOMPARE(turns.turnCount(), 1);
        // The last turn offers a follow-up once nothing is pending.
        QVERIFY(turns.turns().first().toMap()["followUp"].toBool());
        QCOMPARE(thread.placeholder(), "Ask a follow-up, or type /");
        QVERIFY(!page.threads().first().toMap()["pending"].toBool());
    }
    void sayMoreContinuesTheOpenThread()
    {
        const QString id = answered("First", "One.");
        ChatModel chat;
        // With a thread ID set, sending adds to that thread. The count of one thread below shows
        // that no second one was made.
        chat.setThreadID(id);
        chat.send("Say more");
        QCOMPARE(selection(), id);
        QCOMPARE(AskService::shared().pending().value(id), "Say more");
        QCOMPARE(AskService::shared().threads().size(), 1);
        ChatTurnsModel turns;
        turns.setThreadID(id);
        QVERIFY(!turns.turns().first().toMap()["followUp"].toBool());  // nothing offered while pending
        agent->reply("Say more", reply("More."));
        QTRY_COMPARE(turns.turnCount(), 2);
    }
    void stopLeavesNoErrorAndFailureShowsItsText()
    {
        ChatModel chat;
        chat.send("Slow");
        ChatTurnsModel turns;
        turns.setThreadID(selection());
        // No reply is scripted for this question, so it is the stop that ends the pending state.
        // Being the user's own doing, it leaves no error text.
        turns.stop();
        QTRY_VERIFY(!turns.isPending());
        QCOMPARE(turns.error(), "");

        ChatModel again;
        again.send("Broken");
        // The same turns model is moved to the second thread, so the error it then shows has to be
        // that thread's.
        turns.setThreadID(selection());
        agent->reply("Broken", AgentResult::fail(AgentFailure::failed("The agent fell over")));
        QTRY_VERIFY(turns.error().contains("The agent fell over"));
    }
    void canSendAndSubmit_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<int>("arrows");
        QTest::addColumn<bool>("canSend");
        QTest::addColumn<QString>("asked");  // the question of the turn, empty when nothing is asked
        QTest::newRow("blank") << " \n\t" << 0 << false << "";
        // Blanks and line breaks around the question are trimmed, while the break inside it stays.
        QTest::newRow("question keeps inner breaks") << "\n a\nb \n" << 0 << true << "a\nb";
        // The slash counts only as the very first character of the draft as typed. With a blank
        // before it, the draft is an ordinary question, and the question is trimmed to "/sum".
        QTest::newRow("leading blank is no slash") << " /sum" << 0 << true << "/sum";
        // A bare slash matches each library engine and highlights the first. The pending text of
        // an engine run is the engine's name, not the draft.
        QTest::newRow("slash runs the first engine") << "/" << 0 << true << "Summary 0";
        QTest::newRow("arrows pick the engine") << "/" << 2 << true << "Summary 2";
        // Twelve steps down end at index 6, the seventh row, although there are nine library
        // engines. The highlight stops there and does not wrap around.
        QTest::newRow("down stops at the seventh") << "/" << 12 << true << "Summary 6";
        QTest::newRow("up stops at the first") << "/" << -3 << true << "Summary 0";
        // With no match there is nothing to run, so the draft is refused and stays in the field.
        QTest::newRow("no match") << "/zzz" << 1 << false << "";
    }
    void canSendAndSubmit()
    {
        QFETCH(QString, draft);
        QFETCH(int, arrows);
        QFETCH(bool, canSend);
        QFETCH(QString, asked);
        ChatModel chat;
        chat.setDraft(draft);
        for (int i = 0; i < qAbs(arrows); ++i)
            chat.arrow(arrows > 0 ? 1 : -1);
        QCOMPARE(chat.canSend(), canSend);
        chat.submit();
        if (asked.isEmpty()) {
            QVERIFY(AskService::shared().pending().isEmpty());
            QCOMPARE(chat.draft(), draft);
        } else {
            QCOMPARE(AskService::shared().pending().value(selection()), asked);
            // This is what tells an engine run from a typed question, as both leave a text in the
            // pending map.
            QCOMPARE(AskService::shared().pendingEngines().contains(selection()), draft.startsWith('/'));
        }
    }
    void typingResetsTheHighlightAndChipsAreLibraryEngines()
    {
        ChatModel chat;
        chat.setDraft("/");
        QVERIFY(chat.arrow(1));
        QCOMPARE(chat.engines()->highlighted(), 1);
        chat.setDraft("/s");
        // The engines still match "/s", yet the highlight goes back to the first row because the
        // draft has changed.
        QCOMPARE(chat.engines()->highlighted(), 0);
        chat.setDraft("hello");
        // Outside the slash menu the arrow is not taken, and false tells the caller so.
        QVERIFY(!chat.arrow(1));
        QCOMPARE(chat.sendHelp(), "Send (Return)");

        QStringList chips;
        for (const QVariant &c : chat.chips())
            chips << c.toMap()["id"].toString();
        // The chips are the first four library engines by order. The meeting engine that also
        // suggests itself for Ask is not among them.
        QCOMPARE(chips, (QStringList{"sum0", "sum1", "sum2", "sum3"}));
        QCOMPARE(chat.suggestions().size(), 2);  // no people in memory
    }

    // ----- Ask page ------------------------------------------------------------
    void deletingTheSelectedThreadClearsTheSelectionFirst()
    {
        const QString keep = answered("Keep", "Kept.");
        const QString gone = answered("Gone", "Bye.");
        AskPageModel page;
        QCOMPARE(page.threads().size(), 2);
        // A marker that differs from the empty selection, so the check below can tell "cleared"
        // from "the change was not seen".
        QString selectedWhenRemoved = "unset";
        connect(&AskService::shared(), &AskService::changed, this, [&] {
            // Records the selection at the first change in which the thread is gone. If the
            // selection were cleared after the removal, this would still hold the removed thread's
            // ID, and views could look up a thread that no longer exists.
            if (!AskService::shared().thread(gone) && selectedWhenRemoved == "unset")
                selectedWhenRemoved = selection();
        });
        page.select(gone);
        // The path is copied now, since the thread cannot be asked for it once it is removed.
        const QString file = AskService::shared().thread(gone)->url;
        QTRY_VERIFY(QFile::exists(file));  // saved on a worker
        page.remove(gone);
        QTRY_COMPARE(page.threads().size(), 1);
        QCOMPARE(selectedWhenRemoved, "");
        QVERIFY(!QFile::exists(file));

        page.select(keep);
        QStringList shown;
        // Takes the place of the file manager and records the paths. It is taken out right after
        // the call, ahead of the check, because a failed check leaves the function.
        FileReveal::setHandlerForTests([&](const QString &, const QStringList &paths) { shown = paths; });
        page.showInFolder(keep);
        FileReveal::setHandlerForTests({});
        QCOMPARE(shown, QStringList{AskService::shared().thread(keep)->url});
    }

    // A file that cannot be read stays in the list to be found and deleted;
    // one whose front matter never ends shows no date.
    void unreadableAndUndatedFilesStayListed()
    {
        const QString asks = AskService::shared().asksFolder();
        const QString bad = asks + "/2025-03-04-0915-broken.md";
        const QString open = asks + "/2025-03-04-0916-open.md";
        // The bytes ff and fe are not valid UTF-8, and that is what makes the file unreadable,
        // although its front matter is well formed.
        QVERIFY(TestSupport::writeFile(bad, "---\ntitle: Broken\n---\n\xff\xfe\n"));
        // The front matter has no closing line, so its title and date are not taken, and the
        // thread is listed as "Untitled" with no date.
        QVERIFY(TestSupport::writeFile(open, "---\ntitle: Never closed\ncreated: 2025-03-04T09:16:00Z\n"));
        // Runs on an early return too, so a failed check leaves neither the two files nor the
        // handler to the tests that follow.
        auto cleanup = qScopeGuard([&] {
            QFile::remove(bad);
            QFile::remove(open);
            FileReveal::setHandlerForTests({});
        });
        AskPageModel page;
        AskService::shared().reload();
        // Reads the page's list anew at each call and gives an empty map for a title that is not
        // there, which is how the last wait sees that the row has gone.
        const auto row = [&page](const QString &title) {
            for (const QVariant &r : page.threads())
                if (r.toMap()["title"] == title)
                    return r.toMap();
            return QVariantMap();
        };
        QCOMPARE(row("Untitled")["date"].toString(), QString());
        QVERIFY(!row("Untitled")["unreadable"].toBool());
        // Nothing can be taken from inside the file, so the row goes by its file name, and
        // "Unreadable" stands where the date would be.
        const QVariantMap broken = row("2025-03-04-0915-broken.md");
        QCOMPARE(broken["date"].toString(), "Unreadable");
        QVERIFY(broken["unreadable"].toBool());
        // The unreadable file comes last in the list, after the threads that could be read.
        QCOMPARE(page.threads().last().toMap(), broken);

        const QString id = broken["id"].toString();
        // Selecting it leaves the selection empty, as there is no conversation to open. Its ID
        // still works for showing the file and for deleting it.
        page.select(id);
        QCOMPARE(selection(), "");
        QStringList shown;
        FileReveal::setHandlerForTests([&](const QString &, const QStringList &paths) { shown = paths; });
        page.showInFolder(id);
        QCOMPARE(shown, QStringList{bad});
        page.remove(id);
        QTRY_VERIFY(row("2025-03-04-0915-broken.md").isEmpty());
        QVERIFY(!QFile::exists(bad));
    }

    // ----- Turns: copy, flash, "Do it" -----------------------------------------
    void copyAndFlash()
    {
        const QString id = answered("Q", "**Answer** text");
        ChatTurnsModel turns;
        turns.setThreadID(id);
        turns.copy(0);
        // The clipboard gets the answer's Markdown as it was written, marks included, not the
        // formatted text.
        QCOMPARE(QGuiApplication::clipboard()->text(), "**Answer** text");
        QVERIFY(turns.turns().first().toMap()["copied"].toBool());
        turns.show(0, "Done");
        QCOMPARE(turns.turns().first().toMap()["flash"].toString(), "Done");
        // With the next step this brackets the life of a flash: still there after 3.9 s and gone
        // by 4.1 s.
        scheduler.advance(3.9);
        QCOMPARE(turns.turns().first().toMap()["flash"].toString(), "Done");
        scheduler.advance(0.2);
        QCOMPARE(turns.turns().first().toMap()["flash"].toString(), "");
    }
    void menuRows_data()
    {
        QTest::addColumn<QList<Connector>>("connectors");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("others");
        const Connector linear = connector("linear", "Linear", Connector::Status::connected, true);
        const Connector notion = connector("notion", "Notion", Connector::Status::connected, false);
        const Connector slack = connector("slack", "Slack", Connector::Status::needsLogin, true);
        const Connector broken = connector("jira", "Jira", Connector::Status::failed, true);
        // An event and its time in the form that adds a calendar row to the menu; "Hi" in the
        // other cases holds neither.
        const QString event = "**Event:** Review\n**When:** 2025-03-10 14:00\n";
        QTest::newRow("none") << QList<Connector>{} << "Hi" << QStringList{"Add to Reminders", "Draft in your mail app"}
                              << QStringList{};
        QTest::newRow("event") << QList<Connector>{} << event
                               << QStringList{"Add to Reminders", "Draft in your mail app", "Add to Calendar"} << QStringList{};
        // The empty title is the separator between the built-in actions and the connectors. A
        // connector that needs a login is listed with a hint, and one that failed is left out.
        QTest::newRow("featured, login, failed")
            << QList<Connector>{linear, slack, broken} << "Hi"
            << QStringList{"Add to Reminders", "Draft in your mail app", "", "Linear", "Slack (log in first)"} << QStringList{};
        // A connected app that is not featured goes to the second list. The separator stays
        // although no featured app follows it.
        QTest::newRow("others only") << QList<Connector>{notion} << "Hi"
                                     << QStringList{"Add to Reminders", "Draft in your mail app", ""} << QStringList{"Notion"};
    }
    void menuRows()
    {
        QFETCH(QList<Connector>, connectors);
        QFETCH(QString, answer);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, others);
        ChatTurnsModel turns;
        turns.setThreadID(answered("Q", answer));
        Connectors::shared().assign(connectors);  // after asking, which probes the work apps
        TurnActionsModel actions;
        actions.setTurns(&turns);
        actions.setIndex(0);
        QStringList titles, otherTitles;
        for (const QVariant &r : actions.rows())
            titles << r.toMap()["title"].toString();
        for (const QVariant &r : actions.others())
            otherTitles << r.toMap()["title"].toString();
        QCOMPARE(titles, rows);
        QCOMPARE(otherTitles, others);
    }
    void performMessages()
    {
        const Connector slack = connector("slack", "Slack", Connector::Status::needsLogin, true);
        const Connector linear = connector("linear", "Linear", Connector::Status::connected, true);
        // Stands in for the desktop and records what is opened, so no real mail app is started.
        // Its "opens" flag sets whether opening succeeds.
        auto desktop = ActionFakes::RecordingDesktop::install();
        ChatTurnsModel turns;
        // The answer has neither a to-do nor a time, so reminders and calendar have nothing to
        // open and each says why in a flash.
        turns.setThreadID(answered("Plan", "Nothing to do here."));
        Connectors::shared().assign({slack, linear});  // after asking, which probes the work apps
        TurnActionsModel actions;
        actions.setTurns(&turns);
        actions.setIndex(0);
        // Reads the turn anew each time, because the turns are handed out as copies and an old one
        // would keep the old message.
        const auto flash = [&] { return turns.turns().first().toMap()["flash"].toString(); };

        actions.perform("reminders");
        QCOMPARE(flash(), "No to-dos in this answer");
        actions.perform("calendar");
        QCOMPARE(flash(), "No time found in this answer");
        // Without a login the action stops at a message, and no sheet is opened.
        actions.perform("connector-slack");
        QCOMPARE(flash(), "Log in to Slack in Claude Code first");
        QCOMPARE(actions.sheetKind(), "");
        actions.perform("mail");
        QCOMPARE(flash(), "Draft opened in your mail app");
        QCOMPARE(desktop->opened.size(), 1);
        desktop->opens = false;  // no mail handler on this desktop
        actions.perform("mail");
        QCOMPARE(flash(), "No mail app could open the draft");

        // A connected app opens a sheet with the answer as its content, and the sheet's kind is
        // the action's own ID. Closing it empties the kind.
        actions.perform("connector-linear");
        QCOMPARE(actions.sheetKind(), "connector-linear");
        QVERIFY(actions.sheet());
        QCOMPARE(actions.sheet()->property("content").toString(), "Nothing to do here.");
        actions.closeSheet();
        QCOMPARE(actions.sheetKind(), "");
    }
    void remindersSheetCarriesTheQuestion()
    {
        ChatTurnsModel turns;
        // Two open to-dos, so the reminders action now opens a sheet where the answer without
        // to-dos got a message.
        turns.setThreadID(answered("Todo", "- [ ] Me: Send the deck\n- [ ] Ana: Book the room"));
        TurnActionsModel actions;
        actions.setTurns(&turns);
        actions.setIndex(0);
        actions.perform("reminders");
        QCOMPARE(actions.sheetKind(), "reminders");
        auto *sheet = qobject_cast<RemindersSheetModel *>(actions.sheet());
        QVERIFY(sheet);
        // Cancels from the sheet's side. The actions model has to notice and drop the sheet, or
        // its kind would stay set.
        sheet->cancel();
        QCOMPARE(actions.sheetKind(), "");
        QCOMPARE(turns.turns().first().toMap()["flash"].toString(), "");  // closed without a result
    }


    // ----- Ask dock --------------------------------------------------------------
    void dockPlaceholders_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<bool>("hover");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<bool>("row");
        QTest::addColumn<QString>("trailing");
        auto &library = ContextLibrary::shared();
        // Creates a real capture and returns its scope token, since the dock finds the wording
        // from the capture's kind. Qt Test runs the data functions after initTestCase, so the
        // library is ready by then.
        const auto capture = [&](CaptureKind kind) {
            return "capture:" + library.createCapture(kind, "Item", {}, QDateTime::currentDateTime()).id();
        };
        // For the library scope the row of chips waits for the pointer; until then a single chip
        // stands in the bar. The next row has the same scope with the pointer over the dock.
        QTest::newRow("library, away") << "library" << false << "Ask anything" << false << "chip";
        QTest::newRow("library, hovered") << "library" << true << "Ask anything, or type /" << true << "";
        // The name comes from the token itself, as there is no such person in the library.
        QTest::newRow("person") << "person:nobody" << false << "Ask about nobody, or type /" << false << "";
        QTest::newRow("meeting") << capture(CaptureKind::meeting) << false << "Ask about this meeting, or type /" << true
                                 << "";
        // A capture that cannot be found is treated as a meeting, so the dock still has a usable
        // text.
        QTest::newRow("unknown capture") << "capture:gone" << false << "Ask about this meeting, or type /" << true << "";
        QTest::newRow("brief") << capture(CaptureKind::prep) << false << "Ask about this brief, or type /" << true << "";
        QTest::newRow("log") << capture(CaptureKind::session) << false << "Ask about this Claude Code log, or type /"
                             << true << "";
        QTest::newRow("clipping") << capture(CaptureKind::clipboard) << false << "Ask about this clipping, or type /"
                                  << true << "";
    }
    void dockPlaceholders()
    {
        QFETCH(QString, scope);
        QFETCH(bool, hover);
        QFETCH(QString, placeholder);
        QFETCH(bool, row);
        QFETCH(QString, trailing);
        AskDockModel dock;
        dock.setScopeToken(scope);
        dock.setHover(hover);
        QCOMPARE(dock.placeholder(), placeholder);
        QCOMPARE(dock.showsRow(), row);
        QCOMPARE(dock.trailing(), trailing);
    }
    void dockRowFollowsTheDraft()
    {
        AskDockModel dock;
        QVERIFY(!dock.showsRow());
        dock.setDraft(" ");
        QVERIFY(dock.showsRow());
        QCOMPARE(dock.trailing(), "");  // blanks only: no send button
        // The send button appears for a draft with text but is disabled here, as no engine
        // matches. Showing it and enabling it are two separate decisions.
        dock.setDraft("/zzz");
        QCOMPARE(dock.trailing(), "send");
        QVERIFY(!dock.sendEnabled());
        QCOMPARE(dock.sendHelp(), "Run the engine (Return)");
    }
    void dockContinuesOnlyWhileOpen()
    {
        AskDockModel dock;
        dock.setScopeToken("person:ana");
        dock.send("First");
        // Kept to compare with: the dock goes on in this thread for as long as its panel is open.
        const QString first = dock.threadID();
        QVERIFY(dock.isOpen());
        QCOMPARE(dock.trailing(), "spinner");
        QCOMPARE(dock.panelTitle(), "First");  // no thread saved yet: the pending question
        agent->reply("First", reply("One."));
        // Waits for the answer, so that "Say more" follows a finished turn.
        QTRY_VERIFY(!dock.busy());
        dock.send("Say more");
        QCOMPARE(dock.threadID(), first);
        agent->reply("Say more", reply("More."));
        QTRY_VERIFY(!dock.busy());

        // An engine run continues an open thread of the dock's scope…
        dock.run("sum1");
        QCOMPARE(dock.threadID(), first);
        agent->reply("Summary 1", reply("Sum."));
        QTRY_VERIFY(!dock.busy());
        // …but a closed panel starts a new thread, and the old one is an earlier chat.
        dock.close();
        dock.run("sum2");
        QVERIFY(dock.threadID() != first);
        QVERIFY(dock.isOpen());
        agent->reply("Summary 2", reply("Sum."));
        QTRY_VERIFY(!dock.busy());
        const auto earlier = [&] {
            QStringList ids;
            for (const QVariant &c : dock.earlierChats())
                ids << c.toMap()["id"].toString();
            return ids;
        };
        QTRY_VERIFY(earlier().contains(first));

        // The panel's "Open in" button selects the thread on the Ask page.
        std::optional<SidebarItem> opened;
        // The callback belongs to the shared views and captures a local, so it is taken out right
        // after the call and before the checks, which may return early.
        AskViews::shared().openSource = [&](const SidebarItem &item) { opened = item; };
        dock.openInAsk();
        AskViews::shared().openSource = nullptr;
        QCOMPARE(selection(), dock.threadID());
        QCOMPARE(opened, SidebarItem::page(SidebarItem::Kind::ask));
    }
    void earlierChatsAreTheNewestTwelveOfTheScope()
    {
        auto &service = AskService::shared();
        // Of 15 chats, number 0 belongs to another person and number 1 to no scope, which leaves 2
        // to 14, thirteen in all. The limit of twelve then drops the oldest, so the list runs from
        // Chat 14 down to Chat 3.
        for (int i = 0; i < 15; ++i) {
            AskThread t = service.newThread(QString("Chat %1").arg(i));
            // One minute apart, so that the order by creation time is certain.
            t.created = QDateTime(QDate(2025, 3, 1), QTime(8, i));
            t.scope = i == 0 ? AskScope::person("bo") : i == 1 ? std::nullopt : std::optional(AskScope::person("ana"));
            service.save(t, {});
        }
        AskDockModel dock;
        dock.setScopeToken("person:ana");
        QTRY_COMPARE(dock.earlierChats().size(), 12);
        QStringList titles;
        for (const QVariant &c : dock.earlierChats())
            titles << c.toMap()["title"].toString();
        QCOMPARE(titles.first(), "Chat 14");
        QCOMPARE(titles.last(), "Chat 3");
        QVERIFY(!titles.contains("Chat 0"));
    }
    void handOffEngineOnACaptureShowsTheHandoffs()
    {
        const QString capture =
            ContextLibrary::shared().createCapture(CaptureKind::meeting, "Sync", {}, QDateTime::currentDateTime()).id();
        QString ran, on;
        // Records the engine and the capture and runs nothing. It is cleared before the checks
        // below, because it captures locals and a failed check returns at once.
        AskViews::shared().handOff = [&](const Engine &e, const QString &id) { ran = e.id, on = id; };
        // Starts on another tab, so that the later check for the hand-offs tab proves a change.
        LibraryState::shared().setTab(LibraryTab::transcript);
        AskDockModel dock;
        dock.setScopeToken("capture:" + capture);
        QSignalSpy blur(&dock, &AskDockModel::blurField);
        // The draft picks the Recap engine. Its run goes to the callback and not to the chat,
        // which is why the panel stays closed and no question is pending, while the draft is
        // cleared and the field gives up the focus.
        dock.setDraft("/recap");
        dock.submit();
        AskViews::shared().handOff = nullptr;
        QCOMPARE(ran, "recap");
        QCOMPARE(on, capture);
        QCOMPARE(LibraryState::shared().tab(), LibraryTab::handoffs);
        QCOMPARE(blur.size(), 1);
        QVERIFY(!dock.isOpen());
        QCOMPARE(dock.draft(), "");
        QVERIFY(AskService::shared().pending().isEmpty());
    }
    void dockOffscreen()
    {
        // Made before the view is loaded, so that warnings from the loading are recorded as well.
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::loadSnippet("Dock", "AskDock { width: 760; height: 640; scope: \"library\" }",
                                          QSize(760, 640));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QQuickItem *root = view.root();
        // The lone chip stands in the bar until the pointer is over the dock.
        const bool hovered = root->property("model").value<QObject *>()->property("hover").toBool();
        QCOMPARE(QmlSmoke::findItem(root, "loneChip")->isVisible(), !hovered);
        QCOMPARE(QmlSmoke::findItem(root, "chipsRow")->isVisible(), hovered);
        QmlSmoke::grab(*view.window, "ask-dock-closed");
        auto *field = QmlSmoke::findItem(root, "dockField");
        field->forceActiveFocus();
        typeText(view.window.get(), "Where are we");
        QTest::keyClick(view.window.get(), Qt::Key_Return);
        // The panel and its spinner are seen before the reply is given, as the busy state would
        // otherwise be over too soon to check.
        QTRY_VERIFY(QmlSmoke::shown(root, "dockPanel"));
        QTRY_VERIFY(QmlSmoke::shown(root, "dockSpinner"));
        QmlSmoke::grab(*view.window, "ask-dock-busy");
        agent->reply("Where are we", reply("Nearly there."));
        QTRY_VERIFY(QmlSmoke::hidden(root, "dockSpinner"));
        QmlSmoke::grab(*view.window, "ask-dock-open");

        // Escape: the slash draft goes, then the panel, then the focus.
        field->forceActiveFocus();
        QTest::keyClick(view.window.get(), Qt::Key_Slash);
        QTRY_VERIFY(QmlSmoke::shown(root, "dockSlashMenu"));
        QmlSmoke::grab(*view.window, "ask-dock-slash");
        // The first of three Escapes clears the slash draft and must leave the panel open. The
        // second closes the panel with the focus still in the field, and the third gives up the
        // focus.
        QTest::keyClick(view.window.get(), Qt::Key_Escape);
        QCOMPARE(field->property("text").toString(), "");
        QVERIFY(QmlSmoke::findItem(root, "dockPanel")->isVisible());
        QTest::keyClick(view.window.get(), Qt::Key_Escape);
        QTRY_VERIFY(QmlSmoke::hidden(root, "dockPanel"));
        QVERIFY(field->hasActiveFocus());
        QTest::keyClick(view.window.get(), Qt::Key_Escape);
        QVERIFY(!field->hasActiveFocus());
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    // A long conversation (the big library's, of a megabyte) opens at its
    // end, which it follows while the user leaves it there; dragged by its
    // scroll bar to its start, a frame between the moves, it stays there as
    // its turns come in, and dragged back to its end it is there again. No
    // turn the list makes on the way fails (a turn dropped while it is made
    // prints "Cannot create delegate", below warning level).
    void aLongConversationIsDraggedFromItsEndToItsStart()
    {
        const QString id = "long-planning";
        // Declared before the view, so it is destroyed after it: the thread's file stays in place
        // for as long as the view is shown.
        const auto cleanup = bigThread(id);
        QVERIFY(QFile::exists(AskService::shared().asksFolder() + "/" + id + ".md"));
        QmlSmoke::WarningRecorder warnings;

        // The page builds the chat of the selected thread a piece per frame.
        LibraryState::shared().setAskThread(id);
        auto view = QmlSmoke::load(QUrl("qrc:/qml/AskPage.qml"), QSize(1100, 700));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QQuickWindow *window = view.window.get();
        // Asked for anew each time, because the page replaces its chat item when the selected
        // thread changes.
        const auto chat = [&] { return view.root()->property("chat").value<QQuickItem *>(); };
        QTRY_VERIFY(chat() && chat()->property("threadID").toString() == id);
        QQuickItem *list = QmlSmoke::findItem(chat(), "conversation");
        QVERIFY(list);
        QTRY_COMPARE(list->property("count").toInt(), 61);
        QTRY_VERIFY(list->property("atYEnd").toBool());
        QQuickItem *bar = QmlSmoke::findItem(list, "pageScrollBar");
        QVERIFY(bar);
        // Drags towards the start; the second call, with false, drags back to the end. Each result
        // is waited for, since the list may still be settling when the drag ends.
        QmlSmoke::dragScrollBar(window, bar, true, 30);
        QTRY_VERIFY(list->property("atYBeginning").toBool());
        QmlSmoke::dragScrollBar(window, bar, false, 30);
        QTRY_VERIFY(list->property("atYEnd").toBool());
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    // The click audit over the conversation held in its stand-in rows (each
    // a screen tall, until the list stands at its end): every control of the
    // chat takes its own press, and no layer or overlay lets one through.
    void standInRowsPassTheClickAudit()
    {
        const QString id = answered("What is left?", "One thing.");
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::loadSnippet(
            "StandIns", QString("ChatView { width: 900; height: 700; threadID: \"%1\" }").arg(id), QSize(900, 700));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QQuickItem *list = QmlSmoke::findItem(view.root(), "conversation");
        QVERIFY(list);
        QTRY_VERIFY(QmlSmoke::findItem(list, "turn"));
        list->setProperty("placed", false);
        QTRY_VERIFY(!QmlSmoke::findItem(list, "turn"));
        // Guards against an empty audit: with no controls listed there would be no faults to find
        // either.
        QVERIFY2(ItemFinder::survey().controls.size() > 2, "the composer's controls were not listed");
        const QStringList faults = clickFaults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    // A long conversation opens at its end without making the turns at its
    // start on the way there: every turn made is one of the last. So in
    // each view that shows one: the Ask page's chat (made anew for each
    // conversation), and the dock's turns as the dock shows them, also when
    // the dock goes to it from another conversation.
    void aLongConversationMakesNoTurnOfItsStartAsItOpens_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<bool>("goesToIt");
        const QString dock = "ChatTurns { objectName: \"conversation\"; width: 676; height: 410; threadID: \"%1\"; "
                             "compact: true; sideMargin: 22; standInHeight: 410; followUp: t => {} }";
        QTest::newRow("the Ask page") << "ChatView { width: 900; height: 700; threadID: \"%1\" }" << false;
        QTest::newRow("the dock") << dock << false;
        QTest::newRow("the dock, from another conversation") << dock << true;
    }
    void aLongConversationMakesNoTurnOfItsStartAsItOpens()
    {
        QFETCH(QString, view);
        QFETCH(bool, goesToIt);
        const QString id = "long-planning";
        const auto cleanup = bigThread(id);
        // The conversation shown first: a short one with a single turn when the test goes from one
        // to the other, or else the long one itself.
        const QString before = goesToIt ? answered("Where are we?", "Nearly there.") : id;
        QmlSmoke::WarningRecorder warnings;
        // The chat is made when asked, as a page makes it; its list takes
        // its turns a turn later, so the rows it makes are watched from the start.
        auto loaded = QmlSmoke::loadSnippet(
            "LongChat",
            QString("Item { width: 900; height: 700; property bool shown: false\n"
                    "  Loader { active: parent.shown\n"
                    "    sourceComponent: %1 } }").arg(view.arg(before)),
            QSize(900, 700));
        QVERIFY2(loaded.errors.isEmpty(), qPrintable(loaded.errors.join('\n')));
        // The loader creates the chat now. Its list is still empty at this point when it opens on
        // the long thread, so the watching below starts before the first row is made.
        loaded.root()->setProperty("shown", true);
        QQuickItem *list = QmlSmoke::findItem(loaded.root(), "conversation");
        QVERIFY(list);
        if (goesToIt) {
            // The short conversation has to be fully shown first, so that its one turn is what the
            // change of thread then removes.
            QTRY_COMPARE(list->property("count").toInt(), 1);
            QTRY_VERIFY(QmlSmoke::findItem(list, "turn"));
        } else {
            QCOMPARE(list->property("count").toInt(), 0);
        }
        QQuickItem *content = list->property("contentItem").value<QQuickItem *>();
        // Holds the index of each turn that was seen as a real item, also of those that are gone
        // again by the end.
        QSet<int> made;
        const auto note = [&] {
            // Looks through the list's rows for real turns and notes their indexes. The short
            // conversation's turn is skipped by its question, because its index 0 would look like
            // a turn from the start of the long one.
            for (QQuickItem *row : content->childItems())
                if (QQuickItem *turn = QmlSmoke::findItem(row, "turn"); turn && turn->property("turn").toMap()["question"] != "Where are we?")
                    made.insert(turn->property("index").toInt());
        };
        const QMetaObject::Connection watching = connect(content, &QQuickItem::childrenChanged, this, note);
        // Declared after the set and the lambda, so it runs before they are destroyed and no late
        // signal reaches them.
        const auto stopWatching = qScopeGuard([&] { disconnect(watching); });
        // Going to it, the turns of the one shown go and the new ones come
        // in one step each, not a turn at a time.
        auto *turns = list->property("turnsModel").value<ChatTurnsModel *>()->turnList();
        // Going from one turn to 61 must give one removal and one insertion, 2 signals in all, and
        // not a signal per turn.
        QSignalSpy inserted(turns, &QAbstractItemModel::rowsInserted), removed(turns, &QAbstractItemModel::rowsRemoved);
        if (goesToIt)
            list->setProperty("threadID", id);
        QTRY_COMPARE(list->property("count").toInt(), 61);
        if (goesToIt)
            QCOMPARE(inserted.size() + removed.size(), 2);
        QTRY_VERIFY(list->property("atYEnd").toBool());
        // The turns on screen are made in the list's turns, inside their rows.
        QTRY_VERIFY((note(), made.contains(60)));
        // The indexes run from 0 to 60, so just the last six turns, 55 to 60, may have been made.
        // The set is not empty here, as the wait above has put 60 into it.
        QVERIFY2(*std::min_element(made.cbegin(), made.cend()) >= 55,
                 qPrintable(QString("turn %1 was made").arg(*std::min_element(made.cbegin(), made.cend()))));
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    // The dock's conversation builds only the turns on screen: a long
    // thread opens at its end with a few turns made, not all of them.
    void theDockBuildsOnlyTheTurnsOnScreen()
    {
        const QString id = "long-planning";
        const auto cleanup = bigThread(id);
        QVERIFY(QFile::exists(AskService::shared().asksFolder() + "/" + id + ".md"));
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::loadSnippet(
            "DockTurns",
            QString("ChatTurns { width: 676; height: 410; threadID: \"%1\"; compact: true; followUp: t => {} }").arg(id));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QTRY_COMPARE(view.root()->property("turnsModel").value<ChatTurnsModel *>()->turnList()->rowCount(), 61);
        // Waits for the first turn to be built, because a count of zero would also pass the upper
        // limit below.
        QTRY_VERIFY(QmlSmoke::countItems(view.root(), "turn") > 0);
        const int built = QmlSmoke::countItems(view.root(), "turn");
        QVERIFY2(built < 20, qPrintable(QString("%1 of 61 turns built").arg(built)));
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    // ----- Views offscreen -----------------------------------------------------
    void pageOffscreen()
    {
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/AskPage.qml"), QSize(1000, 700));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QQuickItem *root = view.root();
        QVERIFY(QmlSmoke::findItem(root, "welcome")->isVisible());
        QVERIFY(QmlSmoke::findItem(root, "chipRow")->isVisible());

        // Type a question and press Return: the thread tops the list, pending.
        auto *field = QmlSmoke::findItem(root, "composerField");
        QVERIFY(field);
        field->forceActiveFocus();
        typeText(view.window.get(), "Line one");
        // Shift+Return puts a line break into the question, while a plain Return sends it.
        QTest::keyClick(view.window.get(), Qt::Key_Return, Qt::ShiftModifier);
        typeText(view.window.get(), "two");
        QCOMPARE(field->property("text").toString(), "Line one\ntwo");
        QTest::keyClick(view.window.get(), Qt::Key_Return);
        const QString id = selection();
        QVERIFY(!id.isEmpty());
        QCOMPARE(AskService::shared().pending().value(id), "Line one\ntwo");
        QTRY_VERIFY(QmlSmoke::findItem(root, "thread-" + id));
        // Read from the page each time: the chat for the new thread is another item than the one
        // the question was typed into.
        const auto chat = [&] { return root->property("chat").value<QQuickItem *>(); };
        QTRY_VERIFY(chat() && chat()->property("threadID").toString() == id);
        QTRY_VERIFY(QmlSmoke::shown(chat(), "pendingBlock"));
        QmlSmoke::grab(*view.window, "ask-page-pending");

        // The reply is scripted under the question's first line alone.
        agent->reply("Line one", AgentResult::fail(AgentFailure::failed("No luck")));
        QTRY_VERIFY(QmlSmoke::shown(chat(), "errorRow"));
        QmlSmoke::grab(*view.window, "ask-page-failed");

        // The slash menu with the arrows.
        field = QmlSmoke::findItem(chat(), "composerField");
        field->forceActiveFocus();
        QTest::keyClick(view.window.get(), Qt::Key_Slash);
        QTRY_VERIFY(QmlSmoke::shown(chat(), "slashMenu"));
        QTest::keyClick(view.window.get(), Qt::Key_Down);
        QTest::keyClick(view.window.get(), Qt::Key_Down);
        QTest::keyClick(view.window.get(), Qt::Key_Up);
        // Two steps down and one up from the first row leave the second highlighted, index 1, so
        // Return runs "Summary 1".
        QCOMPARE(QmlSmoke::findItem(chat(), "slashMenu")->property("highlighted").toInt(), 1);
        QmlSmoke::grab(*view.window, "ask-page-slash");
        QTest::keyClick(view.window.get(), Qt::Key_Return);
        // The engine runs in the same thread, so a failed question does not keep it from being
        // continued.
        QTRY_COMPARE(AskService::shared().pending().value(id), "Summary 1");
        agent->reply("Summary 1", reply("# Done\n- one\n1. two\nSOURCES: none"));
        QTRY_VERIFY(AskService::shared().pending().isEmpty());
        QTRY_VERIFY(QmlSmoke::shown(chat(), "footer"));
        QmlSmoke::grab(*view.window, "ask-page-answer");

        // Ctrl+N goes back to a new chat.
        QTest::keyClick(view.window.get(), Qt::Key_N, Qt::ControlModifier);
        // A new chat has no selection, and the page follows with a chat that has no thread ID and
        // shows the welcome again.
        QTRY_COMPARE(selection(), QString());
        QTRY_VERIFY(chat() && chat()->property("threadID").toString().isEmpty());
        QTRY_VERIFY(QmlSmoke::shown(chat(), "welcome"));
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }
    // A turn's view, with whatever it has open, outlives a follow-up being
    // asked and answered under it; switching threads replaces it.
    void turnViewsLiveWhileTheThreadGrows()
    {
        const QString id = answered("First", "One.");
        const QString other = answered("Other", "Two.");
        auto view = QmlSmoke::loadSnippet("Turns", QString("ChatTurns { width: 420; height: 600; threadID: \"%1\" }").arg(id));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QTRY_VERIFY(QmlSmoke::findItem(view.root(), "turn"));
        // A QPointer becomes null when its item is deleted, so a pointer that is still set later
        // proves that this very view was kept and not built again.
        QPointer<QQuickItem> first = QmlSmoke::findItem(view.root(), "turn");
        QCOMPARE(first->property("turn").toMap()["followUp"].toBool(), true);

        // The follow-up is sent from a separate model, so the view has to learn of it through the
        // service.
        ChatModel chat;
        chat.setThreadID(id);
        chat.send("Say more");
        // The null check comes first because the item could go while this waits; the check that
        // follows then reports that as the failure.
        QTRY_VERIFY(!first || !first->property("turn").toMap()["followUp"].toBool());
        QVERIFY(first);
        agent->reply("Say more", reply("More."));
        QTRY_COMPARE(view.root()->property("turnsModel").value<ChatTurnsModel *>()->turnList()->rowCount(), 2);
        QVERIFY(first);
        QCOMPARE(first->property("turn").toMap()["question"].toString(), QString("First"));

        view.root()->setProperty("threadID", other);
        // Another thread's turn must not reuse this view, so here the item has to be destroyed.
        QTRY_VERIFY(!first);
    }

    // A turn's view goes with the turn, not with its place: the thread's
    // file edited elsewhere so that a turn before it is gone leaves it as it
    // was (the others, moved up, too).
    void turnViewsOutliveATurnBeforeThemGoing()
    {
        const QString id = answered("First", "One.");
        ChatModel chat;
        chat.setThreadID(id);
        // Builds a thread of three turns, waiting for each answer so that the next question is
        // asked of an idle thread.
        for (const QString question : {"Second", "Third"}) {
            chat.send(question);
            agent->reply(question, reply("Answer to " + question + "."));
            QTRY_VERIFY(AskService::shared().pending().isEmpty());
        }
        auto view = QmlSmoke::loadSnippet("Turns", QString("ChatTurns { width: 420; height: 900; threadID: \"%1\" }").arg(id));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        // Searches the tree of visual children level by level for the turn with this question, and
        // gives null when it is not built.
        const auto turnOf = [&](const QString &question) -> QQuickItem * {
            QList<QQuickItem *> items{view.root()};
            while (!items.isEmpty()) {
                QQuickItem *item = items.takeFirst();
                if (item->objectName() == "turn" && item->property("turn").toMap()["question"] == question)
                    return item;
                items << item->childItems();
            }
            return nullptr;
        };
        QTRY_VERIFY(turnOf("Second") && turnOf("Third"));
        const QPointer<QQuickItem> second = turnOf("Second"), third = turnOf("Third");

        const QString file = AskService::shared().thread(id)->url;
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(in.readAll());
        in.close();
        // Each turn begins with "### Me", so cutting from the first such heading up to the second
        // removes the first question with its answer and leaves the front matter and the other
        // turns alone.
        const qsizetype first = text.indexOf("### Me");
        text.remove(first, text.indexOf("### Me", first + 1) - first);
        QVERIFY(TestSupport::writeFile(file, text.toUtf8()));
        // The file was changed behind the service's back, so it is told to read it again.
        AskService::shared().reload();

        auto *model = view.root()->property("turnsModel").value<ChatTurnsModel *>();
        QTRY_COMPARE(model->turnList()->rowCount(), 2);
        QTRY_VERIFY(!turnOf("First"));
        // Compares the items themselves and not their texts: a view that was built anew would show
        // the same words but be another object.
        QCOMPARE(turnOf("Second"), second.data());
        QCOMPARE(turnOf("Third"), third.data());
        // The view stayed while its place changed: the second turn had index 1 and now comes
        // first.
        QCOMPARE(second->property("index").toInt(), 0);
    }

    void compactTurnsOffscreen()
    {
        // The answer mixes emphasis with an open to-do, so the compact form is drawn with more
        // than a plain paragraph.
        const QString id = answered("Compact", "Some *answer*\n- [ ] Me: Call Ana");
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::loadSnippet(
            "CompactTurns",
            QString("ChatTurns { width: 420; height: 600; threadID: \"%1\"; compact: true; followUp: t => {} }").arg(id));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        // Wait for the footer before looking for the "say more" button, since the turns are built
        // after the snippet has loaded.
        QTRY_VERIFY(QmlSmoke::shown(view.root(), "compactFooter"));
        QVERIFY(QmlSmoke::findItem(view.root(), "sayMore")->isVisible());
        QmlSmoke::grab(*view.window, "ask-turns-compact");
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }
};

// Creates a GUI application, which the windows, the key clicks and the clipboard need; the guiless
// main would not do here.
QTEST_MAIN(AskViewsTest)
#include "test_ask_views.moc"
