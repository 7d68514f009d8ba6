// The call detector's polls over a fixed list of microphone users, and what
// the app model makes of them, with a fake recording.
#include "manual_scheduler.h"
#include "testsupport.h"

#include "app/app_model.h"
#include "app/application.h"
#include "library/app_log.h"
#include "library/settings.h"
#include "recording/call_detector.h"

#include <QtTest>

namespace {

const InputProcess zoom{4242, "us.zoom.xos"};
const InputProcess slack{4343, "com.slack.Slack"};

class FakeSession : public RecordingSession
{
public:
    explicit FakeSession(const CaptureRecord &record) : record_(record) {}
    CaptureRecord record() const override { return record_; }
    void setIsCall(bool isCall) override { isCall_ = isCall; }
    bool isCall() const override { return isCall_; }
    void start(std::function<void(std::optional<QString>)> done) override { done(std::nullopt); }
    void halt() override { halted = true; }
    void stop(std::function<void(const CaptureRecord &)> done) override { done(record_); }
    int wordCount() const override { return 0; }
    void noteCallApp(const QString &name, const std::optional<QString> &bundleID) override
    {
        noted << name + "|" + bundleID.value_or("");
    }

    QStringList noted;
    bool halted = false;

private:
    CaptureRecord record_;
    bool isCall_ = false;
};

// A source that reports its changes, as the sound server's does.
class WatchedInputProcesses : public FixedInputProcesses
{
public:
    bool watchChanges(std::function<void()> handler) override
    {
        changed = std::move(handler);
        return true;
    }
    bool hearsChanges() override { return hearing; }
    std::function<void()> changed;
    bool hearing = false;  // connecting, until the test says otherwise
};

struct Rig
{
    TestSupport::TempHome home;
    std::shared_ptr<FixedInputProcesses> mic = std::make_shared<FixedInputProcesses>();
    std::shared_ptr<FakeSession> session;  // the last one made
    CallDetector &detector = CallDetector::shared();

    Rig()
    {
        AppModel::resetShared(std::make_unique<ManualScheduler>());
        Application::connectCalls(detector, model());
        model().services.makeSession = [this](const CaptureRecord &record, bool) {
            session = std::make_shared<FakeSession>(record);
            return session;
        };
        InputProcessSource::setCurrent(mic);
        detector.setActive(std::nullopt, std::nullopt);
        detector.silentTicks = 0;
    }
    ~Rig()
    {
        InputProcessSource::setCurrent(nullptr);
        detector.setActive(std::nullopt, std::nullopt);
        detector.silentTicks = 0;
        AppModel::resetShared();
    }
    AppModel &model() { return AppModel::shared(); }
    void ticks(int count, std::vector<InputProcess> users)
    {
        mic->set(std::move(users));
        for (int i = 0; i < count; ++i)
            detector.tick();
        QCoreApplication::processEvents();  // a call's recording stops in a task of its own
    }
    QStringList log(const QString &text) const
    {
        AppLog::flush();
        return home.logLines().filter("INFO [calls] ").filter(text);
    }
};

} // namespace

class TestCallDetector : public QObject
{
    Q_OBJECT

private slots:
    // One offer per call: polls while the app keeps the microphone, or after
    // it let go for less than three polls, offer nothing new.
    void offersOncePerCall()
    {
        Rig rig;
        rig.ticks(1, {zoom});
        QCOMPARE(rig.model().mode(), PillMode::offerCapture("Zoom"));
        QCOMPARE(rig.detector.activeApp(), std::optional<QString>("Zoom"));
        QCOMPARE(rig.detector.activeBundleID(), std::optional<QString>("us.zoom.xos"));
        QCOMPARE(rig.log("Zoom is using the mic recording=false").size(), 1);

        rig.model().setMode(PillMode::idle());
        rig.ticks(3, {zoom});
        rig.ticks(2, {});
        rig.ticks(1, {slack, zoom});  // another app now: still the same call
        QCOMPARE(rig.model().mode(), PillMode::idle());
        QCOMPARE(rig.detector.activeApp(), std::optional<QString>("Zoom"));
        QCOMPARE(rig.log("is using the mic").size(), 1);
        QCOMPARE(rig.log("call ended").size(), 0);
        QVERIFY(!rig.model().session());
    }

    void recordsCallsWhenAsked()
    {
        Rig rig;
        Settings::shared().setValue("autoRecordCalls", true);
        rig.ticks(1, {zoom});
        QVERIFY(rig.model().session());
        QVERIFY(rig.session->isCall());
        QCOMPARE(rig.model().noteSurface(), NoteSurface::beside);
        QCOMPARE(rig.session->record().meta.kind, CaptureKind::meeting);
    }

