// The pill's answer page drawn offscreen through the pill's root view: a
// plain answer, one with sources, the review of each kind of target and a
// failed export, each grabbed without a QML warning; the buttons reach the
// app's operations.
#include "action_fakes.h"
#include "qml_smoke.h"
#include "shown_pill.h"
#include "testsupport.h"

#include "agents/connectors.h"
#include "ui/pill/pill_view_model.h"
#include "ui/pill/pill_review_model.h"

#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

using namespace ActionFakes;

namespace {

// The question and the thread "t1" are the same for each answer, and the recorded calls below
// expect that thread. Without an action the pill shows the answer, and with one it shows the
// review.
PillMode answerMode(const std::optional<QString> &action, const QString &text, const QList<AskSource> &sources = {})
{
    return PillMode::answerMode(
        AskAnswer{"Who owns the launch plan and what is due this week?", text, sources, "t1", action});
}

struct Shown : TestSupport::ShownPill
{
    Shown(PillViewModel &model, const QString &name) : ShownPill(model, name, "pill-answer-") {}
};

} // namespace

// Puts an answer into a PillViewModel, draws it with Shown and clicks items by name. What comes
// back is read from the drawn items and from `calls`, filled by the model's actions.
class PillAnswerViewsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::useTimeZoneAndEnglish("Europe/Berlin"); }
    void init()
    {
        // The connectors are shared by the whole process, so they are emptied before each test and
        // data row. A connector set up for one review cannot turn up in the next.
        Connectors::shared().assign({});
        // A recording desktop replaces the real one, so a link or draft opened by a button does
        // not start a program on the machine running the tests.
        UrlOpener::install(std::make_shared<RecordingDesktop>());
    }
    void cleanup() { UrlOpener::install(nullptr); }

    void plain()
    {
        // Comes before the model so that it is in place when the model is built and outlasts it.
        TestSupport::TempHome home;
        PillViewModel model;
        QStringList calls;
        model.actions.openSource = [&calls](const SidebarItem &item) { calls << "openSource " + item.id; };
        model.actions.closeAsk = [&calls] { calls << "closeAsk"; };
        model.actions.openThread = [&calls](const QString &t) { calls << "openThread " + t; };
        model.actions.makeContent = [&calls](const AskAnswer &a) { calls << "makeContent " + a.thread; };
        model.setContent(answerMode(std::nullopt, "Ana owns it.\n- [ ] **Send** the deck\n* <b>not bold</b>"));
        Shown shown(model, "plain");
        QVERIFY2(shown.problems().isEmpty(), qPrintable(shown.problems()));
        QCOMPARE(shown.width(), 480);
        // The button exists but is hidden, as this answer has no sources. The second half of the
        // test gives it two and expects the button to show.
        QVERIFY(!shown.item("makeContentButton")->isVisible());
        QVERIFY(shown.click("copyButton"));
        QTRY_COMPARE(shown.item("copyButton")->property("text").toString(), QString("Copied"));
        QVERIFY(shown.click("followUpButton"));
        // The exact match covers both clicks: copying changed its own label and called none of the
        // recorded actions.
        QCOMPARE(calls, QStringList{"openThread t1"});

        PillMode withSources = answerMode(std::nullopt, "Ana owns it.",
                                             {{"Weekly sync", SidebarItem::capture("c1")}, {"Ana", SidebarItem::person("ana")}});
        model.setContent(withSources);
        Shown sources(model, "sources");
        QVERIFY2(sources.problems().isEmpty(), qPrintable(sources.problems()));
        QVERIFY(sources.item("makeContentButton")->isVisible());
        calls.clear();
        QVERIFY(sources.click("makeContentButton"));
        QVERIFY(sources.click("source-0"));
        // One click on a source leads to two calls in this order: the source is opened first, then
        // the Ask page is closed.
        QCOMPARE(calls, (QStringList{"makeContent t1", "openSource c1", "closeAsk"}));
    }

    void reviews_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("verb");
        // The number in the label is counted from the text: two "- [ ]" lines give "Add 2
        // reminders".
        QTest::newRow("reminders") << "reminders" << "- [ ] Send the deck\n- [ ] Book the room" << "Add 2 reminders";
        QTest::newRow("calendar") << "calendar"
                                  << "**Event:** Launch review\n**When:** 2030-03-05 10:00\n**With:** Ann <ann@x.io>"
                                  << "Add event";
        QTest::newRow("mail") << "mail" << "**Subject:** Launch\nHi Ann,\nThe plan is ready." << "Open draft";
        QTest::newRow("connector") << "linear" << "File the login bug." << "Create ticket";
        // An action that matches no target has no verb. The empty string tells reviews() to expect
        // a hidden button.
        QTest::newRow("unknown word") << "notes" << "Keep this." << "";
    }
    void reviews()
    {
        QFETCH(QString, action);
        QFETCH(QString, text);
        QFETCH(QString, verb);
        TestSupport::TempHome home;
        MemoryCalendar::install();
        // The "linear" row needs this connected entry to get its "Create ticket" button. It is
        // assigned here because init() has just emptied the list.
        Connectors::shared().assign({{"claude.ai Linear", "Linear", "checklist", {}, Connector::Status::connected, true, {}}});
        PillViewModel model;
        model.setContent(answerMode(action, text));
        // The row's name becomes part of the picture's name, with spaces replaced: "unknown word"
        // gives "review-unknown-word".
        Shown shown(model, "review-" + QString(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY2(shown.problems().isEmpty(), qPrintable(shown.problems()));
        // A review is 460 wide where a plain answer is 480. This holds for the unknown word too,
        // so having an action is enough to get the review layout.
        QCOMPARE(shown.width(), 460);
        QQuickItem *button = shown.item("reviewButton");
        QCOMPARE(button->isVisible(), !verb.isEmpty());
        if (!verb.isEmpty())
            QCOMPARE(button->property("text").toString(), verb);
        MemoryCalendar::uninstall();
    }

    // A refused export shows its error in place and "Try again".
    void failed()
    {
        TestSupport::TempHome home;
        // The returned handle is the store the export writes to, so the test can make it refuse
        // and later accept without touching the pill.
        auto reminders = MemoryReminders::install();
        reminders->refuse = true;
        PillViewModel model;
        QStringList calls;
        model.actions.commandDone = [&calls](const AskAnswer &) { calls << "commandDone"; };
        model.setContent(answerMode("reminders", "- [ ] Send the deck"));
        Shown shown(model, "failed-before");
        QVERIFY2(shown.problems().isEmpty(), qPrintable(shown.problems()));
        // Taken before the first click, as the later check needs the height without the error
        // lines.
        const int before = shown.view.window->height();
        QVERIFY(shown.click("reviewButton"));
        QTRY_VERIFY(shown.item("reviewError")->isVisible());
        QCOMPARE(shown.item("reviewButton")->property("text").toString(), QString("Try again"));
        // The pill grows by the error's lines before the button is clicked again.
        QTRY_VERIFY(shown.view.window->height() > before
                    && shown.view.window->size() == shown.view.root()->size().toSize());
        QVERIFY(!QmlSmoke::grab(*shown.view.window, "pill-answer-failed").isEmpty());
        reminders->refuse = false;
        QVERIFY(shown.click("reviewButton"));
        QTRY_VERIFY(shown.item("reviewOutcome")->isVisible());
        QCOMPARE(shown.item("reviewOutcome")->property("text").toString(), QString("Added to Reminders"));
        // One entry after two attempts: the refused export did not report itself as done.
        QCOMPARE(calls, QStringList{"commandDone"});
        QVERIFY2(shown.warnings.messages().isEmpty(), qPrintable(shown.warnings.messages().join('\n')));
        // Takes the in-memory store out again, since the export keeps it beyond this test.
        RemindersExport::setStore(nullptr);
    }
};

QTEST_MAIN(PillAnswerViewsTest)
#include "test_pill_answer_views.moc"
