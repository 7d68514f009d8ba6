// The run views as models: status words, symbols and tints, durations, retry
// titles, the status line's button, the detail sheet's texts and actions, and
// the open run of the Library window.
#include "agents/action_runner.h"
#include "agents/connectors.h"
#include "ui/actions/app_launcher.h"
#include "ui/actions/run_looks.h"
#include "ui/actions/run_views.h"
#include "ui/core/library_state.h"
#include "action_fakes.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QtTest>

using namespace ActionFakes;

// Puts hand-made runs into the shared ActionRunner, points a model at one of them by its id, and
// compares the texts, buttons and links it then gives. The models hold the id and read the run
// from the runner, so a test can change or remove a run underneath them. Runner, Library state,
// connectors and view hooks are shared by the whole process: init() resets the first two, while
// the tests that touch the others set them themselves. Links and app starts end in a recording
// desktop, so nothing real opens.
class ActionRunsTest : public QObject
{
    Q_OBJECT

private slots:
    // The expected texts depend on both settings: "3/4/25 3:05 PM" in detailTexts() is an English
    // short date and Berlin time.
    void initTestCase() { TestSupport::useTimeZoneAndEnglish("Europe/Berlin"); }
    // Qt Test calls this before each test function and again before each data row, so a row never
    // sees links recorded by the one before it.
    void init()
    {
        home_ = std::make_unique<TestSupport::TempHome>();
        desktop_ = RecordingDesktop::install();
        ActionRunner::shared().assign({});
        // The signal counts in statusLineButtons() and hostFollowsLibraryState() need a start with
        // no open run; a leftover id could turn their first change into no change.
        LibraryState::shared().setOpenRun(std::nullopt);
    }
    // Runs after a failed check too, so the recording desktop does not stay installed for the next
    // test.
    void cleanup()
    {
        UrlOpener::install(nullptr);
        home_.reset();
    }

    // One row per status. Retry titles fall into three groups: done says it worked, failed simply
    // asks, and the other five say it may have worked, because their outcome is not known.
    void looks_data()
    {
        // The status travels as an int and is cast back in looks().
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("tint");
        QTest::addColumn<QString>("retryTitle");
        using S = ActionRun::Status;
        // Waiting and working runs have neither symbol nor tint; the empty strings are the
        // expected result.
        QTest::newRow("queued") << int(S::queued) << "Waiting" << "" << "" << "This may have worked already.";
        QTest::newRow("running") << int(S::running) << "Working" << "" << "" << "This may have worked already.";
        QTest::newRow("done") << int(S::done) << "Done" << "checkmark.circle.fill" << "ready"
                              << "This already worked in Linear.";
        QTest::newRow("unconfirmed") << int(S::unconfirmed) << "Not confirmed" << "exclamationmark.triangle.fill"
                                     << "orange" << "This may have worked already.";
        QTest::newRow("failed") << int(S::failed) << "Failed" << "xmark.octagon.fill" << "record"
                                << "Try this again in Linear?";
        QTest::newRow("stopped") << int(S::stopped) << "Stopped" << "exclamationmark.triangle.fill" << "orange"
                                 << "This may have worked already.";
        QTest::newRow("interrupted") << int(S::interrupted) << "Interrupted" << "exclamationmark.triangle.fill"
                                     << "orange" << "This may have worked already.";
    }
    void looks()
    {
        QFETCH(int, status);
        const auto s = ActionRun::Status(status);
        QTEST(RunLooks::word(s), "word");
        QTEST(RunLooks::symbol(s), "symbol");
        QTEST(RunLooks::tint(s), "tint");
        // The title needs the whole run, not just its status, because it names the app the run
        // went to.
        QTEST(RunLooks::retryTitle(run(QStringLiteral("r"), s)), "retryTitle");
    }

