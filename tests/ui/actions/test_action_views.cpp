// The hand-off views offscreen: each sheet, the review card, the action bar
// with its sheet, the run status line, the run detail and the Library
// window's run sheet load without a QML warning and are grabbed as images.
#include "agents/action_runner.h"
#include "agents/connectors.h"
#include "ui/actions/action_bar_model.h"
#include "ui/actions/action_sheets.h"
#include "ui/actions/run_views.h"
#include "action_fakes.h"
#include "qml_smoke.h"
#include "testsupport.h"
#include "ui/kit/text_commits.h"

#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

using namespace ActionFakes;

namespace {

// Each case builds a C++ model over in-memory calendar, reminders and desktop places, hands it to
// a QML file as a property, and checks the picture, the QML warnings or the effect of key presses.
// The places and the connector list are installed once for the class, so cases share them, as they
// share the process-wide ActionRunner: a case whose view depends on runs assigns its own list
// first, and the one that reads saved events clears them first. shows() serves views that need
// only load and draw. Cases that press keys load the view themselves, because its window has to
// stay open and active.
Connector linear()
{
    Connector c;
    c.id = QStringLiteral("linear");
    c.app = QStringLiteral("Linear");
    c.icon = QStringLiteral("checklist");
    c.status = Connector::Status::connected;
    c.featured = true;
    c.tools = {QStringLiteral("mcp__linear__delete_issue")};
    return c;
}

// The variant carries a plain pointer and does not own the model, so a model must outlive the view
// it is given to. The cases get this by declaring the model before the view.
QVariant object(QObject *o)
{
    return QVariant::fromValue(o);
}

// Tasks and an event in one text, so that one section can feed all three sheets. The event runs
// from 10:00 to 10:45 on 5 March and so overlaps the 10:00 to 10:30 Standup set up in
// initTestCase(); moving either one would take away the clash line that barOpensItsSheet() waits
// for.
const QString kSection = QStringLiteral("- [ ] Me: send the deck (due Friday)\n- [ ] Ann: book the room\n"
                                        "**Event:** Budget review\n**When:** 2025-03-05 10:00\n**Length:** 45 min\n"
                                        "**With:** Ann Lee <ann@x.io>, Bob");

} // namespace

class ActionViewsTest : public QObject
{
    Q_OBJECT

