// Where a review of an answer's action stands and what pressing its button
// does, for both ways of showing the outcome (in the review itself, or by
// leaving it): each target pressed twice in a row against in-memory places,
// so that a second press while working or after the end shows up as a
// second reminder, event, draft or run; then "Try again" after a failure.
#include "agents/action_runner.h"
#include "agents/connectors.h"
#include "ui/actions/review_action.h"
#include "ui/actions/review_content.h"
#include "action_fakes.h"
#include "testsupport.h"

#include <QtTest>

using namespace ActionFakes;

Q_DECLARE_METATYPE(ReviewAction::Handoff)

namespace {

const QString kEvent = QStringLiteral("Booked.\n**Event:** Sync\n**When:** 2030-03-05 10:00\n**With:** Ann <ann@x.io>");

// A work app that is not among the app's connectors: the runner ends its
// run at once as failed, so no agent is started and the run stays known.
Connector linear()
{
    Connector c;
    c.id = QStringLiteral("linear");
    c.app = QStringLiteral("Linear");
    c.icon = QStringLiteral("square.stack.3d.up");
    c.status = Connector::Status::connected;
    return c;
}

ReviewRequest request(const QString &action, const QString &text)
{
    return {AskTarget::from(action, {linear()}), QStringLiteral("What next?"), text, QStringLiteral("t1"),
            ReviewContent::items(text, QDateTime(QDate(2030, 3, 4), QTime(9, 0))), {}};
}

QString statusWord(ActionRun::Status status)
{
    return status == ActionRun::Status::failed ? QStringLiteral("failed") : QStringLiteral("other");
}

} // namespace

class ReviewActionTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::useTimeZoneAndEnglish("Europe/Berlin"); }
    void init()
    {
        home_ = std::make_unique<TestSupport::TempHome>();
        calendar_ = MemoryCalendar::install();
        reminders_ = MemoryReminders::install();
        desktop_ = RecordingDesktop::install();
        Connectors::shared().assign({});
        ActionRunner::shared().assign({});
    }
    void cleanup()
    {
        MemoryCalendar::uninstall();
        RemindersExport::setStore(nullptr);
        UrlOpener::install(nullptr);
        home_.reset();
    }

    void pressed_data()
    {
        using H = ReviewAction::Handoff;
        QTest::addColumn<H>("handoff");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");  // reminders refused, or no mail app
        QTest::addColumn<int>("presses");
        QTest::addColumn<QString>("pressedPhase");
        QTest::addColumn<QString>("endPhase");
        QTest::addColumn<QString>("endText");  // its beginning
        QTest::addColumn<QStringList>("effects");

        const QString two = QStringLiteral("- [ ] a\n- [ ] b");
        QTest::newRow("reminders") << H::inPlace << "reminders" << two << false << 2 << "working" << "done"
                                   << "Added 2 to Reminders" << QStringList{"settled", "reminders 2"};
        QTest::newRow("reminders left") << H::away << "reminders" << "- [ ] a" << false << 2 << "working" << "done"
                                        << "Added to Reminders" << QStringList{"settled", "reminders 1"};
        QTest::newRow("reminders refused") << H::inPlace << "reminders" << two << true << 2 << "working" << "failed"
                                           << "Corvalint Bar can't use Reminders" << QStringList{"settled"};
        QTest::newRow("no task") << H::inPlace << "reminders" << "Nothing to do." << false << 2 << "ready" << "ready"
                                 << "" << QStringList{};
        QTest::newRow("event") << H::away << "calendar" << kEvent << false << 2 << "working" << "done"
                               << "Added to Calendar" << QStringList{"settled", "event Sync"};
        QTest::newRow("no time") << H::inPlace << "calendar" << "Friday maybe" << false << 2 << "ready" << "ready"
                                 << "" << QStringList{};
        QTest::newRow("mail") << H::inPlace << "mail" << "Subject: Hi\nBody" << false << 2 << "done" << "done"
                              << ReviewAction::draftOpen << QStringList{"mail"};
        QTest::newRow("no mail app") << H::inPlace << "mail" << "Subject: Hi\nBody" << true << 1 << "failed"
                                     << "failed" << ReviewAction::noMailDraft << QStringList{};
        // The pill leaves the review for its message: no second press reaches it.
        QTest::newRow("mail left") << H::away << "mail" << "Subject: Hi\nBody" << false << 1 << "ready" << "ready"
                                   << "" << QStringList{"mailOpened true", "mail"};
        QTest::newRow("mail left, no mail app") << H::away << "mail" << "Subject: Hi\nBody" << true << 1 << "ready"
                                                << "ready" << "" << QStringList{"mailOpened false"};
        // The run ends at once, yet the review follows it and queues no other.
        QTest::newRow("work app") << H::inPlace << "linear" << kEvent << false << 2 << "ready" << "ready" << ""
                                  << QStringList{"run Linear failed"};
        QTest::newRow("work app left") << H::away << "linear" << kEvent << false << 2 << "working" << "working" << ""
                                       << QStringList{"runQueued Linear", "run Linear failed"};
    }
    void pressed()
    {
        QFETCH(ReviewAction::Handoff, handoff);
        QFETCH(QString, action);
        QFETCH(QString, text);
        QFETCH(bool, refused);
        QFETCH(int, presses);
        QFETCH(QString, pressedPhase);
        QFETCH(QString, endPhase);
        QFETCH(QString, endText);
        QFETCH(QStringList, effects);
        reminders_->refuse = refused;
        desktop_->opens = !refused;

        ReviewAction review(handoff);
        QStringList seen;
        connect(&review, &ReviewAction::settled, this, [&] { seen << "settled"; });
        connect(&review, &ReviewAction::mailOpened, this,
                [&](bool opened) { seen << (opened ? "mailOpened true" : "mailOpened false"); });
        connect(&review, &ReviewAction::runQueued, this, [&](const ActionRun &run) { seen << "runQueued " + run.app; });
        const ReviewRequest asked = request(action, text);
        review.appear(asked);
        QCOMPARE(review.phaseName(), QStringLiteral("ready"));

        review.perform(asked);
        QCOMPARE(review.phaseName(), pressedPhase);
        for (int i = 1; i < presses; ++i)
            review.perform(asked);  // at once, as a double click would
        QTRY_COMPARE(review.phaseName(), endPhase);
        QVERIFY2(endText.isEmpty() ? review.phaseText().isEmpty() : review.phaseText().startsWith(endText),
                 qPrintable(review.phaseText()));
        QCoreApplication::processEvents();  // anything a second press might have started

        if (!reminders_->added.isEmpty())
            seen << "reminders " + QString::number(reminders_->added.size());
        for (const auto &event : calendar_->saved)
            seen << "event " + event.title;
        for (int i = 0; i < desktop_->opened.size(); ++i)
            seen << "mail";
        for (const ActionRun &run : ActionRunner::shared().runs())
            seen << "run " + run.app + " " + statusWord(run.status);
        QCOMPARE(seen, effects);
        // The button is there again only after a failure.
        QCOMPARE(review.offers(asked.target), endPhase == "failed" || (endPhase == "ready" && review.run() == std::nullopt));
    }

    // A failed export offers the same action again, from the start.
    void tryAgainAfterFailure()
    {
        reminders_->refuse = true;
        ReviewAction review(ReviewAction::Handoff::inPlace);
        QSignalSpy settled(&review, &ReviewAction::settled);
        const ReviewRequest asked = request(QStringLiteral("reminders"), QStringLiteral("- [ ] a\n- [ ] b"));
        review.perform(asked);
        QTRY_COMPARE(review.phase(), ReviewAction::Phase::failed);
        QVERIFY(review.offers(asked.target));

        reminders_->refuse = false;
        review.perform(asked);
        QCOMPARE(review.phase(), ReviewAction::Phase::working);
        QVERIFY(review.phaseText().isEmpty());
        QTRY_COMPARE(review.phase(), ReviewAction::Phase::done);
        QCOMPARE(review.phaseText(), QStringLiteral("Added 2 to Reminders"));
        QCOMPARE(reminders_->added.size(), 2);
        QCOMPARE(settled.size(), 2);
        QVERIFY(!review.offers(asked.target));
    }

private:
    std::unique_ptr<TestSupport::TempHome> home_;
    std::shared_ptr<MemoryCalendar> calendar_;
    std::shared_ptr<MemoryReminders::State> reminders_;
    std::shared_ptr<RecordingDesktop> desktop_;
};

QTEST_MAIN(ReviewActionTest)
#include "test_review_action.moc"
