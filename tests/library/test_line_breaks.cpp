// Files the user or another program may have written keep every field and
// their line breaks when the app rewrites them: one table over every such
// writer, each file written with LF, CR LF, CR alone, and LF then CR LF.
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/line_breaks.h"
#include "library/settings.h"
#include "memory/librarian_ops.h"
#include "memory/memory_store.h"
#include "platform/vdir_calendar.h"
#include "platform/vdir_reminders.h"
#include "ui/core/ask_service.h"
#include "ui/engines/engine_editor.h"
#include "ui/capture/notes_column_model.h"
#include "ui/notes/note_draft.h"
#include "agents/connectors.h"
#include "fixed_time.h"
#include "testsupport.h"

#include <QDir>
#include <QtTest>

using TestSupport::readAll;
using TestSupport::writeFile;

namespace {

// How a fixture's lines end.
enum class Style { lf, crlf, cr, mixed };

// Expects text with plain LF breaks; a CR LF already in it would become CR CR LF. "a\nb\nc\n" in
// the mixed style gives "a\nb\r\nc\r\n".
QString styled(const QString &lfText, Style style)
{
    switch (style) {
    case Style::lf: return lfText;
    case Style::crlf: return QString(lfText).replace("\n", "\r\n");
    case Style::cr: return QString(lfText).replace("\n", "\r");
    case Style::mixed: {
        // The first line ends in LF, all others in CR LF.
        const qsizetype first = lfText.indexOf('\n');
        // With no break at all, first is -1, so left(0) is empty and mid(0) is the whole text,
        // which comes back unchanged.
        return lfText.left(first + 1) + lfText.mid(first + 1).replace("\n", "\r\n");
    }
    }
    return lfText;
}

// The breaks of a text, in order.
QStringList breaksOf(const QString &text)
{
    QStringList list;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A pair is taken as one break and its LF is skipped, or it would be listed twice. A CR at
        // the very end has no next character and counts as a break of its own. "a\r\nb\r" gives CR
        // LF, then CR.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            list << "\r\n";
            ++i;
        } else if (text[i] == '\r' || text[i] == '\n') {
            list << QString(text[i]);
        }
    }
    return list;
}

// Whether every break of `text` is the style's: for the mix, the first line
// (which no writer changes) keeps its LF and every other line, old or new,
// ends in CR LF.
bool keepsStyle(const QString &text, Style style)
{
    const QStringList breaks = breaksOf(text);
    // The mixed style shares CR LF with the crlf style here. Its first break is the one exception,
    // made in the loop below.
    const QString all = style == Style::cr ? "\r" : style == Style::lf ? "\n" : "\r\n";
    for (qsizetype i = 0; i < breaks.size(); ++i) {
        const QString expected = style == Style::mixed && i == 0 ? QString("\n") : all;
        if (breaks[i] != expected)
            return false;
    }
    // A text without breaks fails, since a file squeezed into one line would otherwise pass with
    // nothing to compare.
    return !breaks.isEmpty();
}

// A file's text, the random ids of new promises and ideas made alike.
QString text(const QString &path)
{
    // A check compares the files of two runs, and new ids differ between them. "^p-3fa09c" becomes
    // "^p-id", while the letter stays so that a promise is not mistaken for an idea. The fixed ids
    // of the fixtures are replaced as well.
    static const QRegularExpression id("\\^([pi])-[0-9a-f]{6}");
    return QString::fromUtf8(readAll(path)).replace(id, "^\\1-id");
}

// Saves into the shared library, so the caller must have set up its temporary home first. The
// meeting runs from 10:00 to 10:30 on 4 March 2025, the day the memory page is expected to show as
// last_seen.
CaptureRecord meeting(const QString &title)
{
    CaptureRecord record = ContextLibrary::shared().createCapture(CaptureKind::meeting, title, {"mic"},
                                                                  QDateTime(QDate(2025, 3, 4), QTime(10, 0)));
    record.meta.endedAt = record.meta.startedAt.addSecs(1800);
    ContextLibrary::shared().save(record);
    return record;
}

