// The pill's Ask band and the microphone picker: the band's texts for each
// state of voice asking and the scope, what its keys and buttons do (drawn
// offscreen, keys typed into the field), and the picker's rows and refusals
// over the in-memory sound server.
#include "qml_smoke.h"
#include "memory_sound_server.h"
#include "testsupport.h"

#include "dictation/bar_dictation.h"
#include "library/context_library.h"
#include "library/settings.h"
#include "ui/pill/ask_band.h"
#include "ui/pill/pill_view_model.h"

#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

namespace {

// Voice asking as a test drives it: its two flags and the calls made to it.
struct FakeVoice
{
    bool listening = false;
    bool finishing = false;
    QStringList calls;
    AskBandModel::Voice voice()
    {
        return {[this] { return listening; }, [this] { return finishing; }, [this] { calls << "start"; },
                [this] { calls << "stop"; }, [this] { calls << "finishAndSend"; }};
    }
};

// The app's side of the field: the draft goes round through it.
struct App
{
    QStringList calls;
    explicit App(PillViewModel &pill)
    {
        pill.actions.setAskDraft = [this, &pill](const QString &text) { pill.setAsk(text, pill.askScopeID()); };
        pill.actions.submitAsk = [this, &pill] { calls << "submitAsk " + pill.askDraft(); };
        pill.actions.closeAsk = [this] { calls << "closeAsk"; };
    }
};

PillMode askMode()
{
    return PillMode::ask();
}



} // namespace

