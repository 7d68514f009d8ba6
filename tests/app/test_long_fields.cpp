/*
 * Feeds megabyte-long values to the readers of user-editable files and checks two things: the
 * value a view gets is cut, and saving something else does not write that cut text back. Each
 * entry of readers() is a self-contained scenario that fills a temporary home or an in-memory
 * buffer, loads it through the real reader and, where there is a save, compares the stored text
 * again. The data function turns the map's keys into test rows, and the test looks the chosen
 * scenario up by name. Scenarios with shared stores write their files before bootstrap, and
 * cleanup drops the library and memory singletons between rows.
 */
#include "assistants/chat_reader.h"
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/desktop_entry.h"
#include "library/shown_text.h"
#include "memory/memory_store.h"
#include "platform/vdir_calendar.h"
#include "settled.h"
#include "testsupport.h"
#include "ui/core/ask_service.h"
#include "ui/today/search_index.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <functional>

using TestSupport::readAll;
using TestSupport::writeFile;

namespace {

// A field of a megabyte, as another program (or a hand edit) may leave one.
QString big(char c, qsizetype size = 1000000)
{
    // Callers pass plain ASCII letters, so the character count is also the UTF-8 byte count: the
    // default gives 1,000,000 bytes, just under 1 MiB (1,048,576).
    return QString(size, QChar(c));
}

// What a view is given: the field's head, cut at `limit` characters with "…".
bool isCut(const QString &shown, qsizetype limit)
{
    // The ellipsis is a single UTF-16 unit, hence limit + 1: a limit of 10 would want 10
    // characters of text plus "…", 11 in all. An empty or uncut value fails on the size, so a
    // field that was not read at all cannot pass.
    return shown.size() == limit + 1 && shown.endsWith(QChar(0x2026));
}

// Matches the 2025-03-04-0900 in the file names and the calendar event's DTSTART; fixed in UTC so
// the machine's time zone plays no part.
const QDateTime kStart(QDate(2025, 3, 4), QTime(9, 0), Qt::UTC);

QJsonObject metaIn(const QString &folder)
{
    // Goes straight to the bytes on disk, past the library, so it sees the full text and not the
    // cut copy. A missing or broken file gives an empty object, on which the comparisons fail.
    return QJsonDocument::fromJson(readAll(folder + "/meta.json")).object();
}

// One reader of files the user or another program may write: writes its
// files with megabyte fields in `home`, reads them through the reader,
// checks every shown field is cut, saves another field where the app has
// such a save, and checks the file kept its full text.
using Reader = std::function<void(const TestSupport::TempHome &home)>;

// QVERIFY and QCOMPARE return from the function they stand in, so a scenario must be a lambda
// returning void, and a failed check ends just that scenario.
QMap<QString, Reader> readers()
{
    QMap<QString, Reader> all;
    all["capture meta.json"] = [](const TestSupport::TempHome &home) {
        // The folder's name is also the id the record is looked up by below.
        const QString folder = home.root() + "/captures/2025-03-04-0900-meeting";
        CaptureMeta meta;
        meta.title = "Pricing " + big('t');
        meta.kind = CaptureKind::meeting;
        meta.startedAt = kStart;
        meta.sources = {"mic"};
        // meta.json is read up to 1 MiB: the title takes most of it.
        meta.attendees = QStringList{big('a', 10000), "Bo"};
        meta.attendeeEmails = QStringList{big('e', 10000) + "@acme.com"};
        // The long values add up to about 1,030,000 bytes (title 1,000,008, the others about
        // 10,000 each), which leaves some 18,000 below 1 MiB for the keys and the dates added
        // later. Lengthening a field here can push the file past what is read.
        meta.callApp = big('z', 10000);
        QVERIFY(writeFile(folder + "/meta.json", meta.encode()));
        // Without notes the capture could count as empty and go to the Trash at launch.
        QVERIFY(writeFile(folder + "/notes.md", "agenda\n"));
        // Recovery at launch adds the end time: a rewrite of the whole file.
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        auto record = lib.record("2025-03-04-0900-meeting");
        QVERIFY(record);
        // Shows that recovery really rewrote the file; otherwise the checks for whole text below
        // would only be looking at the bytes written above.
        QVERIFY(record->meta.endedAt);
        QVERIFY(isCut(record->meta.title, ShownText::kName));
        QVERIFY(record->meta.title.startsWith("Pricing ttt"));
        QVERIFY(isCut(record->meta.attendees->value(0), ShownText::kName));
        // List entries are cut one by one: a short name beside a long one comes through unchanged.
        QCOMPARE(record->meta.attendees->value(1), "Bo");
        QVERIFY(isCut(record->meta.attendeeEmails->value(0), ShownText::kName));
        QVERIFY(isCut(*record->meta.callApp, ShownText::kName));
        // Returns a bool because the QtTest macros cannot be used in a lambda that returns a
        // value. The title is left out, as the last step changes it on purpose.
        const auto keptWhole = [&] {
            const QJsonObject o = metaIn(folder);
            return o.value("attendees") == QJsonArray{big('a', 10000), "Bo"}
                   && o.value("attendeeEmails") == QJsonArray{big('e', 10000) + "@acme.com"}
                   && o.value("callApp") == big('z', 10000);
        };
        QCOMPARE(metaIn(folder).value("title").toString(), meta.title);
        QVERIFY(metaIn(folder).contains("endedAt"));
        QVERIFY(keptWhole());
        // Another field saved: the title stays whole in the file.
        record->meta.memorizedAt = kStart.addDays(1);
        // The record still holds the cut title at this point, so a save that wrote its fields as
        // they are would replace a million characters with the short head.
        QVERIFY(lib.save(*record));
        QVERIFY(metaIn(folder).contains("memorizedAt"));
        QCOMPARE(metaIn(folder).value("title").toString(), meta.title);
        QVERIFY(keptWhole());
        // A title the user changed replaces it; the other fields stay whole.
        record->meta.title = "Pricing";
        // "Pricing" is also how the long title begins, so a save that took a matching beginning
        // for "unchanged" would wrongly keep the old title.
        QVERIFY(lib.save(*record));
        QCOMPARE(metaIn(folder).value("title").toString(), "Pricing");
        QVERIFY(keptWhole());
    };
    all["engine file"] = [](const TestSupport::TempHome &home) {
        QVERIFY(writeFile(home.root() + "/engines/odd.md",
                          ("---\nname: " + big('n') + "\ndescription: " + big('d') + "\n---\nSum it up.\n").toUtf8()));
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        const auto engine = lib.engine("odd");
        QVERIFY(engine);
        QVERIFY(isCut(engine->name, ShownText::kName));
        QVERIFY(isCut(engine->description, ShownText::kDescription));
    };
    all["writing voice"] = [](const TestSupport::TempHome &home) {
        const QByteArray text = ("---\nname: " + big('v') + "\n---\nWrite like me.\n").toUtf8();
        QVERIFY(writeFile(home.root() + "/voices/mine.md", text));
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        // Exactly one voice is expected, so first() below is the one written here.
        QCOMPARE(lib.voices().size(), 1);
        QVERIFY(isCut(lib.voices().first().name, ShownText::kName));
        // Another voice saved leaves this one as it was.
        QVERIFY(lib.saveVoice("Short", "A sample."));
        QCOMPARE(readAll(home.root() + "/voices/mine.md"), text);
    };
    all["memory pages"] = [](const TestSupport::TempHome &home) {
        const QString memory = home.root() + "/memory";
        QVERIFY(writeFile(memory + "/people/ana.md",
                          ("---\nname: " + big('n') + "\nrole: " + big('r') + "\ncompany: " + big('c')
                           + "\nemail: ana@acme.com\nlast_seen: 2025-03-05\n---\n\n# Ana\n\n## About\n- " + big('b')
                           + "\n\n## Timeline\n- 2025-03-05 · [[captures/2025-03-05-0900-meeting/transcript|"
                           + big('l') + "]] — " + big('w') + "\n")
                              .toUtf8()));
        // Kept in a variable so that the very same line can be looked for in the file after the
        // rename.
        const QString status = "status: " + big('s');
        QVERIFY(writeFile(memory + "/projects/atlas.md",
                          ("---\nname: " + big('p') + "\n" + status + "\n---\n\n# Atlas\n").toUtf8()));
        MemoryStore &store = MemoryStore::shared();
        store.bootstrap();
        QCOMPARE(store.people().size(), 1);
        const MemoryEntity ana = store.people().first();
        for (const QString &field : {ana.name, ana.role, ana.company, ana.timeline.value(0).source->title})
            QVERIFY(isCut(field, ShownText::kName));
        // value(0) on an empty list gives an empty string, so a bullet that was not parsed fails
        // the check instead of crashing the test.
        QVERIFY(isCut(ana.about.value(0), ShownText::kDescription));
        QVERIFY(isCut(ana.timeline.value(0).text, ShownText::kDescription));
        QCOMPARE(store.projects().size(), 1);
        QVERIFY(isCut(store.projects().first().name, ShownText::kName));
        QVERIFY(isCut(store.projects().first().subtitle, ShownText::kName));
        // The name changed: the status stays whole in the file.
        QVERIFY(TestSupport::settled(store.renameProject("atlas", "Atlas")));
        const QString saved = QString::fromUtf8(readAll(memory + "/projects/atlas.md"));
        // The line breaks on both sides make this match a whole line: a leftover of the long name
        // after "Atlas" would not pass, nor would a shortened status below.
        QVERIFY(saved.contains("\nname: Atlas\n"));
        QVERIFY(saved.contains("\n" + status + "\n"));
        QCOMPARE(store.projects().first().name, "Atlas");
    };
    all["promises and ideas"] = [](const TestSupport::TempHome &home) {
        const QString memory = home.root() + "/memory";
        // One line of over four million characters: text, owner, linked recipient, due, date and
        // the id after "^", which the tick below uses.
        const QString promise = big('p') + " · " + big('o') + " → [[people/ana|" + big('r') + "]] · due " + big('d')
                                + " · 2025-03-05 ^p-1";
        QVERIFY(writeFile(memory + "/promises.md", ("# Promises\n\n- [ ] " + promise + "\n").toUtf8()));
        const QString idea = "**" + big('h') + "** — " + big('a') + " · 2025-03-05 ^i-1";
        QVERIFY(writeFile(memory + "/ideas.md", ("# Ideas\n\n- " + idea + "\n").toUtf8()));
        MemoryStore &store = MemoryStore::shared();
        store.bootstrap();
        QCOMPARE(store.promises().size(), 1);
        const PromiseItem item = store.promises().first();
        QVERIFY(isCut(item.text, ShownText::kDescription));
        QVERIFY(isCut(item.owner, ShownText::kName));
        QVERIFY(isCut(item.recipient, ShownText::kName));
        QVERIFY(isCut(item.due, ShownText::kName));
        // The slug comes from the link's target, people/ana, and so is not affected by the cut of
        // its label.
        QCOMPARE(item.recipientSlug, "ana");
        QCOMPARE(store.ideas().size(), 1);
        QVERIFY(isCut(store.ideas().first().hook, ShownText::kName));
        QVERIFY(isCut(store.ideas().first().angle, ShownText::kDescription));
        // A tick and a new idea: the long lines stay whole.
        QVERIFY(store.setPromise("p-1", true));
        // The tick is written in the background; reading the file before the queue is empty could
        // still show "[ ]".
        BackgroundWriter::shared().waitForAll();
        QCOMPARE(QString::fromUtf8(readAll(memory + "/promises.md")), "# Promises\n\n- [x] " + promise + "\n");
        // The store's own list may catch up later than the file, so this polls while events run.
        QTRY_VERIFY(store.promises().value(0).done);
        QVERIFY(store.addIdeas({{"Short hook", "Short angle", std::nullopt}}));
        // Read with no wait, so addIdeas must have written the file by the time it returns true.
        const QString ideas = QString::fromUtf8(readAll(memory + "/ideas.md"));
        QVERIFY(ideas.contains("Short hook"));
        // The new idea goes above the old one, which must still be the last line, complete with
        // its id.
        QVERIFY(ideas.endsWith("\n- " + idea + "\n"));
    };
    all["calendar"] = [](const TestSupport::TempHome &home) {
        const QString folder = home.path() + "/.calendars/work";
        QVERIFY(writeFile(folder + "/displayname", big('w').toUtf8()));
        // Long property values are folded at 75 octets, as calendar programs
        // write them.
        const auto folded = [](const QByteArray &line) {
            QByteArray out;
            // A continuation line starts with a space that counts towards the 75 octets, so each
            // piece takes 74. A line of 150 bytes becomes pieces of 74, 74 and 2, written as lines
            // of 74, 75 and 3. Cutting by bytes splits no character because the values are ASCII.
            for (qsizetype at = 0; at < line.size(); at += 74)
                out += (at ? "\r\n " : "") + line.mid(at, 74);
            return out + "\r\n";
        };
        const QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\nUID:e1\r\n"
                               "DTSTAMP:20250301T000000Z\r\nDTSTART:20250304T090000Z\r\nDTEND:20250304T100000Z\r\n"
                               + folded("SUMMARY:" + big('s').toUtf8()) + folded("LOCATION:" + big('l').toUtf8())
                               + folded("DESCRIPTION:" + big('d').toUtf8())
                               + folded("ATTENDEE;CN=" + big('c').toUtf8() + ":mailto:bo@acme.com")
                               + "END:VEVENT\r\nEND:VCALENDAR\r\n";
        QVERIFY(writeFile(folder + "/e1.ics", ics));
        QVERIFY(isCut(VdirCalendar::displayName(folder), ShownText::kName));
        // The calendar takes the parent folder that holds the lists, while displayName above takes
        // one list's own folder.
        const VdirCalendar calendar(home.path() + "/.calendars");
        const auto shown = calendar.occurrences(kStart.addDays(-1), kStart.addDays(1));
        QCOMPARE(shown.size(), 1);
        QVERIFY(isCut(shown.first().title, ShownText::kName));
        QVERIFY(isCut(shown.first().location, ShownText::kName));
        QVERIFY(isCut(shown.first().notes, ShownText::kDescription));
        QVERIFY(isCut(shown.first().attendees.value(0).name, ShownText::kName));
        QCOMPARE(readAll(folder + "/e1.ics"), ics);  // another program's event is never rewritten
    };
    all["Ask thread"] = [](const TestSupport::TempHome &home) {
        const QString path = home.root() + "/asks/2025-03-04-0900-pricing.md";
        const QString title = "Pricing " + big('t');
        // The title stands twice, in the front matter and as the heading.
        QVERIFY(writeFile(path, ("---\ntitle: " + title + "\ncreated: 2025-03-04T09:00:00Z\n---\n\n# " + title
                                 + "\n\n### Me · 2025-03-04T09:00:00Z\nWhat did we agree?\n\n### Corvalint Bar\nMay.\n\n")
                                    .toUtf8()));
        auto thread = AskService::load(path);
        QVERIFY(thread);
        QVERIFY(isCut(thread->title, ShownText::kName));
        // What a save writes (a new turn): the title whole.
        thread->turns.append(AskTurn{});
        thread->turns.last().question = "And the price?";
        const QString saved = AskService::render(*thread, {});
        // The line break after the title proves nothing was cut off its end. render returns the
        // text, so the file itself is not touched here.
        QVERIFY(saved.startsWith("---\ntitle: " + title + "\n"));
        // A title the user changed replaces it.
        thread->title = "Pricing";
        QVERIFY(AskService::render(*thread, {}).startsWith("---\ntitle: Pricing\n"));
    };
    all["chat log"] = [](const TestSupport::TempHome &) {
        // The log holds one JSON object per line, so Compact is required: indented output would
        // spread an object over several lines.
        const QByteArray log = QJsonDocument(QJsonObject{{"type", "custom-title"}, {"customTitle", big('t')}})
                                   .toJson(QJsonDocument::Compact)
                               + "\n"
                               + QJsonDocument(QJsonObject{{"type", "user"},
                                                           {"timestamp", "2025-03-04T09:00:00.000Z"},
                                                           {"cwd", "/home/me/code"},
                                                           {"sessionId", "s1"},
                                                           {"uuid", "u1"},
                                                           {"message", QJsonObject{{"role", "user"}, {"content", "hello"}}}})
                                     .toJson(QJsonDocument::Compact)
                               + "\n";
        const auto entries = ClaudeChatReader::parseBytes(log, "s1");
        // Two records make one entry: the custom-title line adds no entry of its own but gives the
        // message its title.
        QCOMPARE(entries.size(), 1);
        QVERIFY(entries.first().title);
        QVERIFY(isCut(*entries.first().title, ShownText::kName));
    };
    all["desktop entry"] = [](const TestSupport::TempHome &) {
        const auto entry = DesktopEntry::parse(("[Desktop Entry]\nName=" + big('n') + "\nExec=odd\n").toUtf8(),
                                               "/usr/share/applications/odd.desktop", "odd.desktop");
        QVERIFY(entry);
        QVERIFY(isCut(entry->name, ShownText::kName));
    };
    all["search snippet"] = [](const TestSupport::TempHome &) {
        // The match sits a million characters in, so a snippet that merely took the head of the
        // line would miss the word.
        const QString line = big('x') + " pricing " + big('y');
        const QString shown = SearchIndex::snippet(line, {"pricing"});
        // A plain upper bound, not isCut, because a snippet around a match may be shortened on
        // both sides.
        QVERIFY(shown.size() < 300);
        QVERIFY(shown.contains("pricing"));
    };
    return all;
}

} // namespace

// Every field read from a file the user or another program may write has a
// bound a view can lay out: each reader, given megabyte values, holds them
// cut, and a save of another field leaves the file's full text. A reader
// that took the whole value would stall its view (or time this test out).
class LongFieldsTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        // Runs after every row, failed ones included, when that row's temporary home is already
        // gone. Without the reset the next row would get stores still filled from it, and counts
        // such as one person or one voice would no longer hold.
        MemoryStore::resetShared();
        ContextLibrary::resetShared();
    }

    void everyReaderCutsAndKeeps_data()
    {
        QTest::addColumn<QString>("reader");
        // Rows come from the map itself, so a scenario added to readers() is run with no change
        // here. Building the map writes no files; that happens when a scenario is called.
        for (const QString &name : readers().keys())
            QTest::newRow(qPrintable(name)) << name;
    }
    void everyReaderCutsAndKeeps()
    {
        QFETCH(QString, reader);
        TestSupport::TempHome home;
        // Keep this call last: a failed check inside the scenario returns to this function, which
        // would carry on with whatever followed.
        readers().value(reader)(home);
    }
};

QTEST_MAIN(LongFieldsTest)
#include "test_long_fields.moc"
