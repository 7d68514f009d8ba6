// The transcript card and the audio capsule of a meeting's note page: their
// texts, what they copy, how they follow the recording, and offscreen grabs
// of each state that fail on any QML warning.
#include "audio_test_helpers.h"
#include "memory_sound_server.h"
#include "notes_fakes.h"
#include "qml_smoke.h"
#include "testsupport.h"

#include "library/context_library.h"
#include "ui/capture/capture_detail_model.h"
#include "ui/notes/capture_note_model.h"
#include "ui/notes/note_audio_model.h"
#include "ui/notes/note_draft.h"

#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

using namespace TestSupport;

namespace {

// Made on first use and never deleted, so the pointer given to SoundServer stays valid until the
// process ends.
MemorySoundServer &server()
{
    static auto *s = new MemorySoundServer();
    return *s;
}

} // namespace

// Each test gets a fresh home, a fake host and one saved meeting without audio. The host and the
// copy hook are global, so init() installs them and cleanup() takes them out again. Tests make a
// recording live by handing a ScriptedRecording to the host, then check the audio model alone or
// the QML items built on a page model.
class NoteCardViewsTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempHome> home;
    // Owned here, while NotesHost and the models get the bare pointer; it has to live until
    // cleanup() has cleared the global one.
    std::unique_ptr<FakeNotesHost> host;
    // Every text passed to the copy hook, in order, so its size also tells how often something was
    // copied.
    QStringList copied;
    CaptureRecord record;

    // A finished 45-minute meeting with three lines, with or without audio.
    CaptureRecord meeting(bool audio)
    {
        auto r = ContextLibrary::shared().createCapture(CaptureKind::meeting, "Design review", {"mic", "system"},
                                                         QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
        r.meta.endedAt = r.meta.startedAt.addSecs(45 * 60);
        ContextLibrary::shared().save(r);
        // The second argument is the offset in seconds: 3 comes out as [00:00:03] in the copied
        // transcript.
        ContextLibrary::shared().writeTranscript({segment(Speaker::me, 3, "Shall we start with pricing?"),
                                                  segment(Speaker::them, 9, "Yes, the deck is ready."),
                                                  segment(Speaker::me, 14, "Send it after the call.")},
                                                 r);
        if (audio)
            AudioTest::writeToneTrack(r.folder, "them", 6, 660, false);
        // Hands back what the library now holds rather than the local r.
        return *ContextLibrary::shared().record(r.id());
    }

    // The caller owns the page model. QML only gets its bare pointer, so the tests declare the
    // model before the view and it is destroyed after it.
    std::unique_ptr<CaptureNoteModel> page(const CaptureRecord &r)
    {
        auto note = std::make_unique<CaptureNoteModel>();
        note->setHost(host.get());
        note->setCaptureID(r.id());
        return note;
    }

private slots:
    // Runs once, and cleanup() leaves the server in place, so all tests here share it.
    void initTestCase() { SoundServer::setShared(&server()); }
    void init()
    {
        // The home comes first: bootstrap and every capture made afterwards work on its folders.
        home = std::make_unique<TempHome>();
        ContextLibrary::shared().bootstrap();
        host = std::make_unique<FakeNotesHost>();
        NotesHost::setCurrent(host.get());
        copied.clear();
        CapturePageHooks::shared().copy = [this](const QString &text) { copied << text; };
        record = meeting(false);
    }
    void cleanup()
    {
        // The hook captures this test object and is global, so it is put back to its empty state.
        CapturePageHooks::shared() = {};
        // Cleared before the host is deleted, so that the global pointer never refers to a dead
        // object.
        NotesHost::setCurrent(nullptr);
        // Drafts are kept by folder outside this fixture, so they are dropped before the home they
        // belong to.
        NoteDraft::forgetAll();
        host.reset();
        home.reset();
    }

    void labelsAndHelpTexts()
    {
        struct Source
        {
            QStringList sources;
            bool active;
            QString label;
        };
        // Either one is enough for the combined label: "system" among the sources or the active
        // flag. Only a lone mic with the flag off reads "Mic only".
        const QList<Source> sources = {
            {{"mic", "system"}, false, "Mic + system audio · on this computer"},  // asked for, not heard yet
            {{"mic"}, true, "Mic + system audio · on this computer"},
            {{"mic"}, false, "Mic only · on this computer"},
        };
        for (const auto &s : sources) {
            CaptureMeta meta;
            meta.sources = s.sources;
            QCOMPARE(NoteAudioModel::sourceLabel(meta, s.active), s.label);
        }
        // The first flag outranks the second: once it is true, the text is the same whether the
        // second is set or not.
        QCOMPARE(NoteAudioModel::mainHelp(false, true), QStringLiteral("Live transcript"));
        QCOMPARE(NoteAudioModel::mainHelp(false, false), QStringLiteral("Transcript and playback"));
        QCOMPARE(NoteAudioModel::mainHelp(true, true), QStringLiteral("Hide the transcript"));
        QCOMPARE(NoteAudioModel::mainHelp(true, false), QStringLiteral("Hide the transcript"));
        QCOMPARE(NoteAudioModel::stopHelp(CaptureKind::meeting), QStringLiteral("Stop recording and enhance your notes"));
        QCOMPARE(NoteAudioModel::stopHelp(CaptureKind::thought), QStringLiteral("Stop recording"));
    }

    void followsTheRecordingAndCopies()
    {
        NoteAudioModel audio;
        audio.setHost(host.get());
        audio.setCaptureID(record.id());
        QVERIFY(!audio.live());
        QVERIFY(!audio.hasAudio());

        // Another capture's recording is not this page's.
        auto other = ContextLibrary::shared().createCapture(CaptureKind::meeting, "Other", {}, QDateTime::currentDateTime());
        ScriptedRecording elsewhere(other);
        host->setLive(&elsewhere);
        // A live recording on the host is not enough; its capture must be the one this model was
        // given.
        QVERIFY(!audio.live());

        ScriptedRecording live(record);
        live.segments = {segment(Speaker::me, 0, "hi"), segment(Speaker::them, 2, "hello")};
        live.partials = {"still being heard"};
        // 24 levels from 0 to 23/24, all different, so a wrong slice or order shows. mid(17)
        // leaves indexes 17 to 23, which are seven values.
        for (int i = 0; i < 24; ++i)
            live.levelHistory << i / 24.0f;
        host->setLive(&live);
        QVERIFY(audio.live());
        QCOMPARE(audio.levels(), live.levelHistory.mid(17));  // the newest seven, oldest first
        QCOMPARE(audio.sourceLabel(), QStringLiteral("Mic + system audio · on this computer"));

        // The meter follows the recording's own notices.
        QSignalSpy meter(&audio, &NoteAudioModel::meterChanged);
        // The model has hooked itself into the recording's callback; this is checked before the
        // test calls it.
        QVERIFY(live.meterChanged);
        live.levelHistory = {0.5f, 0.25f, 1.0f};
        live.meterChanged();
        QCOMPARE(meter.size(), 1);
        // With fewer than seven levels all of them are given, without padding.
        QCOMPARE(audio.levels(), (QList<float>{0.5f, 0.25f, 1.0f}));

        // While live the copy takes the final lines only; afterwards the saved
        // file. Either is made on a worker and copied once made.
        audio.copyTranscript();
        QTRY_COMPARE(copied.size(), 1);
        // The partial text "still being heard" is left out, and no newline follows the last line.
        QCOMPARE(copied.last(), QStringLiteral("[00:00:00] Me: hi\n[00:00:02] Them: hello"));
        host->setLive(nullptr);
        QVERIFY(!audio.live());
        QVERIFY(audio.levels().isEmpty());
        audio.copyTranscript();
        QTRY_COMPARE(copied.size(), 2);
        QVERIFY(copied.last().startsWith("[00:00:03] Me: Shall we start with pricing?\n[00:00:09] Them:"));

        // The consent line is the capture page's own.
        audio.copyConsentLine();
        // Compared without waiting: unlike the transcript, this line is copied during the call.
        QCOMPARE(copied.last(), CaptureDetailModel::consentLine);
        QVERIFY(copied.last().endsWith("The recording stays on my computer."));

        // The request goes to the host even though no recording is live by now.
        audio.stopRecording();
        QCOMPARE(host->calls, QStringList{"stop"});

        // Track files appearing later are found.
        AudioTest::writeToneTrack(record.folder, "me", 2, 440, false);
        // The track was written straight to the folder, so the library's signal is sent by hand to
        // make the model look again.
        emit ContextLibrary::shared().capturesChanged();
        QVERIFY(audio.hasAudio());
    }

    void cardRendersLiveAndSaved_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("live") << "live";
        QTest::newRow("saved") << "saved";
        QTest::newRow("no-audio") << "no-audio";
    }
    void cardRendersLiveAndSaved()
    {
        QFETCH(QString, state);
        // Only the saved state needs a capture with a track; the other two use the meeting from
        // init().
        const CaptureRecord shown = state == "saved" ? meeting(true) : record;
        ScriptedRecording live(shown);
        live.segments = {segment(Speaker::me, 0, "Let's look at the numbers."),
                         segment(Speaker::them, 4, "Revenue is up nine percent.")};
        live.partials = {"and the churn"};
        if (state == "live")
            host->setLive(&live);
        // Made after the host has its recording, so the page is live from the start.
        auto note = page(shown);

        // Set up before the QML is loaded, so warnings from loading count as well.
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/TranscriptCard.qml"), QSize(),
                                   {{"note", QVariant::fromValue(note.get())}, {"live", state == "live"}});
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QQuickItem *root = view.root();
        // A missing item is logged by name, so a failed lookup can be told from the others.
        auto find = [&](const char *name) {
            QQuickItem *item = QmlSmoke::findItem(root, name);
            if (!item)
                qWarning() << "no item" << name;
            return item;
        };
        QCOMPARE(find("liveBadge")->isVisible(), state == "live");
        QCOMPARE(find("consentButton")->isVisible(), state == "live");
        QCOMPARE(find("liveFooter")->isVisible(), state == "live");
        QCOMPARE(find("noRecording")->isVisible(), state == "no-audio");
        // The player may appear after loading, so it is looked up afresh on each try.
        if (state == "saved")
            QTRY_VERIFY(QmlSmoke::findItem(root, "cardPlayer"));
        QVERIFY(!QmlSmoke::grab(*view.window, "transcript-card-" + state).isEmpty());

        // Copying puts the transcript on the clipboard and turns the button into a checkmark.
        QVERIFY(QmlSmoke::click(*view.window, find("copyButton")));
        QTRY_COMPARE(copied.size(), 1);  // made on a worker
        // The live text comes from the recording's segments, starting at 0 s. Both other states
        // read the saved transcript, whose first line is at 3 s.
        QVERIFY(copied.last().startsWith(state == "live" ? "[00:00:00] Me: Let's look" : "[00:00:03] Me: Shall we"));
        QCOMPARE(find("copyButton")->property("symbol").toString(), QStringLiteral("checkmark"));

        // A search hides the title and filters the list; closing it empties the query.
        QVERIFY(QmlSmoke::click(*view.window, find("searchButton")));
        QVERIFY(find("searchField")->isVisible());
        // Set on the card itself, to check that the query is passed down to the list.
        root->setProperty("query", "deck");
        QCOMPARE(find("cardTranscript")->property("query").toString(), QStringLiteral("deck"));
        QVERIFY(QmlSmoke::click(*view.window, find("searchButton")));
        QVERIFY(!find("searchField")->isVisible());
        QCOMPARE(root->property("query").toString(), QString());

        if (state == "live") {
            QCOMPARE(find("sourceLabel")->property("text").toString(),
                     QStringLiteral("Mic + system audio · on this computer"));
            QVERIFY(QmlSmoke::click(*view.window, find("consentButton")));
            QCOMPARE(copied.last(), CaptureDetailModel::consentLine);
            QCOMPARE(find("consentButton")->property("symbol").toString(), QStringLiteral("checkmark"));
            // "Stop & enhance" asks once: the button is disabled while stopping.
            QSignalSpy stopped(root, SIGNAL(stopAndEnhance()));
            QVERIFY(QmlSmoke::click(*view.window, find("stopButton")));
            // The second click must change nothing: one call to the host and one signal are
            // expected below.
            QVERIFY(QmlSmoke::click(*view.window, find("stopButton")));
            QCOMPARE(host->calls, QStringList{"stop"});
            QCOMPARE(stopped.size(), 1);
            QCOMPARE(find("stopButton")->property("title").toString(), QStringLiteral("Stopping…"));
            QVERIFY(!QmlSmoke::grab(*view.window, "transcript-card-stopping").isEmpty());
            // The recording ends: the footer turns to the saved state.
            host->setLive(nullptr);
            // The card is told from outside whether it is live, so clearing the host's recording
            // does not switch it; the test does so as its owner would.
            root->setProperty("live", false);
            QVERIFY(!find("liveBadge")->isVisible());
            // This capture never had a track, so the card ends up like the no-audio state.
            QVERIFY(find("noRecording")->isVisible());
        }
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
        // The recording is a local and the host outlives it, so the host must let go of it first.
        host->setLive(nullptr);
    }

    void capsuleRendersAndToggles()
    {
        // The meeting from init() has an end time. It is removed and saved so that the library,
        // too, holds a capture without an end.
        record.meta.endedAt.reset();  // still being recorded
        QVERIFY(ContextLibrary::shared().save(record));
        ScriptedRecording live(record);
        live.levelHistory = {0.2f, 0.9f, 0.4f};
        host->setLive(&live);
        auto note = page(record);
        QmlSmoke::WarningRecorder warnings;
        // The snippet plays the page around the capsule: it flips cardOpen when the capsule
        // reports a toggle.
        auto view = QmlSmoke::loadSnippet("capsule",
                                          "Rectangle { width: 320; height: 90; color: Theme.paper\n"
                                          "  property alias capsule: capsule\n"
                                          "  AudioControl { id: capsule; objectName: \"capsule\"; x: 20; y: 19\n"
                                          "    onToggled: cardOpen = !cardOpen } }");
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QQuickItem *capsule = QmlSmoke::findItem(view.root(), "capsule");
        // Set only after loading, so the capsule also has to come up without a note and give no
        // warning.
        capsule->setProperty("note", QVariant::fromValue(note.get()));
        QQuickItem *toggle = QmlSmoke::findItem(capsule, "audioToggle");
        QQuickItem *levels = QmlSmoke::findItem(capsule, "levels");
        QTRY_COMPARE(levels->property("levels").toList().size(), 3);
        QVERIFY(QmlSmoke::findItem(capsule, "stopRecording")->isVisible());
        QCOMPARE(toggle->property("help").toString(), QStringLiteral("Live transcript"));
        QVERIFY(!QmlSmoke::grab(*view.window, "audio-capsule-live").isEmpty());

        // The main button opens and closes the card; the chevron and help follow.
        QVERIFY(QmlSmoke::click(*view.window, toggle));
        QVERIFY(capsule->property("cardOpen").toBool());
        QCOMPARE(QmlSmoke::findItem(capsule, "chevron")->property("name").toString(), QStringLiteral("chevron.down"));
        QCOMPARE(toggle->property("help").toString(), QStringLiteral("Hide the transcript"));
        QVERIFY(QmlSmoke::click(*view.window, toggle));
        QVERIFY(!capsule->property("cardOpen").toBool());
        QCOMPARE(QmlSmoke::findItem(capsule, "chevron")->property("name").toString(), QStringLiteral("chevron.up"));

        QVERIFY(QmlSmoke::click(*view.window, QmlSmoke::findItem(capsule, "stopRecording")));
        QCOMPARE(host->calls, QStringList{"stop"});

        // Finished: no stop button, the length instead of the meter.
        host->setLive(nullptr);
        // The host has no recording any more but the capture still has no end time, so there is no
        // length to show yet.
        QCOMPARE(QmlSmoke::findItem(capsule, "length")->property("text").toString(), QStringLiteral("Saved"));
        CaptureRecord ended = *ContextLibrary::shared().record(record.id());
        // 150 seconds are two and a half minutes, shown as "3 min".
        ended.meta.endedAt = ended.meta.startedAt.addSecs(150);
        QVERIFY(ContextLibrary::shared().save(ended));
        // Looks the item up by name on each try instead of keeping a pointer across the update.
        QTRY_COMPARE(QmlSmoke::valueOf(capsule, "length", "text").toString(), QStringLiteral("3 min"));
        QVERIFY(!QmlSmoke::findItem(capsule, "stopRecording")->isVisible());
        QCOMPARE(toggle->property("help").toString(), QStringLiteral("Transcript and playback"));
        QVERIFY(!QmlSmoke::grab(*view.window, "audio-capsule-saved").isEmpty());
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }
};

// The views and their grabs need a GUI application, so the guiless main would not do here.
QTEST_MAIN(NoteCardViewsTest)
#include "test_note_card_views.moc"