    void shows(const QString &file, QSize size, const QVariantMap &properties, const QString &name)
    {
        // Created before the view so that warnings raised while the QML loads are recorded too.
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/" + file), size, properties);
        // A failed check returns from shows() alone: the case is marked as failed, but its caller
        // still goes on to the next view.
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QVERIFY(!QmlSmoke::grab(*view.window, name).isEmpty());
        // Checked after the grab, so that warnings raised while drawing count as well as those
        // from loading.
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

private slots:
    void initTestCase()
    {
        // Has to run before any date or text is made: the dates here are local times, and outcomes
        // such as "Added to Calendar" are compared in English.
        TestSupport::useTimeZoneAndEnglish("Europe/Berlin");
        home_ = std::make_unique<TestSupport::TempHome>();
        calendar_ = MemoryCalendar::install();
        calendar_->list << CalendarEvent{QDateTime(QDate(2025, 3, 5), QTime(10, 0)),
                                         QDateTime(QDate(2025, 3, 5), QTime(10, 30)), QStringLiteral("Standup")};
        reminders_ = MemoryReminders::install();
        desktop_ = RecordingDesktop::install();
        // With Linear as the one connector, the "jira" row of reviewCards() names an app that is
        // not connected.
        Connectors::shared().assign({linear()});
    }
    void cleanupTestCase()
    {
        // The places were installed process-wide, so they are taken out again here rather than
        // left to the destructor of this class.
        MemoryCalendar::uninstall();
        RemindersExport::setStore(nullptr);
        UrlOpener::install(nullptr);
    }

    void sheets()
    {
        ActionRunner::shared().assign({run(QStringLiteral("r1"), ActionRun::Status::done, QStringLiteral("Linear"), kSection)});
        // Relative due days count from this moment. 4 March 2025 is a Tuesday, so "due Friday"
        // means 7 March whatever day the test runs.
        RemindersSheetModel reminders(ActionItem::parse(kSection, QDateTime(QDate(2025, 3, 4), QTime(9, 0))), QString(), nullptr);
        reminders.add();  // shows "Adding…" until the add is done
        shows("RemindersSheet.qml", QSize(520, 340), {{"model", object(&reminders)}}, "sheet-reminders");
        // The parse result is dereferenced unchecked, so kSection must keep an event that can be
        // read.
        CalendarSheetModel calendar(*EventDraft::parse(kSection), QString(), nullptr);
        shows("CalendarSheet.qml", QSize(520, 380), {{"model", object(&calendar)}}, "sheet-calendar");
        ConnectorSheetModel connector(linear(), {QStringLiteral("Next steps"), kSection, QString()}, nullptr);
        shows("ConnectorSheet.qml", QSize(560, 620), {{"model", object(&connector)}}, "sheet-connector");
        QCOMPARE(connector.instruction(), linear().defaultInstruction());  // filled when it came on screen
        // Gives the add started above time to move on before its model, a local, is destroyed.
        // Either sign will do: the sheet has stopped working, or one reminder has been stored.
        QTRY_VERIFY(!reminders.working() || reminders_->added.size() == 1);
    }

    // Return on a blank title does nothing, Return with a title adds the event, and Escape goes to
    // the open month grid before it goes to the sheet.
    void sheetKeys()
    {
        calendar_->saved.clear();
        // Gets one entry for each time the sheet reports its end: a text after an add, nullopt
        // after a cancel. Its size therefore also shows a report that came too often.
        QList<std::optional<QString>> done;
        // The title is two spaces rather than empty, so the sheet has to treat a title of blanks
        // as missing.
        CalendarSheetModel sheet(EventDraft{QStringLiteral("  "), QDateTime(QDate(2025, 3, 6), QTime(9, 0)), 30, {}},
                                 QString(), [&](std::optional<QString> t) { done << t; });
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/CalendarSheet.qml"), QSize(520, 380), {{"model", object(&sheet)}});
        view.window->requestActivate();
        // Key presses reach the focused item only in an active window, so the test waits for that
        // before the first one.
        QVERIFY(QTest::qWaitForWindowActive(view.window.get()));
        QTest::keyClick(view.window.get(), Qt::Key_Return);  // no title: Add is off
        // Lets queued handlers run first; otherwise an add that starts a moment later would slip
        // past the next check.
        QCoreApplication::processEvents();
        QVERIFY(!sheet.working());
        sheet.setTitle(QStringLiteral("Planning"));
        QTest::keyClick(view.window.get(), Qt::Key_Return);
        // The add ends from the event loop, so its report has to be waited for.
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(done.first(), std::optional<QString>(QStringLiteral("Added to Calendar")));
        // The day opens a month grid.
        QQuickItem *day = QmlSmoke::findItem(view.root(), "dayButton");
        QVERIFY(day);
        // Emits the button's signal directly, so no click position is needed. The sheet is still
        // usable after its add, because the callback here only records and closes nothing.
        QVERIFY(QMetaObject::invokeMethod(day, "clicked"));
        QVERIFY(!QmlSmoke::grab(*view.window, "sheet-calendar-day-picker").isEmpty());
        QObject *picker = view.root()->findChild<QObject *>("dayPicker");
        QVERIFY(picker && picker->property("visible").toBool());
        QTest::keyClick(view.window.get(), Qt::Key_Escape);  // closes the month grid
        // The grid has to be gone before the next Escape, or it could take that key as well and
        // the sheet would never see it.
        QTRY_VERIFY(!picker->property("visible").toBool());
        QTest::keyClick(view.window.get(), Qt::Key_Escape);
        // One report from the add and one from the second Escape. Had the first Escape reached the
        // sheet too, there would be a report too many.
        QCOMPARE(done.size(), 2);
        QCOMPARE(done.last(), std::nullopt);
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    // An hour typed in the sheet's time box is the sheet's once the box is
    // left in any way, also when its window goes (the commit every field
    // gets then) before the box itself took it; a minute typed and sent
    // with Return goes into the event.
    void sheetKeepsATypedTime()
    {
        // The calendar is shared by the class and sheetKeys() saves an event in it, while this
        // case reads the first saved one.
        calendar_->saved.clear();
        QList<std::optional<QString>> done;
        // Starts at 9:00 so that both typed values, 11 and 12, differ from what the sheet already
        // holds.
        CalendarSheetModel sheet(EventDraft{QStringLiteral("Planning"), QDateTime(QDate(2025, 3, 6), QTime(9, 0)), 30, {}},
                                 QString(), [&](std::optional<QString> t) { done << t; });
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/CalendarSheet.qml"), QSize(520, 380), {{"model", object(&sheet)}});
        view.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(view.window.get()));
        // Focuses the text input inside the named spin box, selects its old text and types the
        // digits over it, so that 11 replaces the hour instead of being added to it. Returns false
        // when the box or its input is not found, or when the text shown afterwards is not exactly
        // the digits.
        const auto typeIn = [&](const QString &box, const QByteArray &digits) {
            auto *spin = QmlSmoke::findItem(view.root(), box);
            auto *input = spin ? spin->property("contentItem").value<QQuickItem *>() : nullptr;
            if (!input)
                return false;
            input->forceActiveFocus();
            QMetaObject::invokeMethod(input, "selectAll");
            for (const char c : digits)
                QTest::keyClick(view.window.get(), c);
            return input->property("text").toString() == QString::fromLatin1(digits);
        };
        QVERIFY(typeIn("hourBox", "11"));
        // Typing alone changes only the text in the box; the model keeps 9 until something commits
        // it.
        QCOMPARE(sheet.hour(), 9);
        // Commits while the focus is still in the hour box, which is the state a window is in when
        // it goes in the middle of typing.
        TextCommits::flush();
        QCOMPARE(sheet.hour(), 11);
        QVERIFY(typeIn("minuteBox", "12"));
        QTest::keyClick(view.window.get(), Qt::Key_Return);
        QTRY_COMPARE(done.size(), 1);
        // 11 comes from the flush and 12 from Return pressed inside the minute box, so this one
        // time proves both commits.
        QCOMPARE(calendar_->saved.first().start.time(), QTime(11, 12));
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    void connectorEditorKeepsReturn()
    {
        // Drops the runs that earlier cases left in the shared runner; sheets() leaves a finished
        // one for this very section.
        ActionRunner::shared().assign({});
        int closed = 0;
        ConnectorSheetModel sheet(linear(), {QStringLiteral("Next steps"), kSection, QString()}, [&] { ++closed; });
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/ConnectorSheet.qml"), QSize(560, 620), {{"model", object(&sheet)}});
        view.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(view.window.get()));
        QQuickItem *editor = QmlSmoke::findItem(view.root(), "instructionEditor");
        QVERIFY(editor);
        editor->forceActiveFocus();
        // Set only after loading, because the sheet fills in its default instruction when it comes
        // on screen; this text has to replace that one.
        sheet.setInstruction(QStringLiteral("One"));
        // An empty selection from 3 to 3 puts the cursor behind the three letters of "One", so
        // that Return adds a line at the end instead of splitting the word.
        QMetaObject::invokeMethod(editor, "select", Q_ARG(int, 3), Q_ARG(int, 3));
        QTest::keyClick(view.window.get(), Qt::Key_Return);
        for (const char c : QByteArray("Two"))
            QTest::keyClick(view.window.get(), c);
        QCOMPARE(sheet.instruction(), QStringLiteral("One\nTwo"));  // a new line, not a start
        QCOMPARE(closed, 0);
        // Takes the focus out of the editor so that Escape is the sheet's to handle.
        editor->setFocus(false);
        QTest::keyClick(view.window.get(), Qt::Key_Escape);
        QCOMPARE(closed, 1);
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    void reviewCards_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("calendar") << "calendar";
        QTest::newRow("reminders") << "reminders";
        QTest::newRow("linear") << "linear";
        // The row is called "unknown", but its picture is named after the action:
        // review-card-jira.
        QTest::newRow("unknown") << "jira";
    }
    void reviewCards()
    {
        QFETCH(QString, action);
        // A card follows a run already queued for its answer. With no runs, the Linear card is
        // drawn as one that has not been pressed yet.
        ActionRunner::shared().assign({});
        shows("AskReviewCard.qml", QSize(560, 420),
              {{"question", "What next?"}, {"text", kSection}, {"thread", "t1"}, {"action", action}},
              "review-card-" + action);
    }

    void runViews()
    {
        ActionRun done = run(QStringLiteral("done"), ActionRun::Status::done);
        done.summary = QStringLiteral("Made 2 issues");
        // One item has a link and the other has none, so the detail view draws both forms.
        done.items = {{QStringLiteral("ENG-1 Send the deck"), QStringLiteral("https://linear.app/x/ENG-1"), true},
                      {QStringLiteral("ENG-2 Book the room"), std::nullopt, false}};
        done.captureID = QStringLiteral("2025-03-04-0900-meeting");
        ActionRun failed = run(QStringLiteral("failed"), ActionRun::Status::failed);
        failed.error = QStringLiteral("Linear said no");
        ActionRunner::shared().assign({run(QStringLiteral("queued"), ActionRun::Status::queued), done, failed});
        shows("ActionRunStatus.qml", QSize(520, 44), {{"runID", "queued"}}, "run-status-queued");
        shows("ActionRunStatus.qml", QSize(520, 44), {{"runID", "done"}}, "run-status-done");
        shows("ActionRunDetail.qml", QSize(560, 560), {{"runID", "done"}}, "run-detail-done");
        shows("ActionRunDetail.qml", QSize(560, 420), {{"runID", "failed"}}, "run-detail-failed");
        // No run has this id. The detail must still load and draw without a warning, as when a run
        // is dropped while something still points to it.
        shows("ActionRunDetail.qml", QSize(560, 200), {{"runID", "gone"}}, "run-detail-gone");
    }

    // Return is the sheet's "Done", but not while the retry question shows:
    // there it neither closes the sheet nor runs anything; Escape cancels the
    // question, and Return then closes.
    void runDetailReturnWaitsForTheRetryQuestion()
    {
        ActionRun failed = run(QStringLiteral("failed"), ActionRun::Status::failed);
        failed.error = QStringLiteral("Linear said no");
        ActionRunner::shared().assign({failed});
        auto view = QmlSmoke::load(QUrl("qrc:/qml/ActionRunDetail.qml"), QSize(560, 420), {{"runID", "failed"}});
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        view.window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(view.window.get()));
        // closed() is declared in QML, so there is no C++ member to point to and the spy has to
        // name it as a string.
        QSignalSpy closed(view.root(), SIGNAL(closed()));
        // Sets the question's state directly instead of pressing the retry button, so only the
        // handling of keys is under test.
        view.root()->setProperty("confirmRetry", true);
        QTest::keyClick(view.window.get(), Qt::Key_Return);
        // A close that was merely queued would be missed by the zero count below without this.
        QCoreApplication::processEvents();
        QCOMPARE(closed.size(), 0);
        QVERIFY(view.root()->property("confirmRetry").toBool());
        QCOMPARE(ActionRunner::shared().runs().size(), 1);
        QTest::keyClick(view.window.get(), Qt::Key_Escape);
        QVERIFY(!view.root()->property("confirmRetry").toBool());
        QCOMPARE(closed.size(), 0);
        // The same key now closes the sheet, which also shows that the earlier count of zero was
        // not due to a key that never arrived.
        QTest::keyClick(view.window.get(), Qt::Key_Return);
        QTRY_COMPARE(closed.size(), 1);
    }