// A file of the memory written from `fixture`, changed by `change` through
// the store, and read back.
QString inMemory(const QString &relative, const QString &fixture, const std::function<void(MemoryStore &)> &change)
{
    TestSupport::MemoryFixture memory;
    memory.startMemory();
    const QString path = memory.store->root() + "/" + relative;
    writeFile(path, fixture.toUtf8());
    // The file was written behind the store's back, so the store has to read it again before the
    // change. Otherwise the change would be made to what it knew from before.
    memory.store->reload(true);
    change(*memory.store);
    // Read before the memory is stopped. A change that is written in the background must wait for
    // its write itself, as the ticked promise does.
    const QString written = text(path);
    memory.stopMemory();
    return written;
}

// One writer: it makes its file from the fixture (in the given style), does
// what the app does to it, and returns the file's text afterwards. `fields`
// must all be in that text.
struct Writer
{
    QString name;
    // These are looked for in the LF result. The other styles are compared with that result as a
    // whole, so they need no search of their own.
    QStringList fields;
    // Called twice in a row of the test, first with LF and then with another style, so it has to
    // build its own surroundings and leave nothing behind that the second call would see.
    std::function<QString(Style)> run;
};

// The fixtures are in LF, as styled() needs. They hold more than the writers change, such as the
// suggest and inputs lines here, so that a dropped field shows.
const QString kEngine = "---\nname: Recap\nshortcut: recap\nicon: note\ndescription: Recap it.\nscope: meeting\n"
                        "result: chat\nsuggest: [notes]\nmodel: opus\ninputs: [audience]\nversion: 3\n---\n"
                        "Write it.\n\nKeep it short.\n";
const QString kPage = "---\nname: Ana Lima\ncompany: Northwind\n---\n\n# Ana Lima\n\nMet at the fair.\n\n"
                      "## About\n\n- Likes tea\n\n## Timeline\n\n- 2025-01-02 · hello\n";
const QString kPromises = "# Promises\n\n- [ ] Send deck · Me → [[people/ana|Ana]] ^p-abc123\n"
                          "- [ ] Call Bob · Me → Bob ^p-def456\n";
const QString kIdeas = "# Ideas\n\n- Pilots beat proposals\n  Why a pilot closes deals\n";

