// Which PocketSphinx models count as installed, what the engine asks for, and
// the decoder it loads ahead for the next analyzer.
#include "allow_table.h"
#include "platform/pocketsphinx_analyzer.h"
#include "source_files.h"
#include "testsupport.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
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
        QVERIFY(PocketSphinxEngine(root + "/missing").installedLocales().isEmpty());
        // The failure names what is missing and the command that brings it.
        const QString missing = ps.preload("de-DE");
        QVERIFY2(missing.startsWith("the speech model for de-DE is missing: "), qPrintable(missing));
        QVERIFY2(missing.contains("sudo apt install --reinstall pocketsphinx-de-de"), qPrintable(missing));
    }

    void analyzersStartOnADecoderLoadedAhead()
    {
        PocketSphinxEngine engine;
        if (!engine.model("en-US"))
            QSKIP("the pocketsphinx-en-us model is not installed");
        // Starts an analyzer and answers whether it had to load its decoder.
        auto startLoads = [&engine] {
            const int before = PocketSphinxEngine::loadsAtStart();
            auto analyzer = engine.makeAnalyzer("en-US");
            bool started = false;
            QString error;
            analyzer->start(std::make_shared<SpeechInput>(), {}, [&](const QString &e) {
                started = true;
                error = e;
            });
            if (!QTest::qWaitFor([&] { return started; }, 20000) || !error.isEmpty())
                qWarning() << "the analyzer did not start:" << error;
            analyzer->cancelAndFinishNow();
            return PocketSphinxEngine::loadsAtStart() - before;
        };

        QCOMPARE(startLoads(), 1);  // nothing loaded ahead: the start pays
        // A model not loaded ahead keeps no decoder once its analyzer ended.
        QTRY_COMPARE_WITH_TIMEOUT(PocketSphinxEngine::decodersInMemory(), 0, 20000);
        QVERIFY(!engine.hasDecoderReady("en-US"));
        QCOMPARE(engine.preload("en-US"), QString());
        QVERIFY(engine.hasDecoderReady("en-US"));
        QCOMPARE(engine.preload("en-US"), QString());  // one is ready: nothing more loads
        for (int dictation = 0; dictation < 2; ++dictation) {
            // The one taken comes back once its analyzer ended, for the next start.
            QTRY_VERIFY_WITH_TIMEOUT(engine.hasDecoderReady("en-US"), 20000);
            QCOMPARE(startLoads(), 0);
            QCOMPARE(PocketSphinxEngine::decodersInMemory(), 1);
        }
    }

    // Every place in src/ that makes, frees or re-creates a speech decoder.
    // A decoder costs about 90 MB: one made beside the shelf would neither be
    // reused nor counted, so each is made and freed by the shelf's own
    // decoder type alone; a place added later fails here until it is.
    void decodersAreMadeAndFreedByTheShelfAlone()
    {
        static const QRegularExpression call(QStringLiteral(R"(\b(ps_init|ps_free|ps_reinit|ps_retain)\s*\()"));
        const QHash<QString, QString> allowed{
            {"platform/pocketsphinx_analyzer.cpp ps_init", "makeDecoder: every decoder, wrapped in a Decoder"},
            {"platform/pocketsphinx_analyzer.cpp ps_free", "~Decoder: frees it and hands its memory back"},
        };
        QList<SourceFiles::Found> found;
        QHash<QString, int> seen;
        for (const SourceFiles::File &file : SourceFiles::files(SourceFiles::srcRoot(), {".cpp", ".h"}))
            for (auto m = call.globalMatch(file.code); m.hasNext();) {
                const auto match = m.next();
                QString key = file.name + ' ' + match.captured(1);
                if (++seen[key] > 1)
                    key += " #" + QString::number(seen[key]);  // a second one is a place of its own
                found.append({key, key + " (line " + QString::number(SourceFiles::lineAt(file.text, match.capturedStart())) + ')'});
            }
        const QString mismatch = SourceFiles::tableMismatch(
            found, allowed, "make and free decoders through the shelf's Decoder, not beside it:");
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // What the user reads when a model is missing: the package and the
    // command, or the files a broken install lacks and the command to mend it.
    void installHintNamesWhatIsMissing_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("hint");
        const QString package = "Speech recognition needs the pocketsphinx-en-us package: "
                                "sudo apt install pocketsphinx-en-us";
        QTest::newRow("no model folder") << QStringList{"notes/readme"} << package;
        QTest::newRow("complete") << QStringList{"en-us/en-us/mdef", "en-us/en-us.lm.bin", "en-us/cmudict-en-us.dict"}
                                  << package;
        QTest::newRow("files missing")
            << QStringList{"en-us/en-us/mdef"}
            << "Speech recognition needs en-us.lm.bin, cmudict-en-us.dict in ROOT/en-us (from the pocketsphinx-en-us "
               "package): sudo apt install --reinstall pocketsphinx-en-us";
        QTest::newRow("acoustic model missing")
            << QStringList{"en-us/en-us.lm.bin", "en-us/cmudict-en-us.dict"}
            << "Speech recognition needs en-us/mdef in ROOT/en-us (from the pocketsphinx-en-us package): "
               "sudo apt install --reinstall pocketsphinx-en-us";
    }

    void installHintNamesWhatIsMissing()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, hint);
        QTemporaryDir dir;
        for (const QString &rel : files) {
            QDir().mkpath(QFileInfo(dir.path() + '/' + rel).path());
            QVERIFY(TestSupport::writeFile(dir.path() + '/' + rel, "x"));
        }
        QCOMPARE(PocketSphinxEngine(dir.path()).installHint("en-US"), hint.replace("ROOT", dir.path()));
    }
};

QTEST_GUILESS_MAIN(PocketSphinxEngineTest)
#include "test_pocketsphinx_engine.moc"
