/*
 * Checks the text an engine is given: the capture text and system prompt of EngineInput, the
 * calendar lines of CalendarExport, and the voices and engines ContextLibrary reads from its
 * folders. Table tests pair a _data slot, which fills rows, with the slot of the same name, which
 * runs once per row. Calendar tests install a fake source, which is process-wide state and is
 * taken out again after each test. The voice and folder tests share one ContextLibrary and work on
 * files below a TempHome; the last two wait for the library's signals and so need a running event
 * loop.
 */
#include "library/calendar_export.h"
#include "library/context_library.h"
#include "library/engine_input.h"
#include "testsupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

using namespace TestSupport;

namespace {
using TestSupport::segment;

// A calendar with a fixed list of events; counts its queries.
class FakeCalendar : public CalendarSource
{
public:
    bool access = true;
    QList<CalendarEvent> all;
    // Mutable because events() is const in the interface but still has to count.
    mutable int queries = 0;

    bool hasFullAccess() const override { return access; }
    QList<CalendarEvent> events(const QDateTime &from, const QDateTime &to) const override
    {
        ++queries;
        QList<CalendarEvent> result;
        for (const CalendarEvent &e : all) {
            // Both bounds are exclusive, so an event that ends exactly at "from" or starts exactly
            // at "to" is left out, while one that merely reaches into the range is returned whole,
            // not clipped.
            if (e.start < to && e.end > from)
                result.append(e);
        }
        return result;
    }
};

QDateTime at(int month, int day, int hour, int minute)
{
    // Local time, so the clock times expected below hold because initTestCase sets the zone first.
    return QDateTime(QDate(2024, month, day), QTime(hour, minute), Qt::LocalTime);
}

// Sets just the times and the title; the flags and attendees keep the defaults of CalendarEvent,
// and the tests below count such an event as busy.
CalendarEvent busyEvent(const QDateTime &start, const QDateTime &end, const QString &title = "Busy thing")
{
    CalendarEvent e;
    e.start = start;
    e.end = end;
    e.title = title;
    return e;
}

// No engine file is parsed here, so usesVoice has to be derived from the inputs by hand to keep
// the two in step.
Engine engineWith(const QString &prompt, const QStringList &inputs = {})
{
    Engine e;
    e.id = "x";
    e.name = "X";
    e.prompt = prompt;
    e.inputs = inputs;
    e.usesVoice = inputs.contains("voice");
    return e;
}


} // namespace

class EngineInputTest : public QObject
{
    Q_OBJECT
private slots:
    // The build rows start at 9:15 UTC and expect "9:15 AM", which holds only while the local zone
    // is UTC; the month and day names need English.
    void initTestCase() { TestSupport::useTimeZoneAndEnglish("UTC"); }
    // Runs after each test and each table row, also after a failed one, so no fake calendar leaks
    // into a test that expects none, such as extrasOnlyForFreeTimes.
    void cleanup() { CalendarExport::setSource(nullptr); }

    void build_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("seconds");  // -1: still recording
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("screen");  // "" for no screen.md
        QTest::addColumn<bool>("withSegments");
        QTest::addColumn<QString>("expected");

