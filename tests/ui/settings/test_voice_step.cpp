#include "library/background_writer.h"
#include "library/context_library.h"
#include "testsupport.h"
#include "ui/settings/voice_step_model.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace TestSupport;

class TestVoiceStep : public QObject
{
    Q_OBJECT
private slots:
    void saveNeedsFortyCharacters_data()
    {
        QTest::addColumn<QString>("samples");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("39") << QString(39, 'a') << false;
        QTest::newRow("40") << QString(40, 'a') << true;
        QTest::newRow("blank lines do not count") << "\n\n  " + QString(39, 'a') + "\n\n" << false;
        // One accented letter written as two code points is one character.
        QTest::newRow("combining marks") << QString(38, 'a') + QString("e\u0301") << false;
        QTest::newRow("combining marks, 40") << QString(39, 'a') + QString("e\u0301") << true;
    }
    void saveNeedsFortyCharacters()
    {
        QFETCH(QString, samples);
        QFETCH(bool, enabled);
        TempHome home;
        VoiceStepModel step;
        step.setSamples(samples);
        QCOMPARE(step.canSave(), enabled);
    }

    void savingChoosesTheVoice()
    {
        TempHome home;
        auto &library = ContextLibrary::shared();
        library.reloadVoices();
        std::optional<QString> chosen;
        VoiceStepModel::selectedID = [&] { return chosen; };
        VoiceStepModel::select = [&](const QString &id) { chosen = id; };

        VoiceStepModel step;
        QCOMPARE(step.name(), QString("My voice"));
        QCOMPARE(step.chosenIndex(), -1);  // no picker without voices
        step.setSamples(QString(50, 'x'));
        step.save();
        QTRY_VERIFY(step.saved());
        QCOMPARE(chosen, std::optional<QString>("my-voice"));
        QCOMPARE(step.voiceIDs(), QStringList{"my-voice"});
        QCOMPARE(step.chosenIndex(), 0);

        step.setName("Crisp Posts");
        step.save();
        QTRY_COMPARE(chosen, std::optional<QString>("crisp-posts"));
        QCOMPARE(step.voiceIDs().size(), 2);
        QCOMPARE(step.voiceIDs().at(step.chosenIndex()), QString("crisp-posts"));
        QVERIFY(QFile::exists(home.root() + "/voices/my-voice.md"));

        step.choose(step.voiceIDs().indexOf("my-voice"));
        QCOMPARE(chosen, std::optional<QString>("my-voice"));

        VoiceStepModel::selectedID = nullptr;
        VoiceStepModel::select = nullptr;
    }

    // Leaving the step or a field saves what can be saved and was not; an
    // edit after a save makes the samples unsaved again.
    void commitSavesWhatIsUnsaved()
    {
        TempHome home;
        ContextLibrary::shared().reloadVoices();
        VoiceStepModel step;
        QVERIFY(step.commit());  // nothing typed: nothing to keep
        step.setSamples("Too short.");
        QVERIFY(!step.commit());
        QVERIFY(!QFile::exists(home.root() + "/voices/my-voice.md"));

        step.setSamples(QString(50, 'x'));
        QVERIFY(step.commit());
        QTRY_VERIFY(step.saved());
        QVERIFY(readAll(home.root() + "/voices/my-voice.md").contains(QByteArray(50, 'x')));
        step.setSamples(QString(50, 'y'));
        QVERIFY(!step.saved());
        QVERIFY(step.commit());
        QTRY_VERIFY(step.saved());
        QVERIFY(readAll(home.root() + "/voices/my-voice.md").contains(QByteArray(50, 'y')));
    }

    // A save that cannot be written answers nothing, also when an older voice
    // of the same slug is loaded. The old voice is a link into /proc, where
    // the atomic save cannot make its temporary file (not even as root).
    void failedWriteIsNotSaved()
    {
        TempHome home;
        auto &library = ContextLibrary::shared();
        QVERIFY(QDir().mkpath(home.root() + "/voices"));
        QVERIFY(QFile::link("/proc/version", home.root() + "/voices/crisp.md"));
        library.reloadVoices();
        QCOMPARE(library.voices().size(), 1);
        QCOMPARE(library.voices().first().id, QString("crisp"));

        QVERIFY(!library.saveVoice("Crisp", "Short sentences."));
        VoiceStepModel step;
        step.setName("Crisp");
        step.setSamples(QString(50, 'x'));
        step.save();
        BackgroundWriter::shared().waitForAll();
        QCoreApplication::processEvents();
        QVERIFY(!step.saved());
    }
};

QTEST_GUILESS_MAIN(TestVoiceStep)
#include "test_voice_step.moc"