    void offersNothingWhenTurnedOff()
    {
        Rig rig;
        Settings::shared().setValue("offerCallCapture", false);
        Settings::shared().setValue("autoRecordCalls", true);
        rig.ticks(3, {zoom});
        QCOMPARE(rig.model().mode(), PillMode::idle());
        QVERIFY(!rig.model().session());
        QVERIFY(!rig.detector.activeApp());
        QCOMPARE(rig.log("").size(), 0);
    }

    // A call that starts during a recording is noted in it, not offered.
    void notesTheAppOfARunningRecording()
    {
        Rig rig;
        rig.model().newNote();
        QVERIFY(rig.session);
        rig.ticks(2, {zoom});
        QCOMPARE(rig.session->noted, QStringList{"Zoom|us.zoom.xos"});
        QCOMPARE(rig.model().mode(), PillMode::recording());
        QCOMPARE(rig.log("Zoom is using the mic recording=true").size(), 1);
    }

    // The third poll in a row without a call app ends the call; what follows
    // depends on the recording.
    void callEnds_data()
    {
        QTest::addColumn<QString>("recording");  // "none", "call" or "note"
        QTest::addColumn<bool>("stillRecording");
        QTest::addColumn<int>("kind");  // the pill's mode afterwards
        QTest::addColumn<QString>("text");
        using Kind = PillMode::Kind;
        QTest::newRow("nothing recorded") << "none" << false << int(Kind::idle) << "";
        // The fake recording heard nothing, so the stop throws it away.
        QTest::newRow("the call's own recording is stopped")
            << "call" << false << int(Kind::message) << "Nothing was heard, so the note was removed.";
        QTest::newRow("another recording goes on") << "note" << true << int(Kind::callEnded) << "";
    }
    void callEnds()
    {
        QFETCH(QString, recording);
        QFETCH(bool, stillRecording);
        QFETCH(int, kind);
        QFETCH(QString, text);
        Rig rig;
        if (recording == "note")
            rig.model().newNote();
        rig.ticks(1, {zoom});
        if (recording == "call")
            rig.model().takeNotes(NoteSurface::beside);
        if (recording == "none")
            rig.model().setMode(PillMode::idle());
        rig.ticks(2, {});
        QVERIFY(rig.detector.activeApp());
        QCOMPARE(rig.log("call ended").size(), 0);

        rig.ticks(1, {});
        QVERIFY(!rig.detector.activeApp());
        QCOMPARE(rig.detector.silentTicks, 0);
        QCOMPARE(rig.log("call ended").size(), 1);
        QCOMPARE(rig.model().session() != nullptr, stillRecording);
        // An empty note is told removed once its folder is in the Trash.
        QTRY_COMPARE(int(rig.model().mode().kind), kind);
        QCOMPARE(rig.model().mode().text, text);
        if (recording == "call")
            QVERIFY(rig.session->halted);
    }

    // Where the source reports its changes, a change outside a call is looked
    // at once and nothing polls while it hears them (a slow look only while
    // it does not: connecting, or its server gone); during a call the poll
    // counts its end, and changes then wait for it.
    void followsReportedChanges()
    {
        Rig rig;
        auto watched = std::make_shared<WatchedInputProcesses>();
        InputProcessSource::setCurrent(watched);
        rig.detector.timer.reset();  // started afresh with this source
        rig.detector.start();
        QVERIFY(watched->changed);
        QVERIFY(rig.detector.timer->isActive());
        QCOMPARE(rig.detector.timer->interval(), CallDetector::slowLookMilliseconds);
        watched->hearing = true;  // the first list came
        watched->changed();
        QVERIFY(!rig.detector.timer->isActive());

        // Turned off, a change is not looked at; turning it on looks again.
        Settings::shared().setValue("offerCallCapture", false);
        watched->set({zoom});
        watched->changed();
        QVERIFY(!rig.detector.activeApp());
        Settings::shared().setValue("offerCallCapture", true);
        QCOMPARE(rig.detector.activeApp(), std::optional<QString>("Zoom"));
        QCOMPARE(rig.detector.timer->interval(), CallDetector::pollMilliseconds);

        watched->set({});
        for (int i = 0; i < 3; ++i)
            watched->changed();
        QVERIFY(rig.detector.activeApp());
        for (int i = 0; i < 3; ++i)
            rig.detector.tick();
        QVERIFY(!rig.detector.activeApp());
        QCOMPARE(rig.log("call ended").size(), 1);
        QVERIFY(!rig.detector.timer->isActive());

        // The server went away: looked at now and then until it is heard again.
        watched->hearing = false;
        watched->changed();
        QVERIFY(rig.detector.timer->isActive());
        QCOMPARE(rig.detector.timer->interval(), CallDetector::slowLookMilliseconds);
        watched->hearing = true;
        watched->set({slack});
        watched->changed();
        QCOMPARE(rig.detector.activeApp(), std::optional<QString>("Slack"));
        rig.detector.timer.reset();
    }
};

QTEST_MAIN(TestCallDetector)
#include "test_call_detector.moc"