class PillAskBandTest : public QObject
{
    Q_OBJECT
private slots:
    void texts_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<bool>("finishing");
        QTest::addColumn<bool>("scoped");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("hint");
        const QString typeOrHold = "Type, or hold " + BarDictation::holdKeyLabel() + " to speak";
        QTest::newRow("not active") << false << false << false << typeOrHold << "mic" << "esc";
        QTest::newRow("not active, scoped") << false << false << true << "Ask about this meeting" << "mic" << "esc";
        QTest::newRow("listening") << true << false << true << "Listening…" << "waveform" << "pause to send";
        QTest::newRow("listening and finishing") << true << true << false << "Listening…" << "waveform" << "sending…";
        QTest::newRow("finishing only") << false << true << false << typeOrHold << "mic" << "sending…";
    }
    void texts()
    {
        QFETCH(bool, listening);
        QFETCH(bool, finishing);
        QFETCH(bool, scoped);
        QTEST(AskBandModel::placeholderFor(listening, scoped), "placeholder");
        QTEST(AskBandModel::voiceSymbolFor(listening), "symbol");
        QTEST(AskBandModel::hintFor(listening, finishing), "hint");
    }

    void holdKeyIsNamed()
    {
        TestSupport::TempHome home;
        QCOMPARE(AskBandModel::placeholderFor(false, false), QString("Type, or hold Right Ctrl to speak"));
    }

    // The chip names the capture and its kind; a capture deleted meanwhile
    // shows no chip and the plain placeholder.
    void scope()
    {
        TestSupport::TempHome home;
        ContextLibrary &library = ContextLibrary::shared();
        library.bootstrap();
        const CaptureRecord shot = library.createCapture(CaptureKind::screenshot, "Whiteboard", {"screen"},
                                                         QDateTime::currentDateTime());
        const CaptureRecord talk = library.createCapture(CaptureKind::thought, "Walk", {"mic"},
                                                         QDateTime::currentDateTime());
        PillViewModel pill;
        AskBandModel band;
        FakeVoice voice;
        band.setVoice(voice.voice());
        band.setPill(&pill);
        QSignalSpy changed(&band, &AskBandModel::changed);

        pill.setAsk({}, shot.id());
        QVERIFY(changed.count() > 0);
        QVERIFY(band.hasScope());
        QCOMPARE(band.scopeTitle(), QString("Whiteboard"));
        QCOMPARE(band.scopeHelp(), QString("Asking about this screenshot"));
        QCOMPARE(band.placeholder(), QString("Ask about this meeting"));
        pill.setAsk({}, talk.id());
        QCOMPARE(band.scopeHelp(), QString("Asking about this note"));

        library.deleteCapture(talk);
        pill.setAsk({}, shot.id());
        pill.setAsk({}, talk.id());
        QVERIFY(!band.hasScope());
        QCOMPARE(band.scopeTitle(), QString());
        QVERIFY(band.placeholder().startsWith("Type, or hold "));
    }

    // Keys stop voice asking only while it listens or finishes; the voice
    // button listens, or sends what was heard.
    void voiceControls()
    {
        TestSupport::TempHome home;
        PillViewModel pill;
        App app(pill);
        AskBandModel band;
        FakeVoice voice;
        band.setVoice(voice.voice());
        band.setPill(&pill);

        band.keyDown();
        band.toggleVoice();
        QCOMPARE(voice.calls, QStringList{"start"});
        voice.calls.clear();
        voice.listening = true;
        band.keyDown();
        band.toggleVoice();
        voice.listening = false;
        voice.finishing = true;
        band.keyDown();
        QCOMPARE(voice.calls, (QStringList{"stop", "finishAndSend", "stop"}));

        band.setDraft("Who owns the launch?");
        QCOMPARE(pill.askDraft(), QString("Who owns the launch?"));
        band.submit();
        band.close();
        QCOMPARE(app.calls, (QStringList{"submitAsk Who owns the launch?", "closeAsk"}));
    }

    // Drawn in the pill for each state of voice asking; typing over a
    // spoken question stops it and the letter still lands in the field;
    // Return sends and Escape closes.
    void drawnAndTyped()
    {
        TestSupport::TempHome home;
        PillViewModel pill;
        App app(pill);
        pill.setContent(askMode());
        pill.setAsk("Who owns", {});
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/PillView.qml"), QSize(),
                                   {{"pill", QVariant::fromValue(&pill)}, {"snapshot", true}});
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QTRY_COMPARE(view.window->size(), view.root()->size().toSize());
        QQuickItem *bandItem = QmlSmoke::findItem(view.root(), "askBand");
        QVERIFY(bandItem);
        auto *band = bandItem->property("model").value<AskBandModel *>();
        QVERIFY(band);
        FakeVoice voice;
        band->setVoice(voice.voice());
        QCOMPARE(int(QmlSmoke::findItem(view.root(), "pillFrame")->width()), 480);
        QCOMPARE(int(QmlSmoke::findItem(view.root(), "pillFrame")->height()), 44);

        QVERIFY(!QmlSmoke::grab(*view.window, "pill-ask-band-idle").isEmpty());
        voice.listening = true;
        band->voiceChanged();
        QCOMPARE(QmlSmoke::findItem(view.root(), "askHint")->property("text").toString(), QString("pause to send"));
        QVERIFY(!QmlSmoke::grab(*view.window, "pill-ask-band-listening").isEmpty());
        voice.listening = false;
        voice.finishing = true;
        band->voiceChanged();
        QCOMPARE(QmlSmoke::findItem(view.root(), "askHint")->property("text").toString(), QString("sending…"));
        QVERIFY(!QmlSmoke::grab(*view.window, "pill-ask-band-finishing").isEmpty());

        // The field takes the focus on its own, on the next turn.
        QQuickItem *field = QmlSmoke::findItem(view.root(), "askField");
        view.window->requestActivate();
        QTRY_VERIFY(field->hasActiveFocus());
        field->setProperty("cursorPosition", 8);
        voice.listening = true;
        voice.finishing = false;
        band->voiceChanged();
        QTest::keyClick(view.window.get(), Qt::Key_Question);
        QCOMPARE(voice.calls, QStringList{"stop"});
        QCOMPARE(field->property("text").toString(), QString("Who owns?"));
        QCOMPARE(pill.askDraft(), QString("Who owns?"));

        QTest::keyClick(view.window.get(), Qt::Key_Return);
        QTest::keyClick(view.window.get(), Qt::Key_Escape);
        QCOMPARE(app.calls, (QStringList{"submitAsk Who owns?", "closeAsk"}));
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }
};

QTEST_MAIN(PillAskBandTest)
#include "test_pill_ask_band.moc"