    void barOpensItsSheet()
    {
        ActionRunner::shared().assign({});
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/ActionBar.qml"), QSize(900, 560),
                                   {{"sectionTitle", "Next steps"}, {"sectionBody", kSection}});
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        // The QML creates this model itself, so the test finds it by type among the root's
        // children.
        auto *bar = view.root()->findChild<ActionBarModel *>();
        QVERIFY(bar);
        QVERIFY(QmlSmoke::findItem(view.root(), "addToCalendar")->isVisible());
        // Both lookups are dereferenced unchecked: a button that does not apply has to exist as a
        // hidden item, not be left out.
        QVERIFY(!QmlSmoke::findItem(view.root(), "openInMail")->isVisible());
        QVERIFY(!QmlSmoke::grab(*view.window, "action-bar").isEmpty());
        QObject *sendTo = view.root()->findChild<QObject *>("sendTo");
        QVERIFY(QMetaObject::invokeMethod(sendTo, "clicked"));
        QVERIFY(!QmlSmoke::grab(*view.window, "action-bar-send-to").isEmpty());
        // Closes the "send to" choice before the sheet is opened, so that the two do not end up in
        // one picture.
        QTest::keyClick(view.window.get(), Qt::Key_Escape);

        bar->addToCalendar();
        // Searches from the window's content item, which also covers things drawn outside the
        // loaded root, as popups are. The wait is for the sheet to appear and find the overlap
        // with Standup.
        QTRY_VERIFY(QmlSmoke::findItem(view.window->contentItem(), "clashLine"));
        QVERIFY(QmlSmoke::findItem(view.window->contentItem(), "clashLine")->isVisible());
        QVERIFY(!QmlSmoke::grab(*view.window, "action-bar-calendar-sheet").isEmpty());
        // The bar hands out its sheet as a general object. The cast gives null, and the call
        // fails, if another kind of sheet is open.
        qobject_cast<CalendarSheetModel *>(bar->sheet())->add();
        QTRY_COMPARE(bar->flash(), QStringLiteral("Added to Calendar"));
        QCOMPARE(bar->sheetKind(), QString());
        QVERIFY(!QmlSmoke::grab(*view.window, "action-bar-flash").isEmpty());
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    void libraryWindowShowsTheOpenRun()
    {
        ActionRunner::shared().assign({run(QStringLiteral("done"), ActionRun::Status::done)});
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/LibraryView.qml"), QSize(900, 640));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        // Shown only after the window has loaded, so the window has to react to a change in the
        // shared host and not just read it at the start.
        RunDetailHost::shared().show(QStringLiteral("done"));
        QTRY_VERIFY(view.root()->findChild<ActionRunDetailModel *>());
        QVERIFY(!QmlSmoke::grab(*view.window, "library-run-detail").isEmpty());
        view.root()->findChild<ActionRunDetailModel *>()->close();
        QCOMPARE(RunDetailHost::shared().openRun(), QString());
        // The host forgets the run at once, but the detail's model goes only when the window drops
        // the sheet, hence a wait here and none above.
        QTRY_VERIFY(!view.root()->findChild<ActionRunDetailModel *>());
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

private:
    std::unique_ptr<TestSupport::TempHome> home_;
    std::shared_ptr<MemoryCalendar> calendar_;
    // Holds the state behind the installed store, not the store itself, so what was added can
    // still be read after the store is taken out.
    std::shared_ptr<MemoryReminders::State> reminders_;
    std::shared_ptr<RecordingDesktop> desktop_;
};

// The moc file is included below because the class with Q_OBJECT is defined in this .cpp and not
// in a header.
QTEST_MAIN(ActionViewsTest)
#include "test_action_views.moc"
