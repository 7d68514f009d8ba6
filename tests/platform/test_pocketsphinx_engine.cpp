// Which PocketSphinx models count as installed, and what the engine asks for.
#include "platform/pocketsphinx_analyzer.h"
#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class PocketSphinxEngineTest : public QObject
{
    Q_OBJECT
private slots:
    void pocketSphinxFindsCompleteModelsOnly()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        auto touch = [&](const QString &rel) {
            QDir().mkpath(QFileInfo(root + '/' + rel).path());
            QVERIFY(TestSupport::writeFile(root + '/' + rel, "x"));
        };
        touch("en-us/en-us/mdef");
        touch("en-us/en-us.lm.bin");
        touch("en-us/cmudict-en-us.dict");
        touch("de-de/de-de/mdef");  // no language model, no dictionary
        touch("notes/readme");
        PocketSphinxEngine ps(root);
        QCOMPARE(ps.installedLocales(), QStringList{"en-US"});
        QCOMPARE(ps.supportedLocales(), QStringList{"en-US"});
        QCOMPARE(ps.bestAudioFormat("en-US"), std::optional<AudioFormat>(AudioFormat{16000, 1}));
        QVERIFY(!ps.bestAudioFormat("de-DE"));
        QCOMPARE(ps.installHint("en-US"), QString("install the package \"pocketsphinx-en-us\""));
        QVERIFY(PocketSphinxEngine(root + "/missing").installedLocales().isEmpty());
    }
};

QTEST_GUILESS_MAIN(PocketSphinxEngineTest)
#include "test_pocketsphinx_engine.moc"