// Built anew for the row names and again for each row, which then picks its writer by position.
// The list must therefore come out in the same order each time.
QList<Writer> writers()
{
    return {
        {"engine editor", {"name: Recap 2", "scope: meeting", "model: opus", "inputs: [audience]", "Keep it short."},
         [](Style style) {
             TestSupport::TempHome home;
             auto &library = ContextLibrary::shared();
             library.bootstrap();
             AskService::resetShared();
             Connectors::shared().assign({});
             const QString path = library.enginesFolder() + "/recap.md";
             writeFile(path, styled(kEngine, style).toUtf8());
             library.reloadEngines(true);
             {
                 // The inner block destroys the editor before the wait below, so anything it still
                 // does at its end is included in the file that is read.
                 EngineEditor editor(*library.engine("recap"), false);
                 editor.setName("Recap 2");
                 editor.save();
             }
             // The file is read straight from disk, so writes still in the queue have to be
             // finished first.
             BackgroundWriter::shared().waitForAll();
             AskService::resetShared();
             return text(path);
         }},
        {"built-in engine update", {"name: My notes", "color: red", "model: opus", "version: 2", "My own prompt."},
         [](Style style) {
             TestSupport::TempHome home;
             const QString shipped = home.path() + "/shipped";
             // The shipped engine has version 2 and the user's has 1. The update is expected to
             // raise the version and add the missing model line, while the user's name, colour and
             // prompt stay.
             writeFile(shipped + "/notes.md", "---\nname: Notes\nicon: note\nmodel: opus\nversion: 2\n---\nNew.\n");
             const QString path = home.root() + "/engines/notes.md";
             writeFile(path, styled("---\nname: My notes\nicon: note\nversion: 1\ncolor: red\n---\nMy own prompt.\n", style)
                                 .toUtf8());
             auto &library = ContextLibrary::shared();
             library.setBuiltInEngines(shipped, {{"notes.md", {}}});
             library.installDefaultEnginesIfNeeded();
             return text(path);
         }},
        {"notes column", {"# Plan", "ship beta", "and more"},
         [](Style style) {
             TestSupport::TempHome home;
             ContextLibrary::shared().bootstrap();
             const CaptureRecord record = meeting("Plan");
             writeFile(record.folder + "/notes.md", styled("# Plan\n\n- ship beta\n- call Ann\n", style).toUtf8());
             NotesColumnModel notes;
             notes.setFolder(record.folder);
             notes.load();
             // The column hands over its whole text with a line at the end, not just the change,
             // so the breaks of the old lines have to be recovered from the file.
             notes.edit(notes.text() + "and more\n");
             BackgroundWriter::shared().waitFor(record.folder + "/notes.md");
             return text(record.folder + "/notes.md");
         }},
        {"meeting notes", {"# Plan", "ship beta", "and more"},
         [](Style style) {
             TestSupport::TempHome home;
             ContextLibrary::shared().bootstrap();
             const CaptureRecord record = meeting("Plan");
             writeFile(record.folder + "/notes.md", styled("# Plan\n\n- ship beta\n- call Ann\n", style).toUtf8());
             NoteDraft *draft = NoteDraft::of(record);
             // The new line goes in by a search for "\n", so the draft has to hold LF whatever the
             // file uses. If it held CR LF, nothing would be replaced and the result would lack
             // "and more".
             draft->setText(QString(draft->text()).replace("- call Ann\n", "- call Ann\nand more\n"));
             BackgroundWriter::shared().waitFor(record.folder + "/notes.md");
             const QString written = text(record.folder + "/notes.md");
             NoteDraft::forgetAll();
             return written;
         }},
        {"memory page", {"company: Northwind", "last_seen: 2025-03-04", "Met at the fair.", "- Likes tea",
                         "- Prefers calls", "hello"},
         [](Style style) {
             return inMemory("people/ana.md", styled(kPage, style), [](MemoryStore &store) {
                 LibrarianOps ops;
                 // Adds one fact and a summary to a page that already exists, so the frontmatter,
                 // the About list and the Timeline are all in the rewritten file, next to the
                 // untouched "Met at the fair."
                 ops.people = QList<LibrarianOps::Entity>{
                     {QString("ana"), "Ana Lima", {}, {}, {}, QStringList{"Prefers calls"}, "Kickoff."}};
                 store.apply(ops, meeting("Kickoff"));
             });
         }},
        {"promises.md, added", {"Send deck", "Call Bob", "Book the room"},
         [](Style style) {
             return inMemory("promises.md", styled(kPromises, style), [](MemoryStore &store) {
                 LibrarianOps ops;
                 // One call both adds a promise and closes Bob's, so new lines and changed lines
                 // are checked in the same file.
                 ops.promises = QList<LibrarianOps::Promise>{{"Me", QString("Ana"), "Book the room", {}}};
                 ops.closedPromises = QStringList{"p-def456"};
                 store.apply(ops, meeting("Kickoff"));
             });
         }},
        {"promises.md, ticked", {"# Promises", "- [x] Send deck", "- [ ] Call Bob"},
         [](Style style) {
             // Ticking changes a single line in place. Bob's promise must stay open, which shows
             // that the id picked the right line.
             return inMemory("promises.md", styled(kPromises, style), [](MemoryStore &store) {
                 store.setPromise("p-abc123", true);
                 BackgroundWriter::shared().waitForAll();
             });
         }},
        {"ideas.md", {"Pilots beat proposals", "Why a pilot closes deals", "Small teams ship"},
         [](Style style) {
             return inMemory("ideas.md", styled(kIdeas, style),
                             [](MemoryStore &store) { store.addIdeas({{"Small teams ship", "Why", std::nullopt}}); });
         }},
        {"settings", {"aiProvider=codex", "ownEmail=me@x.io", "offerCallCapture=false"},
         [](Style style) {
             TestSupport::TempHome home;
             const QString path = Settings::defaultPath();
             writeFile(path, styled("[General]\naiProvider=codex\nownEmail=me@x.io\n", style).toUtf8());
             // The two keys are on disk before the settings are pointed at the file. The value set
             // next must join them, not replace them.
             Settings::shared().useFile(path);
             Settings::shared().setValue("offerCallCapture", false);
             BackgroundWriter::shared().waitFor(path);
             return text(path);
         }},
        {"ask thread", {"title: Launch", "Who owns the launch?", "Ana owns it.", "And the date?"},
         [](Style style) {
             TestSupport::TempHome home;
             ContextLibrary::shared().bootstrap();
             AskService::resetShared();
             AskThread thread;
             thread.id = "launch";
             thread.title = "Launch";
             thread.created = QDateTime(QDate(2025, 3, 4), QTime(9, 0));
             thread.turns = {AskTurn{"Who owns the launch?", "Ana owns it.", {}, thread.created, std::nullopt, std::nullopt}};
             const QString path = ContextLibrary::shared().root() + "/asks/launch.md";
             // The thread is rendered, restyled and loaded again before a second turn is added, so
             // this covers reading a file in the style as well as writing it. The id "launch"
             // matches the file name, which makes save() write to the same path.
             writeFile(path, styled(AskService::render(thread, {}), style).toUtf8());
             auto loaded = AskService::load(path);
             loaded->turns << AskTurn{"And the date?", "Friday.", {}, thread.created.addSecs(60), std::nullopt, std::nullopt};
             AskService::shared().save(*loaded, {});
             BackgroundWriter::shared().waitForAll();
             AskService::resetShared();
             return text(path);
         }},
        {"reminders list title", {"Corvalint Bar"},
         [](Style style) {
             TestSupport::TempHome home;
             const QString root = home.path() + "/cals";
             writeFile(root + "/old/displayname", styled("Pelko\n", style).toUtf8());
             // Called for its effect on the file: the title in the existing folder "old" is
             // replaced. With a single line, the mixed style is the same as LF here.
             VdirReminders(root).listFolder();
             return text(root + "/old/displayname");
         }},
    };
}

} // namespace