        // The bracket stays open on purpose: rows with an end time add the minutes before closing
        // it, the row still recording closes it at once.
        const QString head = "# CAPTURE: Sync (Mar 4, 2024 at 9:15 AM";
        // The segments go in out of order and come out by time. Two neighbours of the same speaker
        // share one line with the first one's time, and 3725.9 s is 1 h + 2 min + 5 s with the
        // fraction dropped: 01:02:05.
        const QString transcript = "## TRANSCRIPT\n[00:00:00] Them: Hi there. Welcome.\n[01:02:05] Me: Budget is 5k.";
        // 120 s / 60 gives 2 min. The notes lose their outer blanks and line breaks.
        QTest::newRow("meeting") << "meeting" << 120 << "  - budget\n\n" << "" << true
                                 << head + " \u00b7 2 min)\n\n## MY NOTES\n- budget\n\n" + transcript;
        // 20 / 60 is 0 whole minutes, which is raised to 1.
        QTest::newRow("short call shows 1 min") << "meeting" << 20 << "" << "" << true
                                                << head + " \u00b7 1 min)\n\n## MY NOTES\n(none)\n\n" + transcript;
        // Minutes are cut, not rounded: 119 / 60 gives 1. Notes made of white space alone count as
        // none.
        QTest::newRow("119 s is 1 min") << "meeting" << 119 << "\n \n" << "" << true
                                        << head + " \u00b7 1 min)\n\n## MY NOTES\n(none)\n\n" + transcript;
        // Without an end time the header has no duration part at all.
        QTest::newRow("still recording") << "meeting" << -1 << "" << "" << true
                                         << head + ")\n\n## MY NOTES\n(none)\n\n" + transcript;
        QTest::newRow("spoken note without words") << "thought" << 60 << "" << "" << false
                                                   << head + " \u00b7 1 min)\n\n## MY NOTES\n(none)\n\n"
                                                                 "## TRANSCRIPT\n(empty)";
        // An end equal to the start still counts as ended, so 1 min is shown. The screen text
        // takes the place of the transcript section, which would otherwise say "(empty)".
        QTest::newRow("screenshot") << "screenshot" << 0 << "" << "Line one\nLine two" << false
                                    << head + " \u00b7 1 min)\n\n## MY NOTES\n(none)\n\n"
                                              "## SCREEN TEXT (from a screenshot)\nLine one\nLine two";
        // Segments are passed here too, yet a session prints no transcript; with no session.md its
        // heading stands with nothing below it.
        QTest::newRow("session without log") << "session" << 60 << "" << "" << true
                                             << head + " \u00b7 1 min)\n\n## MY NOTES\n(none)\n\n"
                                                       "## CLAUDE CODE SESSIONS (my chats with an AI coding agent)\n";
    }
    void build()
    {
        QFETCH(QString, kind);
        QFETCH(int, seconds);
        QFETCH(QString, notes);
        QFETCH(QString, screen);
        QFETCH(bool, withSegments);
        QFETCH(QString, expected);

        QTemporaryDir dir;
        CaptureRecord record;
        record.folder = dir.path();
        record.meta.title = "Sync";
        // The optional is dereferenced unchecked, so a row may use only kinds that fromRaw knows.
        record.meta.kind = *CaptureKinds::fromRaw(kind);
        record.meta.startedAt = QDateTime(QDate(2024, 3, 4), QTime(9, 15), Qt::UTC);
        if (seconds >= 0)
            record.meta.endedAt = record.meta.startedAt.addSecs(seconds);
        if (!screen.isEmpty())
            QVERIFY(writeFile(dir.path() + "/screen.md", screen.toUtf8()));
        QList<TranscriptSegment> segments;
        // Out of time order on purpose, to make build() sort them.
        if (withSegments)
            segments = {segment(Speaker::me, 3725.9, "Budget is 5k."), segment(Speaker::them, 0.4, "Hi there."),
                        segment(Speaker::them, 10, "Welcome.")};
        QCOMPARE(EngineInput::build(record, segments, notes), expected);
    }

    void sessionLogKeepsItsEnd()
    {
        QTemporaryDir dir;
        CaptureRecord record;
        record.folder = dir.path();
        record.meta.kind = CaptureKind::session;
        record.meta.startedAt = QDateTime::currentDateTimeUtc();
        // 500 + 39999 + 1 = 40500 characters, of which the last 40000 are kept: the run of b and
        // the Z. Each a must be gone.
        const QString log = QString(500, 'a') + QString(39999, 'b') + "Z";
        QVERIFY(writeFile(dir.path() + "/session.md", log.toUtf8()));
        const QString text = EngineInput::build(record, {segment(Speaker::me, 1, "ignored")}, "");
        // The heading is part of the compared ending, so this fails if even one a is left between
        // it and the first b.
        QVERIFY(text.endsWith("(my chats with an AI coding agent)\n" + QString(39999, 'b') + "Z"));
        QVERIFY(!text.contains("TRANSCRIPT"));
    }

    void systemPrompt_data()
    {
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<bool>("withVoice");
        QTest::addColumn<QString>("expected");
        // The closing rule follows the prompt, or the voice section when there is one, in each
        // row.
        const QString rule = "\n\nOutput clean markdown only. No preamble, no closing remarks.";
        QTest::newRow("voice asked and given") << QStringList{"transcript", "voice"} << true
                                               << "Write it." + QString("\n\n# VOICE: Plain\nShort sentences.") + rule;
        // A voice needs both sides: the engine must list it as an input and one must be chosen.
        // This row lacks the first, the next row the second.
        QTest::newRow("voice given, not asked") << QStringList{"transcript"} << true << "Write it." + rule;
        QTest::newRow("voice asked, none chosen") << QStringList{"voice"} << false << "Write it." + rule;
    }
    void systemPrompt()
    {
        QFETCH(QStringList, inputs);
        QFETCH(bool, withVoice);
        QFETCH(QString, expected);
        // The three values are id, name and body. The heading is made from the name "Plain"; the
        // id "plain" does not reach the prompt.
        const std::optional<Voice> voice =
            withVoice ? std::optional<Voice>(Voice{"plain", "Plain", "Short sentences."}) : std::nullopt;
        QCOMPARE(EngineInput::systemPrompt(engineWith("Write it.", inputs), voice), expected);
    }

    void extrasOnlyForFreeTimes()
    {
        // The trigger is matched with its capitals, so a prompt that talks of free times in small
        // letters gets nothing added.
        QCOMPARE(EngineInput::extras(engineWith("Propose my free times.")), QString());
        // No calendar configured: the TODAY line alone.
        const QString extras = EngineInput::extras(engineWith("Use MY FREE TIMES."));
        // The date comes from the real clock, so only the start of the line can be compared.
        QVERIFY2(extras.startsWith("\n\nTODAY: "), qPrintable(extras));
        // The two leading line breaks are the only ones, so no free-times heading follows the
        // date.
        QCOMPARE(extras.count('\n'), 2);
    }

    void calendarContext()
    {
        auto calendar = std::make_shared<FakeCalendar>();
        CalendarExport::setSource(calendar);
        const QDateTime now = at(5, 7, 14, 5);  // a Tuesday
        // Tuesday: busy until 15:30. Wednesday: two overlapping events 10:00-11:30.
        // Thursday: exactly 30 free minutes. Friday full. Monday: a 29-minute gap.
        calendar->all = {
            busyEvent(at(5, 7, 9, 0), at(5, 7, 15, 30)),
            busyEvent(at(5, 8, 10, 0), at(5, 8, 11, 0)),
            busyEvent(at(5, 8, 10, 30), at(5, 8, 11, 30)),
            busyEvent(at(5, 9, 8, 0), at(5, 9, 12, 0)),
            busyEvent(at(5, 9, 12, 30), at(5, 9, 18, 0)),
            busyEvent(at(5, 10, 9, 0), at(5, 10, 17, 0)),
            busyEvent(at(5, 13, 9, 0), at(5, 13, 12, 0)),
            busyEvent(at(5, 13, 12, 29), at(5, 13, 17, 0)),
        };
        // Events that never block time, in the middle of Wednesday's free afternoon.
        CalendarEvent allDay = busyEvent(at(5, 8, 14, 0), at(5, 8, 15, 0), "Holiday");
        // The first four of these events sit at 14:00-15:00 on Wednesday; if one of them counted
        // as busy, the expected 11:30-16:00 slot would be split.
        allDay.allDay = true;
        CalendarEvent declined = busyEvent(at(5, 8, 14, 0), at(5, 8, 15, 0), "Declined");
        // The first flag tells whether the attendee is me, the second whether they declined. Only
        // an entry with both set frees the time.
        declined.attendees = {{false, true}, {true, true}};
        // Each of the next events is copied from an earlier one, so the flag taken over has to be
        // cleared for just one reason at a time to be tested.
        CalendarEvent cancelled = allDay;
        cancelled.allDay = false;
        cancelled.cancelled = true;
        CalendarEvent free = cancelled;
        free.cancelled = false;
        free.free = true;
        CalendarEvent acceptedByOthers = cancelled;  // someone else declined: still busy for me
        acceptedByOthers.cancelled = false;
        acceptedByOthers.attendees = {{false, true}};
        // Moved to 16:00-17:00, where it does count: it is why Wednesday's last slot ends at 16:00
        // and not at 17:00.
        acceptedByOthers.start = at(5, 8, 16, 0);
        acceptedByOthers.end = at(5, 8, 17, 0);
        calendar->all << allDay << declined << cancelled << free << acceptedByOthers;

        // Thursday's 12:00-12:30 is just long enough at 30 minutes. Friday has no gap and Monday's
        // 12:00-12:29 is too short, so neither day gets a line.
        QCOMPARE(CalendarExport::context(now),
                 QString("TODAY: Tuesday, May 7, 2024 at 2:05 PM\n\n"
                         "## MY FREE TIMES (weekdays 9:00\u201317:00, my time zone)\n"
                         "- 2024-05-07 Tue: 15:30\u201317:00\n"
                         "- 2024-05-08 Wed: 09:00\u201310:00, 11:30\u201316:00\n"
                         "- 2024-05-09 Thu: 12:00\u201312:30"));
        // Tuesday to Friday and Monday: days without a free slot count towards the five, the
        // weekend is not even asked for.
        QCOMPARE(calendar->queries, 5);  // one per weekday counted

        // Without access the free-times heading goes too, so the text does not claim that there
        // are no free times.
        calendar->access = false;
        QCOMPARE(CalendarExport::context(now), QString("TODAY: Tuesday, May 7, 2024 at 2:05 PM"));
    }

    void freeTimesStart_data()
    {
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("firstSlot");
        // One hour of notice, then up to the next half hour: 14:05 becomes 15:05 and then 15:30.
        QTest::newRow("mid-afternoon") << at(5, 7, 14, 5) << at(5, 7, 15, 30);
        // 15:00 is already on a half hour and stays.
        QTest::newRow("on the hour") << at(5, 7, 14, 0) << at(5, 7, 15, 0);
        // 7:10 becomes 8:30, which lies before working hours, so the day starts at 9:00.
        QTest::newRow("early morning") << at(5, 7, 7, 10) << at(5, 7, 9, 0);
        // 16:40 becomes 18:00, past the end of Friday, and the weekend has no slots.
        QTest::newRow("friday evening skips to monday") << at(5, 10, 16, 40) << at(5, 13, 9, 0);
    }
    void freeTimesStart()
    {
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, firstSlot);
        CalendarExport::setSource(std::make_shared<FakeCalendar>());
        // Five weekdays, slots of at least 30 minutes. The fake has no events, so each day gives
        // one unbroken slot.
        const auto found = CalendarExport::freeTimes(5, 30, from);
        QCOMPARE(found.size(), 5);  // one whole free day per weekday
        QCOMPARE(found.first().start, firstSlot);
    }

    // --- Writing voices ---------------------------------------------------

    void voicesLoadAndSave()
    {
        TempHome home;
        auto &library = ContextLibrary::shared();
        const QString folder = home.root() + "/voices";
        QVERIFY(writeFile(folder + "/casual.md", "No frontmatter here.\n"));
        // A name key that is present but empty stays empty; the file name stands in only when
        // there is no block, as for casual.md.
        QVERIFY(writeFile(folder + "/blank.md", "---\nname:\n---\nbody"));
        QVERIFY(writeFile(folder + "/Zeta.md", "---\nname: Zeta\n---\nz"));
        // A lone 0xff byte is not valid UTF-8, so this file is left out, as is the .txt below:
        // five files, three voices.
        QVERIFY(writeFile(folder + "/bad.md", "---\nname: \xff\n---\n"));
        QVERIFY(writeFile(folder + "/notes.txt", "ignored"));
        library.reloadVoices();
        QCOMPARE(library.voices().size(), 3);
        QCOMPARE(library.voices().at(0), (Voice{"blank", "", "body"}));
        // Sorted by name with capitals before small letters: "", "Zeta", "casual".
        QCOMPARE(library.voices().at(1).name, QString("Zeta"));
        QCOMPARE(library.voices().at(2), (Voice{"casual", "casual", "No frontmatter here.\n"}));

        // No character of "!!!" can go into an id, so a fixed one is used, while the file keeps
        // the name as typed.
        const auto saved = library.saveVoice("!!!", "Sample one.\n\nSample two.");
        QCOMPARE(saved->id, QString("my-voice"));
        QVERIFY(saved->body.startsWith("Write like the samples below. Match their sentence length, rhythm, word "
                                       "choice, and how they open and close.\nNever copy a sentence from them word "
                                       "for word.\n\n## Samples\n\n"));
        QVERIFY(saved->body.endsWith("Sample two."));
        QCOMPARE(readAll(folder + "/my-voice.md"),
                 QByteArray("---\nname: !!!\n---\nWrite like the samples below. Match their sentence length, "
                            "rhythm, word choice, and how they open and close.\nNever copy a sentence from them "
                            "word for word.\n\n## Samples\n\nSample one.\n\nSample two."));

        library.saveVoice("Work Voice", "a");
        // Both names reduce to the id work-voice, so the second save replaces the first: 3 loaded
        // + my-voice + work-voice = 5.
        library.saveVoice("work  voice!", "b");
        QCOMPARE(library.voices().size(), 5);
        QCOMPARE(QString::fromUtf8(readAll(folder + "/work-voice.md")).right(1), QString("b"));

    }

    void pollRereadsEnginesAndVoices()
    {
        TempHome home;
        auto &library = ContextLibrary::shared();
        library.bootstrap();
        QVERIFY(writeFile(home.root() + "/voices/mine.md", "---\nname: Mine\n---\nx"));
        QVERIFY(writeFile(home.root() + "/engines/extra.md", "---\nname: Extra\n---\nDo it."));
        // Created after bootstrap, so voices loaded at the start are not counted.
        QSignalSpy voicesChanged(&library, &ContextLibrary::voicesChanged);
        QSignalSpy tick(&library, &ContextLibrary::pollTick);
        QVERIFY(tick.wait(3000));
        QCOMPARE(library.voices().size(), 1);
        QVERIFY(library.engine("extra"));

        // Unchanged files change nothing; a removed voice goes on the next tick.
        QVERIFY(tick.wait(3000));
        // Still one after two ticks: the first look found the new voice, the second nothing new.
        QCOMPARE(voicesChanged.count(), 1);
        QFile::remove(home.root() + "/voices/mine.md");
        QVERIFY(tick.wait(3000));
        QVERIFY(library.voices().isEmpty());
    }

    // The folders are watched, not polled: at rest nothing is looked at,
    // while a file written in place, a new engine and a folder made again
    // after it was removed show within moments (the slow look comes only
    // every 30 s).
    void foldersAreWatchedNotPolled()
    {
        TempHome home;
        auto &library = ContextLibrary::shared();
        library.bootstrap();
        QSignalSpy tick(&library, &ContextLibrary::pollTick);
        // The looks a change sets off end within moments.
        const auto settle = [&] {
            // Stops at the first 3 s without a tick, or after four ticks, so a library that kept
            // polling fails the check below instead of hanging here.
            for (int looks = 0; looks < 4 && tick.wait(3000); ++looks) {
            }
            tick.clear();
        };
        QVERIFY(writeFile(home.root() + "/voices/mine.md", "---\nname: Mine\n---\nx"));
        // The limit of 5 s is well under the 30 s of the slow look, so a pass needs the watcher.
        QTRY_COMPARE_WITH_TIMEOUT(library.voices().size(), 1, 5000);
        settle();
        QVERIFY(!tick.wait(3000));  // at rest

        QFile voice(home.root() + "/voices/mine.md");
        QVERIFY(voice.open(QIODevice::ReadWrite));
        // "---" with its line break is 4 bytes and "name: " 6, so the value starts at byte 10. The
        // new name has the same length: neither the file's size nor the folder's list of names
        // changes.
        QVERIFY(voice.seek(10) && voice.write("Ours") == 4);  // "name: Mine" becomes "name: Ours"
        voice.close();
        // value(0) gives an empty voice while the list is empty, where at(0) would assert during
        // the retries.
        QTRY_COMPARE_WITH_TIMEOUT(library.voices().value(0).name, QString("Ours"), 5000);

        QVERIFY(writeFile(home.root() + "/engines/extra.md", "---\nname: Extra\n---\nDo it."));
        QTRY_VERIFY_WITH_TIMEOUT(library.engine("extra"), 5000);

        QVERIFY(QDir(home.root() + "/voices").removeRecursively());
        QTRY_VERIFY_WITH_TIMEOUT(library.voices().isEmpty(), 5000);
        QVERIFY(QDir().mkpath(home.root() + "/voices"));
        // Lets the library find the new folder first, so that the next file is written into a
        // folder already being watched.
        settle();
        QVERIFY(writeFile(home.root() + "/voices/later.md", "---\nname: Later\n---\nx"));
        QTRY_COMPARE_WITH_TIMEOUT(library.voices().value(0).name, QString("Later"), 5000);
    }
};

// No window is needed, but the signals, timers and waits above need the event loop of a core
// application.
QTEST_GUILESS_MAIN(EngineInputTest)
#include "test_engine_input.moc"
