// The capture pages: subtitles and dates, app icons, imported chats and their
// resume command, the notes column's file and the title save, and each view
// loaded offscreen.
#include "library/app_log.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "qml_smoke.h"
#include "testsupport.h"
#include "ui/capture/capture_dates.h"
#include "ui/capture/capture_detail_model.h"
#include "ui/capture/capture_icons.h"
#include "ui/capture/notes_column_model.h"
#include "ui/capture/session_chats.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

namespace {

// Every date in these tests falls in March 2025 and is in UTC. init() also sets the tests' time
// zone to UTC, so at(4, 14, 5) reads back as Mar 4, 2:05 PM with no shift.
QDateTime at(int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, minute, second), Qt::UTC);
}

// ICU writes a narrow no-break space before AM/PM.
QString plain(QString text)
{
    return text.replace(QChar(0x202f), QLatin1Char(' '));
}

// Prompt and reply are derived from the id, so a row can be traced back to its entry. The reply
// carries Markdown bold on purpose: chatsAndCopies checks that it reaches the page as HTML.
SessionEntry entry(const QString &id, const QString &session, const QDateTime &time, const QString &folder = "/w/p")
{
    SessionEntry e;
    e.id = id;
    e.session = session;
    e.project = "p";
    e.folder = folder;
    e.time = time;
    e.prompt = "Prompt " + id;
    e.reply = "**done** " + id;
    return e;
}

// Makes the capture in the shared library, so init() must have bootstrapped it first.
// createCapture takes no end time; the end is set on the returned record and saved in a second
// step. A nullopt end stands for a capture that has not ended. The title "Note" is what titleSave
// and viewsLoadWithoutWarnings expect to find.
CaptureRecord capture(CaptureKind kind, const QDateTime &start, std::optional<QDateTime> end, QStringList sources = {})
{
    CaptureRecord r = ContextLibrary::shared().createCapture(kind, "Note", sources, start);
    r.meta.endedAt = end;
    ContextLibrary::shared().save(r);
    return r;
}

} // namespace

// QtTest runs init() and cleanup() around each test function and around each row of a data table,
// so every row starts with a new home, empty recorders and no live capture.
class CapturePagesTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestSupport::TempHome> home_;
    // What the page hooks were told to copy and to show, in call order. No clipboard is involved,
    // so the tests can compare whole lists.
    QStringList copied_;
    QStringList notices_;
    // The id the liveCaptureID hook hands out. The hook reads this field at each call, so a test
    // can start a recording halfway through by assigning it.
    std::optional<QString> live_;