// Goes from small to large: the merging of breaks on plain strings, then the app's writers on real
// files, then the calendar and reminder folders, where existing files must not change at all. When
// a writer fails, the first table tells whether the merging itself is at fault.
class LineBreaksTest : public QObject
{
    Q_OBJECT

private slots:
    void carried_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QString>("written");
        QTest::newRow("CR LF, line edited") << "a\r\nb\r\nc\r\n" << "a\nB\nc\n" << "a\r\nB\r\nc\r\n";
        QTest::newRow("CR, line added") << "a\rb\r" << "a\nnew\nb\n" << "a\rnew\rb\r";
        // Unchanged lines keep their own break even in a file with three kinds, so c stays with
        // CR.
        QTest::newRow("mix keeps each line's") << "a\nb\r\nc\rd\r\n" << "a\nb\nc\nd\n" << "a\nb\r\nc\rd\r\n";
        // One line was replaced by one line, so B takes over the CR of b rather than the file's
        // usual break.
        QTest::newRow("mix, edited in place") << "a\nb\rc\r\n" << "a\nB\nc\n" << "a\nB\rc\r\n";
        // New lines have no old break to take over. CR LF occurs twice here and LF once, so x and
        // y get CR LF.
        QTest::newRow("mix, new lines take the usual") << "a\nb\r\nc\r\n" << "a\nb\nx\ny\nc\n" << "a\nb\r\nx\r\ny\r\nc\r\n";
        QTest::newRow("lines removed") << "a\r\nb\nc\r\nd\n" << "a\nd\n" << "a\r\nd\n";
        // Here b became two lines, so there is no one-to-one match: both B and b2 get the usual CR
        // LF, and the LF of b is gone.
        QTest::newRow("line edited, one added") << "a\r\nb\nc\r\n" << "a\nB\nb2\nc\n" << "a\r\nB\r\nb2\r\nc\r\n";
        QTest::newRow("no last break stays") << "a\r\nb\r\n" << "a\nb" << "a\r\nb";
        // The old last line had no break of its own. When a line follows it, both take CR LF from
        // the rest of the file.
        QTest::newRow("new last line") << "a\r\nb" << "a\nb\nc\n" << "a\r\nb\r\nc\r\n";
        // With no break in the original there is no style to follow, so the edited text comes back
        // as it is, mix included.
        QTest::newRow("no breaks to keep") << "one line" << "x\r\ny\nz" << "x\r\ny\nz";
        QTest::newRow("edited with CR LF") << "a\rb\r" << "a\r\nb\r\nc\r\n" << "a\rb\rc\r";
    }
    void carried()
    {
        QFETCH(QString, original);
        QFETCH(QString, edited);
        QFETCH(QString, written);
        QCOMPARE(LineBreaks::carried(original, edited), written);
        // With the breaks evened out, the result must equal the edit, so the merging may change
        // breaks but no words.
        QCOMPARE(LineBreaks::toLf(written), LineBreaks::toLf(edited));
    }

    // Each writer in each style: the same fields as from an LF file, and the
    // file's breaks.
    void everyWriterKeepsFieldsAndBreaks_data()
    {
        QTest::addColumn<int>("writer");
        QTest::addColumn<int>("style");
        // Eleven writers in three styles give 33 rows. LF has no rows because it is the reference
        // that each row runs first.
        const QList<Writer> all = writers();
        for (int w = 0; w < all.size(); ++w)
            for (const auto &[style, label] : {std::pair{Style::crlf, "CR LF"}, std::pair{Style::cr, "CR"},
                                               std::pair{Style::mixed, "LF then CR LF"}})
                QTest::newRow(qPrintable(all[w].name + ", " + label)) << w << int(style);
    }
    void everyWriterKeepsFieldsAndBreaks()
    {
        QFETCH(int, writer);
        QFETCH(int, style);
        const Writer w = writers().at(writer);
        const QString fromLf = w.run(Style::lf);
        for (const QString &field : w.fields)
            QVERIFY2(fromLf.contains(field), qPrintable(field + " not in:\n" + fromLf));
        // The reference is checked too. A writer that put CR LF into an LF file would otherwise be
        // caught nowhere, as the comparison below ignores breaks.
        QVERIFY2(keepsStyle(fromLf, Style::lf), qPrintable(fromLf));
        const QString written = w.run(Style(style));
        QCOMPARE(LineBreaks::toLf(written), fromLf);
        // The message spells out the breaks. CR is replaced first, so a CR LF prints as "<CR><LF>"
        // and a lone CR is easy to spot.
        QVERIFY2(keepsStyle(written, Style(style)), qPrintable(QString(written).replace("\r", "<CR>").replace("\n", "<LF>\n")));
    }

    // Adding an event or a reminder writes a new file and leaves the files
    // of other programs as they were, byte for byte.
    void newEventsAndRemindersLeaveOtherFilesAlone()
    {
        TestSupport::TempHome home;
        const QString root = home.path() + "/cals";
        const QString event = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//x//EN\nBEGIN:VEVENT\nUID:e\nSUMMARY:Old\n"
                              "DTSTART:20010101T100000Z\nEND:VEVENT\nEND:VCALENDAR\n";
        const QString todo = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//x//EN\nBEGIN:VTODO\nUID:t\nSUMMARY:Wash\n"
                             "END:VTODO\nEND:VCALENDAR\n";
        // Path and exact bytes of each file, used both to write the files and to compare them
        // after the two additions.
        QHash<QString, QByteArray> before;
        for (const auto &[name, style] : {std::pair{"lf", Style::lf}, std::pair{"crlf", Style::crlf},
                                          std::pair{"cr", Style::cr}, std::pair{"mixed", Style::mixed}}) {
            before[root + "/calendar/" + name + ".ics"] = styled(event, style).toUtf8();
            before[root + "/corvalint-bar/" + name + ".ics"] = styled(todo, style).toUtf8();
        }
        // Gives the folder the title that the reminders look for, in CR LF, so that adding has no
        // reason to make another folder or rewrite the title.
        before[root + "/corvalint-bar/displayname"] = "Corvalint Bar\r\n";
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY(writeFile(it.key(), it.value()));
        VdirCalendar calendar(root);
        const auto target = calendar.calendarForNewEvents();
        // The target is optional and is dereferenced in the next step, so the test has to stop
        // here if no calendar was found.
        QVERIFY(target);
        calendar.save(*target, {"Lunch", QDateTime(QDate(2030, 1, 1), QTime(12, 0)), QDateTime(QDate(2030, 1, 1), QTime(13, 0)), {}});
        QCOMPARE(VdirReminders(root).add({{"Call Ann", {}, std::nullopt}}), 1);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(readAll(it.key()), it.value());
        // Four files in four styles plus the new one make five in each folder. This also shows
        // that the event and the reminder were written as files of their own.
        QCOMPARE(QDir(root + "/calendar").entryList({"*.ics"}).size(), 5);
        QCOMPARE(QDir(root + "/corvalint-bar").entryList({"*.ics"}).size(), 5);
    }
};

QTEST_GUILESS_MAIN(LineBreaksTest)
#include "test_line_breaks.moc"
