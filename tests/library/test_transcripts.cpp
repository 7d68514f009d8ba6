/*
 * Checks how ContextLibrary turns transcript segments into readable text, from joining lines into
 * paragraphs to the files in a capture's folder. The merging, timestamp and word count cases call
 * static functions on values alone and need no set-up. The file case needs a temporary home, then
 * bootstrap(), then a capture whose folder receives the transcript. It relies on the same sorting
 * and time format that the other cases check one by one.
 */
#include "library/context_library.h"
#include "testsupport.h"

#include <QtTest>

namespace {
using TestSupport::segment;
using Para = std::tuple<QString, double, QString>;
// Reduces each segment to speaker name, start and text, so that expected paragraphs can be written
// as plain tuples.
QList<Para> flatten(const QList<TranscriptSegment> &list)
{
    QList<Para> out;
    for (const auto &s : list)
        out.append({Speakers::raw(s.speaker), s.start, s.text});
    return out;
}
} // namespace

class TranscriptsTest : public QObject
{
    Q_OBJECT
private slots:
    void merging()
    {
        const auto me = Speaker::me, them = Speaker::them;
        // Lines of one speaker are joined with a space and keep the first one's start, until
        // another speaker comes in: "Hi" at 12 closes "Hello there", and "So" at 50 opens a new
        // paragraph.
        QCOMPARE(flatten(ContextLibrary::merged({segment(me, 0, "Hello"), segment(me, 10, "there"), segment(them, 12, "Hi"),
                                                  segment(me, 50, "So"), segment(me, 60, "next")})),
                 (QList<Para>{{"Me", 0, "Hello there"}, {"Them", 12, "Hi"}, {"Me", 50, "So next"}}));
        // The 45 s window counts from the paragraph's first line.
        QCOMPARE(flatten(ContextLibrary::merged({segment(me, 0, "a"), segment(me, 20, "b"), segment(me, 40, "c"),
                                                  segment(me, 44.9, "d"), segment(me, 45.0, "e")})),
                 (QList<Para>{{"Me", 0, "a b c d"}, {"Me", 45, "e"}}));
        // Out of order input is sorted (stably) first.
        QCOMPARE(flatten(ContextLibrary::merged({segment(them, 5, "later"), segment(me, 0, "first"), segment(me, 0, "second")})),
                 (QList<Para>{{"Me", 0, "first second"}, {"Them", 5, "later"}}));
    }

    void timestamps_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "00:00:00";
        QTest::newRow("floor") << 59.9 << "00:00:59";
        // 3725.4 s is 3600 + 120 + 5, with the fraction dropped.
        QTest::newRow("hours") << 3725.4 << "01:02:05";
        // Hours run past a day: 90000 / 3600 is 25.
        QTest::newRow("no wrap") << 90000.0 << "25:00:00";
        // Past what a 64-bit integer holds: must stay defined.
        QTest::newRow("1e300") << 1e300 << "277777:46:40";
        // Infinity and NaN give zero, unlike the finite 1e300, which stops at 277777:46:40, or
        // 1,000,000,000 s.
        QTest::newRow("infinity") << qInf() << "00:00:00";
        QTest::newRow("nan") << qQNaN() << "00:00:00";
    }
    void timestamps()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(ContextLibrary::timestamp(seconds), text);
    }

    void wordCounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        // The double space adds no empty word, and the dash standing alone isn't counted.
        QTest::newRow("punctuation") << QString::fromUtf8("Hello,  world — again") << 3;
        QTest::newRow("symbols only") << QString::fromUtf8("... —") << 0;
        QTest::newRow("empty") << "" << 0;
        // The point inside 3.5 doesn't split it.
        QTest::newRow("numbers") << "3.5 kg" << 2;
        // CR LF separates once, and a no-break space separates as a plain one does.
        QTest::newRow("line breaks") << "one\ntwo\r\nthree\u00a0four" << 4;
    }
    void wordCounts()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QCOMPARE(ContextLibrary::wordCount(text), count);
    }

    void files()
    {
        TestSupport::TempHome home;
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        auto rec = lib.createCapture(CaptureKind::meeting, "Standup", {"mic"}, QDateTime::currentDateTime());
        lib.writeTranscript({}, rec);
        // With no segments the file still gets its heading, made from the capture's title.
        QCOMPARE(TestSupport::readAll(rec.folder + "/transcript.md"), QByteArray("# Standup\n\n"));

        // Given latest first, with a line break inside a text, so that sorting and the handling of
        // breaks both show in the output.
        const QList<TranscriptSegment> segs = {segment(Speaker::them, 65, "Second"), segment(Speaker::me, 3, "First\nline")};
        lib.writeTranscript(segs, rec);
        // The second write replaces the first. The Markdown is sorted by start, so 3 s comes
        // before 65 s (00:01:05), and the break inside "First\nline" is kept as it is.
        QCOMPARE(TestSupport::readAll(rec.folder + "/transcript.md"),
                 QByteArray("# Standup\n\n[00:00:03] Me: First\nline\n[00:01:05] Them: Second\n"));
        // The JSON keeps the order it was given.
        QCOMPARE(*ContextLibrary::readTranscript(rec.folder), segs);
    }
};

QTEST_GUILESS_MAIN(TranscriptsTest)
#include "test_transcripts.moc"
