/*
 * Checks how a wanted language is matched to a speech model and how that model is installed and
 * warmed. A locale name is parsed into language, script and region, then resolved against the
 * locales the engine supports; installing and warming build on the result. The shared engine, the
 * default QLocale and the warmed pair are process-wide, so init and cleanup reset them around each
 * test. The tests then change the fake engine's lists to make models appear and vanish.
 */
#include "fake_speech.h"
#include "speech/speech_assets.h"
#include "testsupport.h"

#include <QtTest>

class SpeechAssetsTest : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeEngine> engine;

private slots:
    void init()
    {
        engine = std::make_shared<FakeEngine>();
        SpeechEngine::setShared(engine);
        // A pair warmed by an earlier test would otherwise be returned here without asking the new
        // engine.
        SpeechAssets::resetWarmed();
    }
    void cleanup()
    {
        SpeechEngine::setShared(nullptr);
        SpeechAssets::resetWarmed();
        QLocale::setDefault(QLocale::c());
    }

    void resolve_data()
    {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QStringList>("supported");
        QTest::addColumn<QString>("expected");  // empty = none
        // en-GB stands before en-AU on purpose, so a pick by list order can be told from one by
        // identifier.
        const QStringList many{"en-GB", "en-AU", "en-US", "fr-FR", "zh-Hant-TW", "zh-Hans-CN", "zh-CN"};
        QTest::newRow("exact wins") << "en-GB" << many << "en-GB";
        QTest::newRow("same region") << "zh-CN" << QStringList{"zh-Hans-CN", "zh-Hant-TW", "zh-CN"} << "zh-CN";
        // No Irish model exists, so the English ones compete by identifier, and en-AU sorts before
        // en-GB and en-US.
        QTest::newRow("no region of its own: first by identifier") << "en-IE" << many << "en-AU";
        QTest::newRow("no region named") << "fr" << QStringList{"fr-FR", "fr-CA"} << "fr-CA";
        QTest::newRow("named script only matches it") << "zh-Hant-HK" << many << "zh-Hant-TW";
        // With no script asked for, the region decides: TW is found in zh-Hant-TW.
        QTest::newRow("no script named matches any") << "zh-TW" << many << "zh-Hant-TW";
        // A script that was asked for must be present in the candidate. sr-RS names none and
        // sr-Cyrl-RS names another, so nothing fits.
        QTest::newRow("script without a candidate") << "sr-Latn-RS" << QStringList{"sr-RS", "sr-Cyrl-RS"} << "";
        QTest::newRow("other language") << "de-DE" << many << "";
        QTest::newRow("no language") << "C" << many << "";
    }
    void resolve()
    {
        QFETCH(QString, wanted);
        QFETCH(QStringList, supported);
        QFETCH(QString, expected);
        const auto result = SpeechAssets::resolve(SpeechLocale::parse(wanted), supported);
        QCOMPARE(result.value_or(QString()), expected);
    }

    void parsesLocaleNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("bcp47");
        QTest::newRow("posix with charset") << "en_US.UTF-8" << "en-US";
        QTest::newRow("modifier") << "de_DE@euro" << "de-DE";
        QTest::newRow("script") << "zh-hant-tw" << "zh-Hant-TW";
        QTest::newRow("language only") << "fr" << "fr";
        // The C locale names no language, so nothing is left once the charset is dropped.
        QTest::newRow("C") << "C.UTF-8" << "";
    }
    void parsesLocaleNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, bcp47);
        QCOMPARE(SpeechLocale::parse(name).bcp47(), bcp47);
    }

    void currentLocaleFallsBackToUsEnglish()
    {
        engine->supported = engine->installed = {"en-GB", "en-US", "de-DE"};
        // Austrian German has no model of its own, so the German one is taken. Japanese has no
        // candidate in any region and falls back to en-US.
        QLocale::setDefault(QLocale("de_AT"));
        QCOMPARE(SpeechLocale::current().bcp47(), QString("de-AT"));
        QCOMPARE(SpeechAssets::resolvedLocale().value_or(""), QString("de-DE"));
        QLocale::setDefault(QLocale("ja_JP"));
        QCOMPARE(SpeechAssets::resolvedLocale().value_or(""), QString("en-US"));
        engine->supported = {"en-GB"};
        // Without a supported en-US the fallback fails too. isInstalled must then be false
        // although the installed list still holds en-US: a locale has to resolve first.
        QVERIFY(!SpeechAssets::resolvedLocale());
        QVERIFY(!SpeechAssets::isInstalled());
    }

    void installReportsOnceOrNamesThePackage()
    {
        QLocale::setDefault(QLocale("en_US"));
        QList<double> reports;
        // Success returns an empty message and reports progress once, as complete.
        QCOMPARE(SpeechAssets::install([&](double f) { reports << f; }), QString());
        QCOMPARE(reports, QList<double>{1.0});

        // Missing: the engine's own words on what to install, the same as
        // missingModel() says; without any model, those for US English.
        QCOMPARE(SpeechAssets::missingModel(), QString());
        engine->installed.clear();
        QCOMPARE(SpeechAssets::install([&](double f) { reports << f; }), QString("Speech recognition needs the model-en-US package."));
        QCOMPARE(SpeechAssets::missingModel(), QString("Speech recognition needs the model-en-US package."));
        engine->supported.clear();
        QCOMPARE(SpeechAssets::install([&](double f) { reports << f; }), QString("Speech recognition needs the model-en-US package."));
        // Still the single report from the first call, so neither failed install claimed any
        // progress.
        QCOMPARE(reports.size(), 1);
    }

    void warmSettlesOnceAfterInstallation()
    {
        TestSupport::TempHome home;
        QLocale::setDefault(QLocale("en_US"));
        engine->installed.clear();
        // A failed warm-up is not remembered, which is what lets the next call succeed once the
        // model is there.
        QVERIFY(!SpeechAssets::warm());
        engine->installed = {"en-US"};
        const auto pair = SpeechAssets::warm();
        QVERIFY(pair);
        QCOMPARE(pair->locale, QString("en-US"));
        QCOMPARE(pair->format, (AudioFormat{16000, 1}));
        // Later changes do not move the settled pair.
        engine->installed.clear();
        engine->format = AudioFormat{8000, 1};
        QCOMPARE(SpeechAssets::warm()->format, (AudioFormat{16000, 1}));
        // Warm has succeeded twice by now, but only the call that settled the pair may log it.
        int warmedLines = 0;
        for (const QString &line : home.logLines())
            warmedLines += line.endsWith("INFO [speech] warmed en-US 16000.0Hz");
        QCOMPARE(warmedLines, 1);
    }
};

QTEST_GUILESS_MAIN(SpeechAssetsTest)
#include "test_speech_assets.moc"