private slots:
    void init()
    {
        // The temporary home has to stand before the library is bootstrapped, and capture() relies
        // on both.
        home_ = std::make_unique<TestSupport::TempHome>();
        TestSupport::useTimeZoneAndEnglish("UTC");
        ContextLibrary::shared().bootstrap();
        copied_.clear();
        notices_.clear();
        live_.reset();
        auto &hooks = CapturePageHooks::shared();
        // The hooks hold a pointer to this test object and live in a shared instance, which is why
        // cleanup() has to replace them.
        hooks.copy = [this](const QString &text) { copied_ << text; };
        hooks.showNotice = [this](const QString &text) { notices_ << text; };
        hooks.liveCaptureID = [this] { return live_; };
    }
    void cleanup()
    {
        // Puts default hooks back first, so nothing can call into this test's fields while its
        // home is being taken down.
        CapturePageHooks::shared() = {};
        home_.reset();
    }

    // Minutes are rounded to the nearest, with halves going up and one minute as the least: 20 s
    // is 0.33 and shows 1, 149 s is 2.48 and shows 2, 150 s is 2.5 and shows 3.
    void detailSubtitle_data()
    {
        QTest::addColumn<int>("seconds");  // -1: no end
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QString>("expected");
        QTest::newRow("20 s") << 20 << QStringList{"mic"} << "Mar 4 \u00b7 1 min \u00b7 Mic only";
        QTest::newRow("90 s") << 90 << QStringList{"mic"} << "Mar 4 \u00b7 2 min \u00b7 Mic only";
        QTest::newRow("149 s") << 149 << QStringList{"mic"} << "Mar 4 \u00b7 2 min \u00b7 Mic only";
        QTest::newRow("150 s") << 150 << QStringList{"mic", "system"} << "Mar 4 \u00b7 3 min \u00b7 Mic + system audio";
        QTest::newRow("no end") << -1 << QStringList{} << "Mar 4 \u00b7 Mic only";
        // Two edge cases in one row: a negative length still shows 1 min, and "System" with a
        // capital letter does not count as the "system" source.
        QTest::newRow("end before start") << -300 << QStringList{"System"} << "Mar 4 \u00b7 1 min \u00b7 Mic only";
    }
    void detailSubtitle()
    {
        QFETCH(int, seconds);
        QFETCH(QStringList, sources);
        QFETCH(QString, expected);
        const QDateTime start = at(4, 9);
        // The value -1 is taken as "no end", so a row cannot ask for an end one second before the
        // start. Other negative values, such as -300, are passed on as real ends.
        const auto r = capture(CaptureKind::thought, start,
                               seconds == -1 ? std::nullopt : std::optional(start.addSecs(seconds)), sources);
        QCOMPARE(CaptureDetailModel::subtitle(r, false), expected);
    }

    void subtitlesByKind()
    {
        const auto thought = capture(CaptureKind::thought, at(4, 9), at(4, 9, 2), {"mic", "system"});
        // The second argument says that the capture is live. It wins over the stored end: the two
        // minutes are left out, and so is the date.
        QCOMPARE(CaptureDetailModel::subtitle(thought, true), QStringLiteral("Mic + system audio \u00b7 Transcribing on this computer"));
        CaptureDetailModel model;
        model.setCaptureID(thought.id());
        QVERIFY(!model.live());
        // Nothing tells the model about this change, yet live() turns true on the next line. The
        // model therefore asks the hook at each call and keeps no answer of its own.
        live_ = thought.id();
        QVERIFY(model.live());
        QVERIFY(model.subtitle().endsWith("Transcribing on this computer"));

        // Pages come and go as the Library moves between places: a start or
        // stop of a recording reaches only those still open.
        QSignalSpy changed(&model, &CaptureDetailModel::changed);
        // Each of these models is destroyed at once. The static recordingChanged() has to reach
        // the open model without touching any of the fifty that are gone, and it has to tell the
        // open one exactly once.
        for (int i = 0; i < 50; ++i)
            delete new CaptureDetailModel;
        CaptureDetailModel::recordingChanged();
        QCOMPARE(changed.size(), 1);

        // A screenshot shows the time it was taken where a thought shows its length, so the end
        // one minute later leaves no trace in the subtitle.
        const auto shot = capture(CaptureKind::screenshot, at(4, 14, 5), at(4, 14, 6));
        QCOMPARE(plain(CaptureDetailModel::subtitle(shot, false)), QStringLiteral("Mar 4, 2:05 PM \u00b7 Screenshot"));

        const auto chats = capture(CaptureKind::session, at(4, 9), at(4, 11));
        // There is no session.json yet. chatRows gives no rows for the missing file, and the
        // subtitle counts zero of both in the plural.
        QCOMPARE(CaptureDetailModel::subtitle(chats, false, CaptureDetailModel::chatRows(chats.folder)), QStringLiteral("Mar 4 \u00b7 0 requests \u00b7 0 Claude Code chats"));
        QVERIFY(TestSupport::writeFile(chats.folder + "/session.json",
                                       SessionEntry::encodeList({entry("1", "s1", at(4, 9))})));
        QCOMPARE(CaptureDetailModel::subtitle(chats, false, CaptureDetailModel::chatRows(chats.folder)), QStringLiteral("Mar 4 \u00b7 1 request \u00b7 1 Claude Code chat"));
        QVERIFY(TestSupport::writeFile(chats.folder + "/session.json",
                                       SessionEntry::encodeList({entry("1", "s1", at(4, 9)), entry("2", "s2", at(4, 10)),
                                                                 entry("3", "s1", at(4, 11))})));
        // The sessions run s1, s2, s1. That makes two chats, because a chat is counted by its
        // session id and not by each change from one session to the next.
        QCOMPARE(CaptureDetailModel::subtitle(chats, false, CaptureDetailModel::chatRows(chats.folder)), QStringLiteral("Mar 4 \u00b7 3 requests \u00b7 2 Claude Code chats"));
        // One entry without its prompt: the whole file counts as unreadable.
        QVERIFY(TestSupport::writeFile(chats.folder + "/session.json",
                                       R"([{"id":"1","session":"s","project":"p","folder":"/w","time":"2025-03-04T09:00:00Z","reply":""}])"));
        QCOMPARE(CaptureDetailModel::subtitle(chats, false, CaptureDetailModel::chatRows(chats.folder)), QStringLiteral("Mar 4 \u00b7 0 requests \u00b7 0 Claude Code chats"));
    }

    // The expected texts depend on the "now" that rowDetail() passes in, 10 March at 18:00. A row
    // of that day shows its clock time, the day before shows "Yesterday", and older rows show
    // month and day. A length follows only for kinds that last and have an end.
    void rowDetail_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("seconds");  // -1: no end
        QTest::addColumn<QString>("expected");
        const int meeting = int(CaptureKind::meeting);
        // 23 * 60 + 10 is 1390 s, or 23.17 minutes, which rounds to 23m.
        QTest::newRow("today, 23 min 10 s") << meeting << at(10, 9, 41) << 23 * 60 + 10 << "9:41 AM \u00b7 23m";
        QTest::newRow("90 s") << meeting << at(10, 9) << 90 << "9:00 AM \u00b7 2m";
        // 29 s would round to zero minutes; the least shown is 1m.
        QTest::newRow("29 s") << int(CaptureKind::clipboard) << at(10, 9) << 29 << "9:00 AM \u00b7 1m";
        QTest::newRow("two hours") << meeting << at(10, 8) << 7200 << "8:00 AM \u00b7 120m";
        QTest::newRow("still recording") << meeting << at(10, 9) << -1 << "9:00 AM";
        // 21:00 on the 9th is only 21 hours before "now". The calendar day decides, not the hours
        // gone by.
        QTest::newRow("yesterday evening") << meeting << at(9, 21) << 600 << "Yesterday \u00b7 10m";
        QTest::newRow("day before") << int(CaptureKind::thought) << at(8, 21) << 60 << "Mar 8 \u00b7 1m";
        // The year is left out even when it differs from the current one, so this row reads like
        // one of this year's.
        QTest::newRow("last year") << meeting << at(8, 21).addYears(-1) << -1 << "Mar 8";
        // This row and the next two do have an end 60 s after the start. Their kinds show the date
        // alone all the same.
        QTest::newRow("screenshot") << int(CaptureKind::screenshot) << at(8, 9) << 60 << "Mar 8";
        QTest::newRow("prep") << int(CaptureKind::prep) << at(8, 9) << 60 << "Mar 8";
        QTest::newRow("session") << int(CaptureKind::session) << at(8, 9) << 60 << "Mar 8";
        QTest::newRow("end before start") << int(CaptureKind::selection) << at(8, 9) << -60 << "Mar 8 \u00b7 1m";
    }
    void rowDetail()
    {
        QFETCH(int, kind);
        QFETCH(QDateTime, start);
        QFETCH(int, seconds);
        QFETCH(QString, expected);
        // A bare record is enough here: the row text is worked out from kind, start, end and
        // "now", so nothing is created in the library.
        CaptureRecord r;
        r.meta.kind = CaptureKind(kind);
        r.meta.startedAt = start;
        if (seconds != -1)
            r.meta.endedAt = start.addSecs(seconds);
        QCOMPARE(plain(CaptureRow::detail(r, at(10, 18))), expected);
    }

    // Without a locale argument the dates follow the English set up in init(). With one, the clock
    // and the order of day and month follow that locale: 14:05 against 2:05 PM.
    void localeTimes()
    {
        QCOMPARE(plain(CaptureDates::shortTime(at(4, 14, 5), QLocale(QLocale::German, QLocale::Germany))), QStringLiteral("14:05"));
        QCOMPARE(plain(CaptureDates::shortTime(at(4, 14, 5))), QStringLiteral("2:05 PM"));
        QCOMPARE(CaptureDates::monthDay(at(4, 14), QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("4. März"));
    }

    // One CaptureMeta is changed step by step, and fields set earlier stay set. Each check
    // therefore also shows which field wins over the others, and moving a step changes what the
    // later ones prove.
    void appIcons()
    {
        using Source = AppIcon::Source;
        CaptureMeta meta;
        meta.kind = CaptureKind::meeting;
        QCOMPARE(CaptureIcons::appIcon(meta), std::optional(Source::app("Notes")));
        meta.eventID = "e1";
        QCOMPARE(CaptureIcons::appIcon(meta), std::optional(Source::app("Calendar")));
        // An empty bundle id counts as none, so the calendar event still decides.
        meta.callAppBundleID = "";
        QCOMPARE(CaptureIcons::appIcon(meta), std::optional(Source::app("Calendar")));
        // A real bundle id beats the event, even while the name of the call app is unset.
        meta.callAppBundleID = "us.zoom.Zoom";
        QCOMPARE(CaptureIcons::appIcon(meta), AppIcons::meeting(std::nullopt, QStringLiteral("us.zoom.Zoom")));
        meta.callApp = "Zoom";
        QVERIFY(CaptureIcons::appIcon(meta) != std::optional(Source::app("Calendar")));
        QCOMPARE(CaptureIcons::appIcon(meta), AppIcons::meeting(QStringLiteral("Zoom"), QStringLiteral("us.zoom.Zoom")));
        // The event and the call app are still filled in, yet a thought gets the Notes icon: the
        // kind is looked at first, and those fields matter only for a meeting.
        meta.kind = CaptureKind::thought;
        QCOMPARE(CaptureIcons::appIcon(meta), std::optional(Source::app("Notes")));
        meta.kind = CaptureKind::prep;
        QCOMPARE(CaptureIcons::appIcon(meta), std::optional(Source::app("Calendar")));
        for (CaptureKind kind : {CaptureKind::screenshot, CaptureKind::selection, CaptureKind::clipboard, CaptureKind::session}) {
            meta.kind = kind;
            QCOMPARE(CaptureIcons::appIcon(meta), std::nullopt);
        }
        // For an upcoming event the link decides. No link, or a link to a host that is no known
        // meeting service, falls back to Calendar; the Zoom address gets another icon.
        PrepEvent event;
        QCOMPARE(CaptureIcons::appIcon(event), Source::app("Calendar"));
        event.link = QUrl("https://example.org/meet");
        QCOMPARE(CaptureIcons::appIcon(event), Source::app("Calendar"));
        event.link = QUrl("https://us02web.zoom.us/j/123");
        QVERIFY(CaptureIcons::appIcon(event) != Source::app("Calendar"));
    }

    // The folder is quoted in every row. The session id stays bare when it consists of letters,
    // digits, dots, dashes and underscores, and is quoted otherwise.
    void resumeCommand_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("command");
        QTest::newRow("plain") << "/home/ana/work" << "9f1c-2b.x_y" << "cd '/home/ana/work' && claude --resume 9f1c-2b.x_y";
        // Inside single quotes a shell has no escape, so the quote is closed, an escaped quote is
        // added and the quoting opens again: it's becomes 'it'\''s'. The doubled backslash is C++
        // spelling for one.
        QTest::newRow("it's") << "/home/ana/it's" << "abc" << "cd '/home/ana/it'\\''s' && claude --resume abc";
        // In quotes the semicolon, the spaces and the tilde are plain text, so the shell sees one
        // argument and not a second command.
        QTest::newRow("hostile id") << "/w" << "x; rm -rf ~" << "cd '/w' && claude --resume 'x; rm -rf ~'";
        QTest::newRow("quote in id") << "/w" << "a'$(id)" << "cd '/w' && claude --resume 'a'\\''$(id)'";
    }
    void resumeCommand()
    {
        QFETCH(QString, folder);
        QFETCH(QString, session);
        QFETCH(QString, command);
        QCOMPARE(SessionChats::resumeCommand(folder, session), command);
    }

    void chatsAndCopies()
    {
        const auto chats = capture(CaptureKind::session, at(4, 9), at(4, 11));
        // The entries are written newest first, and the chat "early" has two different folders.
        // Both the sorting and the choice of folder would go untested if the list were already in
        // order.
        QVERIFY(TestSupport::writeFile(chats.folder + "/session.json",
                                       SessionEntry::encodeList({entry("3", "late", at(4, 11), "/w/b"),
                                                                 entry("2", "early", at(4, 10), "/w/it's"),
                                                                 entry("1", "early", at(4, 9, 30), "/w/a")})));
        CaptureDetailModel model;
        model.setCaptureID(chats.id());
        // A header for each chat, oldest first, then its requests in time order.
        QTRY_COMPARE(model.chatRows()->count(), 5);
        QStringList order;
        // Headers are named by their session and requests by their id, so one list of strings
        // shows the grouping and the order together.
        for (const KeyedRowsModel::Row &row : model.chatRows()->rows())
            order << row.values["kind"].toString() + " " + row.values[row.values["kind"] == "chat" ? "session" : "id"].toString();
        QCOMPARE(order, QStringList({"chat early", "request 1", "request 2", "chat late", "request 3"}));
        const QVariantMap first = model.chatRows()->rows()[1].values;
        QCOMPARE(plain(first["time"].toString()), QStringLiteral("9:30 AM"));
        QVERIFY(first["reply"].toString().contains("<b>done</b>"));
        // The requests of "early" were made in /w/a at 9:30 and in /w/it's at 10:00. The command
        // takes the folder of the earliest one.
        model.copyResumeCommand("early");
        QCOMPARE(copied_, QStringList{"cd '/w/a' && claude --resume early"});
        QCOMPARE(notices_, QStringList{"Copied. Paste it in a terminal."});
        model.copyConsentLine();
        QCOMPARE(copied_.last(), CaptureDetailModel::consentLine);
    }

    // A capture of many chats opens with only the rows on screen built.
    void aLongChatCaptureBuildsOnlyTheRowsOnScreen()
    {
        const auto chats = capture(CaptureKind::session, at(4, 9), at(4, 18));
        QList<SessionEntry> entries;
        // i / 5 puts five requests in each chat, so 2000 entries make 400 chats. At 10 s apart the
        // last one falls 19990 s after 9:00, about 14:33, well within the capture.
        for (int i = 0; i < 2000; ++i)
            entries << entry(QString::number(i), "chat" + QString::number(i / 5), at(4, 9).addSecs(i * 10));
        QVERIFY(TestSupport::writeFile(chats.folder + "/session.json", SessionEntry::encodeList(entries)));
        // Set up before the view is loaded, so that warnings given during loading are recorded
        // too.
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/CaptureDetailView.qml"), QSize(1000, 700), {{"captureID", chats.id()}});
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QTRY_VERIFY_WITH_TIMEOUT(QmlSmoke::countItems(view.root(), "copyResume") > 0, 20000);
        // Each chat header has one copyResume item, so counting these counts the headers built.
        // The limit of 40 leaves room for rows kept ready just off the screen, yet is far below
        // 400.
        const int built = QmlSmoke::countItems(view.root(), "copyResume");
        QVERIFY2(built < 40, qPrintable(QString("%1 of 400 chat headers built").arg(built)));
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    // No reload is asked for between the steps, so the image and text getters must look at the
    // folder anew each time they are called.
    void screenshotFiles()
    {
        const auto shot = capture(CaptureKind::screenshot, at(4, 9), at(4, 9));
        CaptureDetailModel model;
        model.setCaptureID(shot.id());
        QCOMPARE(model.screenImage(), QString());
        QCOMPARE(model.screenText(), QStringLiteral("No text found."));
        // An empty text file differs from a missing one: the placeholder text is for the missing
        // file alone.
        QVERIFY(TestSupport::writeFile(shot.folder + "/screen.md", ""));
        QCOMPARE(model.screenText(), QString(""));
        QVERIFY(TestSupport::writeFile(shot.folder + "/screen.md", "# Total\n\n*42*\n"));
        QCOMPARE(model.screenText(), QStringLiteral("# Total\n\n*42*\n"));
        // A file of the right name is not enough: screenImage stays empty until its content can be
        // read as an image.
        QVERIFY(TestSupport::writeFile(shot.folder + "/screen.png", "not an image"));
        QCOMPARE(model.screenImage(), QString());
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        QVERIFY(image.save(shot.folder + "/screen.png"));
        QVERIFY(model.screenImage().endsWith("/screen.png"));
        QCOMPARE(model.firstTab(), QStringLiteral("Screenshot"));
    }

    void notesColumn()
    {
        const auto note = capture(CaptureKind::thought, at(4, 9), at(4, 9, 5));
        const QString path = note.folder + "/notes.md";
        NotesColumnModel notes;
        notes.setFolder(note.folder);
        // Until load() has run, the model does not know what the file holds. Writing this early
        // edit could replace notes that were not read yet.
        notes.edit("x");  // before loading: not written
        QVERIFY(!QFile::exists(path));
        notes.load();
        QCOMPARE(notes.text(), QString());
        QVERIFY(!QFile::exists(path));
        // The accent takes two bytes in UTF-8 and the emoji four, so the last text is seven bytes
        // long for three visible characters. Comparing bytes shows that no character is cut or
        // converted.
        for (const QString &typed : {"é", "é🙂", "é🙂z"}) {
            notes.edit(typed);
            QTRY_COMPARE(TestSupport::readAll(path), typed.toUtf8());
        }
        // Clearing the text writes an empty file and does not delete it. The write happens in the
        // background, so the test waits for that path before looking at the size.
        notes.edit("");
        BackgroundWriter::shared().waitFor(path);
        QVERIFY(QFile::exists(path));
        QCOMPARE(QFileInfo(path).size(), 0);
        QCOMPARE(notes.status(), QStringLiteral("Saved as you type"));

        // A failed write says so until a write succeeds.
        // Typing on while it fails logs it once, not per keystroke.
        QVERIFY(QDir(note.folder).removeRecursively());
        for (const QString &typed : {"l", "lo", "lost?"})
            notes.edit(typed);
        QVERIFY(!notes.failed());  // told once the writes are done, not before
        QTRY_VERIFY(notes.failed());
        QCOMPARE(notes.text(), QStringLiteral("lost?"));
        QCOMPARE(notes.status(), NotesColumnModel::failedLine);
        QCOMPARE(home_->logLines().filter("ERROR [notes] Cannot write").size(), 1);
        QVERIFY(QDir().mkpath(note.folder));
        notes.edit("kept");
        QTRY_VERIFY(!notes.failed());
        QCOMPARE(TestSupport::readAll(path), QByteArray("kept"));
    }

    void unreadableNotesAreLeftAlone()
    {
        const auto note = capture(CaptureKind::thought, at(4, 9), at(4, 9, 5));
        const QString path = note.folder + "/notes.md";
        // A lone E9 byte is an accented e in Latin-1 but the start of a longer sequence in UTF-8,
        // which the space after it breaks. That space also ends the hex escape: a following letter
        // from a to f would be read as part of the number.
        const QByteArray latin1 = "caf\xe9 notes";
        QVERIFY(TestSupport::writeFile(path, latin1));
        NotesColumnModel notes;
        notes.setFolder(note.folder);
        notes.load();
        QCOMPARE(notes.text(), QString());
        QVERIFY(notes.readOnly());
        QCOMPARE(notes.notice(), NotesColumnModel::unreadableNotice);
        // An edit to read-only notes must be dropped, or the one letter would replace text that
        // the user was never shown.
        notes.edit("a");
        QCOMPARE(TestSupport::readAll(path), latin1);
    }

    void titleSave()
    {
        const auto note = capture(CaptureKind::thought, at(4, 9), at(4, 9, 5));
        CaptureDetailModel model;
        model.setCaptureID(note.id());
        // A title of blanks alone is refused at once. An accepted title is trimmed at both ends,
        // as the next save shows.
        QVERIFY(!model.saveTitle(" \t "));
        QCOMPARE(model.storedTitle(), QStringLiteral("Note"));
        QVERIFY(model.saveTitle("  Pricing idea\t"));
        // The write is waited for under the capture's folder, not under the path of a file, unlike
        // in notesColumn. The title is then read back from disk as well as from the model.
        BackgroundWriter::shared().waitFor(note.folder);
        QCOMPARE(model.storedTitle(), QStringLiteral("Pricing idea"));
        QCOMPARE(ContextLibrary::readMeta(note.folder)->title, QStringLiteral("Pricing idea"));
        // A failed write keeps the stored title and says why.
        QVERIFY(QDir(note.folder).removeRecursively());
        // The failure is reported later through the event loop, after saveTitle has returned. The
        // spy stands before the call so that the signal cannot be missed.
        QSignalSpy told(&model, &CaptureDetailModel::saveErrorChanged);
        model.saveTitle("Lost");
        QVERIFY(told.wait());
        QCOMPARE(model.storedTitle(), QStringLiteral("Pricing idea"));
        QVERIFY(model.saveError().startsWith("The title could not be saved"));
        QVERIFY(!home_->logLines().filter("ERROR [library] Cannot save").isEmpty());
    }

    void viewsLoadWithoutWarnings()
    {
        const auto note = capture(CaptureKind::thought, at(4, 9), at(4, 9, 5));
        QVERIFY(TestSupport::writeFile(note.folder + "/notes.md", "first line"));
        const auto shot = capture(CaptureKind::screenshot, at(4, 9), at(4, 9));
        // At 900 pixels high the image is taller than the 700 pixel view, so the page has to cope
        // with a picture that does not fit at full size.
        QImage image(400, 900, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(shot.folder + "/screen.png"));
        QVERIFY(TestSupport::writeFile(shot.folder + "/screen.md", "Total 42\nDue Friday"));
        const auto chats = capture(CaptureKind::session, at(4, 9), at(4, 11));
        QVERIFY(TestSupport::writeFile(chats.folder + "/session.json",
                                       SessionEntry::encodeList({entry("1", "s1", at(4, 9)), entry("2", "s2", at(4, 10))})));
        // The thought page loads as a running recording and the other two as finished captures, so
        // both states are covered in one pass.
        live_ = note.id();
        for (const auto &[name, id] : {std::pair{"thought", note.id()}, {"screenshot", shot.id()}, {"session", chats.id()}}) {
            // A new recorder for each page keeps a warning from being blamed on the page after it.
            QmlSmoke::WarningRecorder warnings;
            auto view = QmlSmoke::load(QUrl("qrc:/qml/CaptureDetailView.qml"), QSize(1000, 700), {{"captureID", id}});
            QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
            QVERIFY(!QmlSmoke::grab(*view.window, QStringLiteral("capture-%1").arg(name)).isEmpty());
            auto *title = QmlSmoke::findItem(view.root(), "titleField");
            QCOMPARE(title->property("text").toString(), QStringLiteral("Note"));
            QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
        }
    }
};

// The .moc file has to be included below because the Q_OBJECT class is declared in this .cpp and
// not in a header.
QTEST_MAIN(CapturePagesTest)
#include "test_capture_pages.moc"