    // Seconds are cut off, not rounded: 59900 ms gives 59s. From one minute on both parts show,
    // even a zero: 60000 ms is 1m 0s, and 125000 ms is 2 × 60 + 5 seconds.
    void durations_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("59 s") << 59900 << "59s";
        QTest::newRow("60 s") << 60000 << "1m 0s";
        QTest::newRow("125 s") << 125000 << "2m 5s";
    }
    void durations()
    {
        QFETCH(int, ms);
        ActionRun r = run(QStringLiteral("r"), ActionRun::Status::done);
        // Counted from the run's own start, so the length is exact whatever start time the helper
        // gives.
        r.finished = r.started.addMSecs(ms);
        QTEST(RunLooks::duration(r).value_or(QString()), "text");
        // A run that has not ended has no duration at all, rather than 0s.
        QVERIFY(!RunLooks::duration(run(QStringLiteral("q"), ActionRun::Status::running)));
    }

    // One model is moved through four runs by id. Its button depends on the run's status and
    // links: Stop while waiting, Open for a done run with a link, otherwise none.
    void statusLineButtons()
    {
        ActionRun done = run(QStringLiteral("done"), ActionRun::Status::done);
        done.items = {{QStringLiteral("ENG-1"), QStringLiteral("https://linear.app/x/ENG-1"), true}};
        ActionRun failed = run(QStringLiteral("failed"), ActionRun::Status::failed);
        // The same link as the done run, so the missing button can come only from the status.
        failed.items = done.items;
        ActionRun bare = run(QStringLiteral("bare"), ActionRun::Status::done, QStringLiteral("Unknown app"));
        ActionRunner::shared().assign({run(QStringLiteral("queued"), ActionRun::Status::queued), done, failed, bare});

        ActionRunStatusModel line;
        line.setRunID(QStringLiteral("queued"));
        QVERIFY(line.active());
        QCOMPARE(line.title(), QStringLiteral("Waiting to start in Linear"));
        QCOMPARE(line.buttonTitle(), QStringLiteral("Stop"));
        // Stop acts at once: the runner already has the new status on return, and the line shows
        // the new word without being given the id again.
        line.pressButton();
        QCOMPARE(ActionRunner::shared().run(QStringLiteral("queued"))->status, ActionRun::Status::stopped);
        QCOMPARE(line.word(), QStringLiteral("Stopped"));

        line.setRunID(QStringLiteral("done"));
        QCOMPARE(line.buttonTitle(), QStringLiteral("Open in Linear"));
        // The same call now opens the item's link, because the button's meaning follows the run on
        // show.
        line.pressButton();
        QCOMPARE(desktop_->opened, QList<QUrl>{QUrl(QStringLiteral("https://linear.app/x/ENG-1"))});
        line.setRunID(QStringLiteral("failed"));
        QCOMPARE(line.buttonTitle(), QString());  // a failed run never offers Open
        line.setRunID(QStringLiteral("bare"));
        QCOMPARE(line.buttonTitle(), QString());

        QSignalSpy opened(&RunDetailHost::shared(), &RunDetailHost::changed);
        // The line does not open the sheet itself: the id lands in LibraryState, and RunDetailHost
        // announces the change.
        line.details();
        QCOMPARE(LibraryState::shared().openRun(), std::optional<QString>(QStringLiteral("bare")));
        line.details();  // the same id again changes nothing
        QCOMPARE(opened.count(), 1);
    }

    void detailTexts()
    {
        ActionRun r = run(QStringLiteral("r"), ActionRun::Status::failed);
        r.error = QStringLiteral("Linear said no");
        // The last field tells whether the item was read back from the app; it picks the tooltip.
        // The second item has no address, so it must not offer a link.
        r.items = {{QStringLiteral("ENG-1"), QStringLiteral("https://linear.app/x/ENG-1"), true},
                   {QStringLiteral("ENG-2"), std::nullopt, false}};
        r.about.clear();
        ActionRunner::shared().assign({r});
        ActionRunDetailModel detail;
        detail.setRunID(QStringLiteral("r"));
        QVERIFY(detail.found());
        // App, status word, start and duration, joined in this order; `about` was emptied above.
        QCOMPARE(detail.subtitle(), QStringLiteral("Linear · Failed · 3/4/25 3:05 PM · 2m 5s"));
        QCOMPARE(detail.warningText(), QStringLiteral("Linear said no"));
        QVERIFY(detail.warningFailed());
        QCOMPARE(detail.openTitle(), QString());
        QCOMPARE(detail.itemsCaption(), QStringLiteral("IN LINEAR"));
        const QVariantList items = detail.items();
        QCOMPARE(items.at(0).toMap().value("tooltip").toString(), QStringLiteral("Read back from Linear"));
        QCOMPARE(items.at(1).toMap().value("tooltip").toString(), QStringLiteral("Not confirmed in Linear"));
        QVERIFY(!items.at(1).toMap().value("hasLink").toBool());
        QCOMPARE(detail.sentLabel(), QStringLiteral("What it sent · "));
        QCOMPARE(detail.retryTitle(), QStringLiteral("Try this again in Linear?"));

        // `r.error` still holds "Linear said no", so this also checks that a stopped run shows its
        // own warning instead of the error. The Open button comes back, as the item still has its
        // link.
        r.status = ActionRun::Status::stopped;
        ActionRunner::shared().assign({r});
        QCOMPARE(detail.warningText(), QStringLiteral("Stopped before it finished. Some changes may already be in Linear."));
        QCOMPARE(detail.openTitle(), QStringLiteral("Open in Linear"));

        // The model keeps its id but no longer finds a run for it.
        ActionRunner::shared().assign({});
        QVERIFY(!detail.found());  // "This action is gone."
    }

    void detailOpensOnlyWebLinks_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://linear.app/x/ENG-1" << true;
        QTest::newRow("http") << "http://tracker.example.com/1" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("desktop scheme") << "linear://issue/ENG-1" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("no host") << "https:///path" << false;
    }
    void detailOpensOnlyWebLinks()
    {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        ActionRun r = run(QStringLiteral("r"), ActionRun::Status::done);
        r.items = {{QStringLiteral("Item"), address, true}};
        ActionRunner::shared().assign({r});
        ActionRunDetailModel detail;
        detail.setRunID(QStringLiteral("r"));
        // The return value and the desktop's record are checked separately: a refusal must also
        // leave nothing opened.
        QCOMPARE(detail.openItem(0), opens);
        QCOMPARE(desktop_->opened.size(), opens ? 1 : 0);
    }

    void detailWaysBackAndRetry()
    {
        // This run has both a note and a chat; the note wins. The next one has only the chat.
        ActionRun both = run(QStringLiteral("both"), ActionRun::Status::done);
        both.captureID = QStringLiteral("2025-03-04-0900-meeting");
        both.askThread = QStringLiteral("thread-1");
        ActionRun chat = run(QStringLiteral("chat"), ActionRun::Status::done, QStringLiteral("Linear"), QStringLiteral("Other"));
        chat.askThread = QStringLiteral("thread-1");
        ActionRunner::shared().assign({both, chat});

        QStringList went;
        ActionViewHooks::shared().openNote = [&](const QString &id) { went << "note:" + id; };
        ActionViewHooks::shared().openChat = [&](const QString &id) { went << "chat:" + id; };
        ActionRunDetailModel detail;
        QSignalSpy closed(&detail, &ActionRunDetailModel::closeRequested);
        detail.setRunID(QStringLiteral("both"));
        QCOMPARE(detail.wayBackTitle(), QStringLiteral("Open note"));
        detail.wayBack();
        detail.setRunID(QStringLiteral("chat"));
        QCOMPARE(detail.wayBackTitle(), QStringLiteral("Open chat"));
        detail.wayBack();
        QCOMPARE(went, (QStringList{"note:2025-03-04-0900-meeting", "chat:thread-1"}));
        QCOMPARE(closed.count(), 2);

        // A connector that is no longer listed: nothing is queued, the sheet still closes.
        Connectors::shared().assign({});
        // The model still shows "chat" here. The count of closings goes from the two ways back to
        // three, while the runner keeps its two runs.
        detail.runAgain();
        QCOMPARE(closed.count(), 3);
        QCOMPARE(ActionRunner::shared().runs().size(), 2);
        // The hooks outlive this function but refer to its local `went`, so they are cleared
        // before it goes.
        ActionViewHooks::shared() = {};
    }

    // show() and close() write through LibraryState, and each real change gives one signal: none
    // to "r1", then back to none.
    void hostFollowsLibraryState()
    {
        auto &host = RunDetailHost::shared();
        QSignalSpy changed(&host, &RunDetailHost::changed);
        host.show(QStringLiteral("r1"));
        QCOMPARE(host.openRun(), QStringLiteral("r1"));
        host.close();
        QCOMPARE(LibraryState::shared().openRun(), std::nullopt);
        QCOMPARE(changed.count(), 2);
    }

    // The rules of a desktop entry's Exec line: field codes such as %U, %f and %i are dropped, %%
    // becomes one percent sign, and quotes keep blanks inside one argument. An unclosed quote
    // gives an empty list, not the part read so far.
    void execArguments_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("argv");
        QTest::newRow("field codes dropped") << "gnome-calendar %U" << QStringList{"gnome-calendar"};
        QTest::newRow("quoted with escapes") << "\"/opt/My Cal/cal\" --file \"a \\\"b\\\"\" %f"
                                             << QStringList{"/opt/My Cal/cal", "--file", "a \"b\""};
        QTest::newRow("percent kept") << "tool --ratio=50%% %i" << QStringList{"tool", "--ratio=50%"};
        QTest::newRow("unclosed quote") << "tool \"open" << QStringList();
    }
    void execArguments()
    {
        QFETCH(QString, exec);
        QTEST(AppLauncher::execArguments(exec), "argv");
    }

    void openCalendarApp()
    {
        // The desktop's calendar app, started from its entry with an argument list.
        const QString apps = home_->path() + "/.local/share/applications";
        // Written under the temporary home, where user entries live, so the handler's id below can
        // be resolved to this Exec line.
        QVERIFY(TestSupport::writeFile(apps + "/org.example.Cal.desktop",
                                       "[Desktop Entry]\nType=Application\nName=Cal\nExec=cal-app --new %U\n"));
        desktop_->handlers.insert(QStringLiteral("text/calendar"), QStringLiteral("org.example.Cal.desktop"));
        QVERIFY(AppLauncher::openCalendarApp());
        QCOMPARE(desktop_->launched, (QList<QStringList>{{"cal-app", "--new"}}));

        // Without one: the calendars folder in the file manager.
        desktop_->handlers.clear();
        // Supplies the "/calendars" folder expected below.
        auto calendar = MemoryCalendar::install();
        QVERIFY(AppLauncher::openCalendarApp());
        QCOMPARE(desktop_->opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/calendars"))});
        // cleanup() in this class does not remove the calendar, so the test does.
        MemoryCalendar::uninstall();
    }

private:
    std::unique_ptr<TestSupport::TempHome> home_;
    // Shared with the installed opener, so the test can read what was opened or launched and set
    // which handlers exist.
    std::shared_ptr<RecordingDesktop> desktop_;
};

// The class with Q_OBJECT stands in a .cpp file, so moc's output is included after it; without it
// the slots could not be found or linked.
QTEST_MAIN(ActionRunsTest)
#include "test_action_runs.moc"
