// Uses per engine in the last days, from hand-off files next to captures and
// from Ask turns, against one small library and a fixed clock.
#include "library/context_library.h"
#include "testsupport.h"
#include "ui/core/ask_service.h"
#include "ui/engines/engine_usage.h"

#include <QDir>
#include <QtTest>

using Counts = QHash<QString, int>;

class EngineUsageTest : public QObject
{
    Q_OBJECT
private slots:
    void counts_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<Counts>("expected");
        // recap: the 29-day capture, "RECAP" asked by hand now, an unknown
        // engine id whose question names it. digest: the 29-day capture, the
        // capture started now, a turn with its id, a turn exactly at the cutoff.
        QTest::newRow("30 days") << 30 << Counts{{"recap", 3}, {"digest", 4}};
        QTest::newRow("0 days: only this moment") << 0 << Counts{{"recap", 1}, {"digest", 1}};
        QTest::newRow("31 days reach the older capture and turn")
            << 31 << Counts{{"recap", 4}, {"digest", 5}};
    }

    void counts()
    {
        QFETCH(int, days);
        QFETCH(Counts, expected);
        TestSupport::TempHome home;
        ContextLibrary &library = ContextLibrary::shared();
        library.bootstrap();
        AskService::resetShared();
        const QDateTime now(QDate(2025, 6, 30), QTime(12, 0), Qt::UTC);
        const auto engine = [&](const QString &id, const QString &name, bool hidden) {
            TestSupport::writeFile(library.enginesFolder() + "/" + id + ".md",
                                   ("---\nname: " + name + (hidden ? "\nhidden: true" : "") + "\n---\nGo.\n").toUtf8());
        };
        engine("recap", "Recap", false);
        engine("recap-hidden", "Recap", true);  // same name: the visible one takes questions
        engine("digest", "Digest", false);
        library.reloadEngines(true);

        const auto capture = [&](const QDateTime &at, const QStringList &files) {
            const CaptureRecord record = library.createCapture(CaptureKind::meeting, "Sync", {}, at);
            for (const QString &file : files) {
                QDir().mkpath(QFileInfo(record.folder + "/handoffs/" + file).path());
                TestSupport::writeFile(record.folder + "/handoffs/" + file, "x");
            }
            return record;
        };
        capture(now.addDays(-31).addSecs(1), {"recap.md"});
        capture(now.addDays(-29), {"recap.md", "digest.md", "Recap.md", "gone.md", "notes.txt", "slides/1.md"});
        capture(now, {"digest.md"});
        capture(now.addDays(-1), {});  // no hand-offs folder at all
        library.reloadCaptures();

        AskService &ask = AskService::shared();
        AskThread thread = ask.newThread("Questions");
        const auto turn = [](const QString &question, const QDateTime &at, std::optional<QString> engine = {}) {
            return AskTurn{question, "answer", {}, at, {}, engine};
        };
        thread.turns = {
            turn("whatever", now.addDays(-1), QString("digest")),
            turn("RECAP", now),
            turn("Recap", now.addDays(-2), QString("gone")),
            turn("Digest", now.addDays(-30)),  // exactly at the 30-day cutoff
            turn("digest", now.addDays(-30).addSecs(-1)),
            turn("hello", now),
        };
        ask.save(thread, {});

        QCOMPARE(EngineUsage::counts(EngineUsage::source(), days, now), expected);
        AskService::resetShared();
    }
};

QTEST_GUILESS_MAIN(EngineUsageTest)
#include "test_engine_usage.moc"
