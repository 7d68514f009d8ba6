// The engine editor on a temporary library: saving (in place, unchanged, a
// new engine's first save under its slug), failures shown in the footer,
// outside edits kept, moving to the Trash, the shortcut clash, closing, and
// trying the unsaved draft through Ask with a scripted agent.
#include "agents/connectors.h"
#include "library/context_library.h"
#include "library/text_utils.h"
#include "scripted_provider.h"
#include "testsupport.h"
#include "ui/core/ask_service.h"
#include "ui/ask/ask_views.h"
#include "ui/engines/engine_editor.h"
#include "ui/engines/engines_page.h"
#include "ui/core/library_state.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <unistd.h>

namespace {

// Builds a small valid engine file. The extra text goes inside the frontmatter after the result
// line, so it has to bring its own line feed at the end, or the closing dashes would run into it.
QString engineFile(const QString &id, const QString &name, const QString &shortcut, const QString &scope = "meeting",
                   const QString &extra = {})
{
    return "---\nname: " + name + "\nshortcut: " + shortcut + "\nscope: " + scope + "\nresult: chat\n" + extra
           + "---\nWrite it.\n";
}

// Gives each test a fresh library in a temporary home and clears the shared services around it.
// Those live as long as the process, so without this one test's open editor, thread or connectors
// would show up in the next.
struct Library
{
    // Has to stay the first member: members are set up in the order they are declared, so the
    // temporary home is in place before the shared library is asked for.
    TestSupport::TempHome home;
    ContextLibrary &library = ContextLibrary::shared();
    Library()
    {
        library.bootstrap();
        AskService::resetShared();
        Connectors::shared().assign({});
        // An editor or thread left selected by an earlier test would refer to a file in a home
        // that is gone.
        LibraryState::shared().setEngineEditor(std::nullopt);
        LibraryState::shared().setAskThread(std::nullopt);
    }
    // The body runs before the members are destroyed, so the selection and the Ask service are
    // cleared while the temporary home still exists.
    ~Library()
    {
        LibraryState::shared().setEngineEditor(std::nullopt);
        AskService::resetShared();
    }
    QString path(const QString &id) const { return library.enginesFolder() + "/" + id + ".md"; }
    // Writes the file first and then has the library read the folder again, so the engine returned
    // is the one parsed from disk. The text must parse, because the result is dereferenced without
    // a check.
    Engine add(const QString &id, const QString &text)
    {
        TestSupport::writeFile(path(id), text.toUtf8());
        library.reloadEngines(true);
        return *library.engine(id);
    }
    QString read(const QString &id) const { return QString::fromUtf8(TestSupport::readAll(path(id))); }
};

} // namespace

// Most tests build an EngineEditor directly on an engine from the Library fixture. Those about new
// engines go through EnginesPage instead, because there the page opens the editor and replaces it
// when the engine's id changes. Saves finish later, so their outcome is awaited with QTRY checks.
class EngineEditorTest : public QObject
{
    Q_OBJECT
private slots:
    void savesInPlaceWithAFreshBaseline()
    {
        Library lib;
        const QString text = engineFile("recap", "Recap", "recap", "meeting", "model: sonnet\n");
        EngineEditor editor(lib.add("recap", text), false);
        QVERIFY(!editor.unsaved());
        // The file has no description line, so this edit adds a key rather than changing one.
        editor.setDescription("One line");
        QVERIFY(editor.unsaved());
        editor.save();
        // The save reports back after it returns, so the message is waited for. Once it is there,
        // the checks below can read the file and the state directly.
        QTRY_COMPARE(editor.message(), "Saved");
        QVERIFY(!editor.failed());
        QVERIFY(!editor.unsaved());
        // With no version line in the file, the new key goes to the end of the block, behind the
        // model.
        const QString expected = QString(text).replace("model: sonnet\n", "model: sonnet\ndescription: One line\n");
        QCOMPARE(lib.read("recap"), expected);
        // The baseline moves to the text just written. Without that the form would still count as
        // unsaved and the next save would start from old text.
        QCOMPARE(editor.draft().original, expected);
        QCOMPARE(lib.library.engine("recap")->description, "One line");

        // The next edit that changes the text takes the message away.
        editor.setDescription("One line");
        QVERIFY(editor.hasMessage());
        editor.setDescription("Two");
        QVERIFY(!editor.hasMessage());
    }

    void noChangesWritesNothing()
    {
        Library lib;
        EngineEditor editor(lib.add("recap", engineFile("recap", "Recap", "recap")), false);
        // The file is dated two days back, so any write, even of the same text, would show in its
        // modification time.
        const QDateTime old = QDateTime::currentDateTime().addDays(-2);
        QFile file(lib.path("recap"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        file.close();
        editor.setName("Recap!");
        editor.setName("Recap");  // undone by hand
        // The button is open although the name is back to what it was: an existing engine can
        // always be saved here, and the save itself finds that nothing differs.
        QVERIFY(editor.saveEnabled());
        editor.save();
        QCOMPARE(editor.message(), "No changes to save");
        QVERIFY(!editor.failed());
        // Compared in whole seconds, since file systems store the time with different precision.
        QCOMPARE(QFileInfo(lib.path("recap")).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    }

    void newEngineTakesItsSlugOnFirstSave()
    {
        Library lib;
        EnginesPage page;
        page.newEngine();
        // The id in the shared state tells the page which editor to show. The file first has the
        // neutral name new-engine, as no name has been typed yet.
        QTRY_COMPARE(LibraryState::shared().engineEditor(), std::optional<QString>("new-engine"));
        EngineEditor *editor = page.editor();
        QVERIFY(editor && editor->isNew());
        QVERIFY(!editor->saveEnabled());  // untouched template
        editor->setName("Weekly recap");
        // While the shortcut has not been typed, it follows the name as its slug.
        QCOMPARE(editor->shortcut(), "weekly-recap");
        QVERIFY(editor->saveEnabled());
        editor->save();
        // The first save also moves the file: new-engine.md is gone, weekly-recap.md holds the
        // text and the shared id follows.
        QTRY_COMPARE(LibraryState::shared().engineEditor(), std::optional<QString>("weekly-recap"));
        QVERIFY(!QFile::exists(lib.path("new-engine")));
        QVERIFY(lib.read("weekly-recap").contains("name: Weekly recap\nshortcut: weekly-recap\n"));

        EngineEditor *reopened = page.editor();
        // The new id brings a new editor. The old pointer is only compared here and must not be
        // used any more, since the page may have destroyed what it points to.
        QVERIFY(reopened && reopened != editor);
        QCOMPARE(reopened->engineID(), "weekly-recap");
        QVERIFY(!reopened->isNew());
        QVERIFY(!reopened->hasMessage());
        // Only the first save names the file. Now the engine is no longer new, so another shortcut
        // changes its line and the file stays where it is.
        reopened->setShortcut("recap");
        reopened->save();
        QTRY_COMPARE(reopened->message(), "Saved");
        QCOMPARE(*LibraryState::shared().engineEditor(), "weekly-recap");
        QVERIFY(lib.read("weekly-recap").contains("shortcut: recap\n"));
        QVERIFY(!QFile::exists(lib.path("recap")));
    }

    void typedShortcutStaysAndNamesTheFile()
    {
        Library lib;
        EnginesPage page;
        page.newEngine();
        QTRY_VERIFY(page.editor());
        EngineEditor *editor = page.editor();
        editor->setName("Draft");
        // Typing a shortcut ends the link to the name, so the later name change leaves it alone.
        // The file is then named after the shortcut's slug, my-notes, and not after the name.
        editor->setShortcut("My Notes");
        editor->setName("Something else");
        QCOMPARE(editor->shortcut(), "My Notes");
        editor->save();
        QTRY_COMPARE(LibraryState::shared().engineEditor(), std::optional<QString>("my-notes"));
        QVERIFY(QFile::exists(lib.path("my-notes")));
    }

    void slugOfAnExistingFileSavesInPlace()
    {
        Library lib;
        // The other file has the shortcut other, so the only thing in the way is its file name,
        // not a clash of shortcuts.
        const QString taken = engineFile("taken", "Taken", "other");
        lib.add("taken", taken);
        EnginesPage page;
        page.newEngine();
        QTRY_VERIFY(page.editor());
        EngineEditor *editor = page.editor();
        editor->setName("Taken");
        editor->save();
        QTRY_COMPARE(editor->message(), "Saved");
        // The slug taken already has a file, so the new engine is saved under its present name
        // instead. The other file is not overwritten, and as the id stays, the page keeps the same
        // editor.
        QCOMPARE(*LibraryState::shared().engineEditor(), "new-engine");
        QVERIFY(lib.read("new-engine").contains("name: Taken\nshortcut: taken\n"));
        QCOMPARE(lib.read("taken"), taken);
        QCOMPARE(page.editor(), editor);
    }

    void failedSavesKeepTheForm()
    {
        Library lib;
        EngineEditor editor(lib.add("recap", engineFile("recap", "Recap", "recap")), false);
        // A prompt of blanks counts as empty. The name is changed too, to show that the valid part
        // of an edit is not written when another part is refused.
        editor.setPrompt("   \n");
        editor.setName("Renamed");
        editor.save();
        QTRY_COMPARE(editor.message(), "Not saved: the prompt below the frontmatter is empty");
        QVERIFY(editor.failed());
        QVERIFY(editor.unsaved());
        // The text is checked before anything is written, so the file is still the first version.
        QCOMPARE(lib.read("recap"), engineFile("recap", "Recap", "recap"));

        // A file that cannot be written: its place is taken by a folder (a
        // read-only engines folder as well, for a user other than root).
        editor.setPrompt("Write it again.");
        QVERIFY(!editor.hasMessage());
        // Permissions do not hold back root, but no user can write text to a path that is a
        // folder, so the save fails in either case.
        QVERIFY(QFile::remove(lib.path("recap")));
        QVERIFY(QDir().mkpath(lib.path("recap")));
        QFile::setPermissions(lib.library.enginesFolder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        editor.save();
        QTRY_VERIFY(editor.hasMessage());
        // Given back before the checks, because a failing check leaves the function at once and
        // the temporary home could then not be cleared out.
        QFile::setPermissions(lib.library.enginesFolder(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY2(editor.message().startsWith("Not saved: can't write recap.md: "), qPrintable(editor.message()));
        QVERIFY(editor.failed());
        // After a failure the form holds what was typed and still counts as unsaved, so the save
        // can be tried again.
        QCOMPARE(editor.name(), "Renamed");
        QVERIFY(editor.unsaved());
    }

    void outsideEditsSurviveASave()
    {
        Library lib;
        EngineEditor editor(lib.add("recap", engineFile("recap", "Recap", "recap")), false);
        editor.setName("Recap 2");
        QString outside = lib.read("recap");
        outside.replace("result: chat\n", "result: chat\ntimeout: 90\n").replace("Write it.", "Write it well.");
        // Written past the library, without a reload, so the editor learns of it only when the
        // save reads the file.
        TestSupport::writeFile(lib.path("recap"), outside.toUtf8());
        editor.save();
        QTRY_COMPARE(editor.message(), "Saved");
        // The expected text is the outside version with the one line edited in the form.
        QCOMPARE(lib.read("recap"), QString(outside).replace("name: Recap\n", "name: Recap 2\n"));
        // The prompt was not touched in the form, so after the save the field shows the one from
        // the file. Keeping the old prompt there would make it look like an edit against the new
        // baseline.
        QCOMPARE(editor.prompt(), "Write it well.");
    }

    // A file written with CR LF ends opens as saved and a save from the form
    // changes the edited line alone, ends included.
    void crlfFileKeepsEveryField()
    {
        Library lib;
        // Every line feed is turned into CR LF after the text is built, so the dashes around the
        // frontmatter have those ends as well.
        const QString text = QString(engineFile("recap", "Recap", "recap", "meeting",
                                                "suggest: [notes]\nmodel: opus\ninputs: [audience]\n"
                                                "watch: ~/inbox\nversion: 3\n"))
                                 .replace("\n", "\r\n");
        EngineEditor editor(lib.add("recap", text), false);
        // If a CR stayed on the end of the values, they would differ from the form's and the file
        // would open as already changed.
        QVERIFY(!editor.unsaved());
        QCOMPARE(editor.prompt(), "Write it.");
        editor.setName("Recap 2");
        editor.save();
        QTRY_COMPARE(editor.message(), "Saved");
        QCOMPARE(lib.read("recap"), QString(text).replace("name: Recap\r\n", "name: Recap 2\r\n"));
        const Engine saved = *lib.library.engine("recap");
        // Read from the library after the save, to show that the values parse without a CR stuck
        // to them.
        QCOMPARE(saved.model, "opus");
        QCOMPARE(saved.inputs, QStringList{"audience"});
        QVERIFY(!editor.unsaved());
    }

    // Fields of any size in the file: the engine, its card and the editor
    // hold them cut to what a view lays out, and a save of another field
    // leaves the file's full text as it was.
    void longFieldsAreShownCutAndKept()
    {
        Library lib;
        // 1 << 20 is 1,048,576 letters, far beyond what a view could lay out in one field.
        const QString name = "Recap " + QString(1 << 20, QChar('n'));
        const QString description = QString(1 << 20, QChar('d'));
        const QString text = engineFile("recap", name, "recap", "meeting", "description: " + description + "\n");
        const Engine engine = lib.add("recap", text);
        // 200 characters of the name are kept and the ellipsis makes 201. For the description it
        // is 2000 and the ellipsis.
        QCOMPARE(engine.name.size(), 201);
        QVERIFY(engine.name.startsWith("Recap nnn") && engine.name.endsWith(u'…'));
        QCOMPARE(engine.description.size(), 2001);
        EnginesPage page;
        QVariantMap card;
        // The page hands its cards to QML as maps nested in sections, so the test looks through
        // them by id. If no card matches, the map stays empty and the checks below fail.
        for (const QVariant &section : page.sections())
            for (const QVariant &shown : section.toMap().value("engines").toList())
                if (shown.toMap().value("id") == "recap")
                    card = shown.toMap();
        QCOMPARE(card.value("name").toString(), engine.name);
        QCOMPARE(card.value("description").toString(), engine.description);
        EngineEditor editor(engine, false);
        QCOMPARE(editor.name(), engine.name);
        // The cut name must not count as an edit of the long one, or the next save would write the
        // shortened text into the file.
        QVERIFY(!editor.unsaved());
        editor.setModel("opus");
        editor.save();
        QTRY_COMPARE(editor.message(), "Saved");
        const QString saved = lib.read("recap");
        QVERIFY(saved.contains("\nname: " + name + "\n"));
        QVERIFY(saved.contains("\ndescription: " + description + "\n"));
        // Exactly one line is added, the model, so neither long field was split or dropped on the
        // way.
        QCOMPARE(saved.count('\n'), text.count('\n') + 1);
        QCOMPARE(lib.library.engine("recap")->model, "opus");
    }

    void movesToTheTrash()
    {
        Library lib;
        // This engine comes from bootstrap and was not added by the test. Built-in engines get
        // another text in the dialog and are remembered after they are deleted.
        const auto builtIn = lib.library.engine("followup");
        QVERIFY(builtIn);
        EngineEditor shipped(*builtIn, false);
        QCOMPARE(shipped.deleteTitle(), "Move " + builtIn->name + " to the Trash?");
        QVERIFY(shipped.deleteMessage().startsWith("It's built into Corvalint Bar. Corvalint Bar won't add it back"));
        QSignalSpy closed(&shipped, &EngineEditor::closed);
        shipped.setConfirmDelete(true);
        shipped.remove();  // the file goes to the Trash on a worker
        // closed is sent only once the move is done, so it marks the point from which the file and
        // the list can be checked.
        QTRY_COMPARE(closed.count(), 1);
        QVERIFY(!shipped.confirmDelete());
        QVERIFY(!QFile::exists(builtIn->url));
        QVERIFY(!lib.library.engine("followup"));
        // The deletion is noted under the file's name next to the engines. The file alone being
        // gone could not be told from one that was never installed.
        const auto installed = QJsonDocument::fromJson(TestSupport::readAll(lib.library.enginesFolder() + "/.installed.json"));
        QCOMPARE(installed.object().value("followup.md").toString(), "deleted");

        EngineEditor own(lib.add("mine", engineFile("mine", "Mine", "mine")), false);
        QCOMPARE(own.deleteMessage(), "You can restore the file from the Trash.");
        // The file is taken away behind the editor's back, so there is nothing left to move and
        // the failure path runs.
        QVERIFY(QFile::remove(lib.path("mine")));
        QSignalSpy ownClosed(&own, &EngineEditor::closed);
        own.remove();
        QTRY_VERIFY(own.failed());
        // On failure the editor stays open and shows the reason, so closed must not be sent.
        QCOMPARE(ownClosed.count(), 0);
        QVERIFY2(own.message().startsWith("Couldn't move it to the Trash: "), qPrintable(own.message()));
    }

    void shortcutClash_data()
    {
        // The second column is the id of the engine expected to clash, and empty means no clash.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("clashesWith");
        // The blank, the slash and the capitals are all ignored when comparing, so this meets
        // follow-up.
        QTest::newRow("another engine, typed loosely") << " /Follow-Up" << "other";
        QTest::newRow("a hidden engine") << "inbox" << "hidden";
        // The engine's own entry in the library is left out, otherwise every saved engine would
        // clash with itself.
        QTest::newRow("its own shortcut") << "mine" << "";
        QTest::newRow("a free shortcut") << "free" << "";
        QTest::newRow("another engine's name only") << "other-name" << "";
        // Only a slash and blanks leave nothing to compare, and an empty shortcut clashes with
        // none.
        QTest::newRow("nothing typed") << " / " << "";
    }

    void shortcutClash()
    {
        QFETCH(QString, typed);
        QFETCH(QString, clashesWith);
        Library lib;
        // The name and the shortcut differ on purpose, so that a match on the name would be
        // noticed.
        lib.add("other", engineFile("other", "other-name", "follow-up"));
        lib.add("hidden", engineFile("hidden", "Hidden", "inbox", "meeting", "hidden: true\n"));
        EngineEditor editor(lib.add("mine", engineFile("mine", "Mine", "mine")), false);
        editor.setShortcut(typed);
        const auto clash = editor.clash();
        // No clash is turned into an empty id, so both outcomes go through the same comparison.
        QCOMPARE(clash ? clash->id : QString(), clashesWith);
        if (clash)
            QCOMPARE(editor.clashNote(), "/" + typed + " is also " + clash->name + ". \"/\" runs the first match.");
        else
            QVERIFY(editor.clashNote().isEmpty());
    }

    void closingAsksOnlyAboutChanges()
    {
        Library lib;
        EngineEditor editor(lib.add("recap", engineFile("recap", "Recap", "recap")), false);
        QSignalSpy closed(&editor, &EngineEditor::closed);
        editor.setModel("opus");
        // With changes in the form the request only raises the question; closed is not sent until
        // it is answered.
        editor.requestClose();
        QCOMPARE(closed.count(), 0);
        QVERIFY(editor.confirmDiscard());
        QCOMPARE(editor.discardTitle(), "Discard your changes to Recap?");
        editor.setConfirmDiscard(false);  // Cancel
        QCOMPARE(editor.model(), "opus");
        // The file has no model line, and the draft reads that as sonnet. Choosing it again
        // therefore brings the form back to its start, and the second request closes without
        // asking.
        editor.setModel("sonnet");
        editor.requestClose();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(lib.read("recap"), engineFile("recap", "Recap", "recap"));
    }

    void tryingTheDraft()
    {
        Library lib;
        // The scripted agent takes the place of the real provider, so the test decides when a run
        // ends and with what.
        auto agent = std::make_shared<ScriptedProvider>();
        CommandProviders::setProvider(AIProvider::claude, agent);
        QList<SidebarItem> shown;
        // The function keeps a reference to the local list, so it has to be taken out again before
        // the test returns.
        LibraryState::shared().show = [&](const SidebarItem &item) { shown << item; };
        AskService &ask = AskService::shared();

        // With the library scope there is always something to run on, so the label names no
        // target.
        EngineEditor editor(lib.add("digest", engineFile("digest", "Digest", "digest", "library")), false);
        QCOMPARE(editor.tryLabel(), "Try it now");
        QCOMPARE(editor.tryState(), "none");
        editor.setName("Digest draft");  // unsaved: the try runs the draft
        editor.tryOn();
        // Each try has a thread of its own; the id is kept to show that the second try does not go
        // on in the first.
        const QString first = editor.tryThreadText();
        // The state is running at once, before the agent has been started, which is waited for
        // below. That closes the button against a second click in between.
        QCOMPARE(editor.tryState(), "running");
        QCOMPARE(editor.tryTitle(), "your library");
        QVERIFY(!editor.tryEnabled());
        QCOMPARE(editor.runningText(), "Running Digest draft without saving…");
        QTRY_COMPARE(agent->started(), 1);
        // The prompt may travel in any of the three parts of the request, so they are searched
        // together.
        QVERIFY((agent->last().context + agent->last().instruction + agent->last().systemPrompt).contains("Write it."));

        editor.stopTry();
        QCOMPARE(editor.tryState(), "stopped");
        QVERIFY(editor.tryEnabled());

        editor.tryOn();
        QVERIFY(editor.tryThreadText() != first);
        QTRY_COMPARE(agent->started(), 2);
        // The answer is shown with its Markdown turned into HTML, while the ACTION line becomes
        // the note that the mail is ready. Nothing is sent from here.
        agent->reply("Digest draft", AgentResult::success("It went **well**.\nACTION: mail"));
        QTRY_COMPARE(editor.tryState(), "answer");
        QVERIFY2(editor.tryAnswer().contains("<b>well</b>"), qPrintable(editor.tryAnswer()));
        QCOMPARE(editor.tryReady(), "Ready for Email. Review it in Ask; nothing runs until you confirm.");
        editor.openInAsk();
        QCOMPARE(*LibraryState::shared().askThread(), editor.tryThreadText());
        // Opening in Ask takes two steps, the thread in the shared state and the change of page;
        // the list shows the page was asked for exactly once.
        QCOMPARE(shown, QList<SidebarItem>{SidebarItem::page(SidebarItem::Kind::ask)});

        editor.tryOn();
        QTRY_COMPARE(agent->started(), 3);
        agent->reply("Digest draft", AgentResult::fail(AgentFailure::failed("the quota is used up")));
        QTRY_COMPARE(editor.tryState(), "error");
        QVERIFY2(editor.tryError().contains("the quota is used up"), qPrintable(editor.tryError()));
        // After three tries the file still has its old name: a try runs on the draft in memory and
        // never saves it.
        QVERIFY(!lib.read("digest").contains("Digest draft"));

        // A draft that does not parse is not sent.
        editor.setPrompt("");
        editor.tryOn();
        QCOMPARE(editor.message(), "Add a name and a prompt first.");
        QVERIFY(editor.failed());
        // The count stays at 3, so the empty prompt was refused before the agent was asked.
        QCOMPARE(agent->started(), 3);

        LibraryState::shared().show = nullptr;
        // The provider is registered for the whole process and would otherwise serve the tests
        // that follow.
        CommandProviders::setProvider(AIProvider::claude, nullptr);
    }

    void tryTargets()
    {
        Library lib;
        EngineEditor editor(lib.add("recap", engineFile("recap", "Recap", "recap")), false);
        const QDateTime start = QDateTime::currentDateTime().addDays(-1);
        // Makes a capture that counts as over. createCapture leaves it open, so the end is set ten
        // minutes after the start and saved in a second step.
        const auto finished = [&](CaptureKind kind, const QString &title, const QDateTime &at) {
            CaptureRecord record = lib.library.createCapture(kind, title, {}, at);
            record.meta.endedAt = at.addSecs(600);
            lib.library.save(record);
        };
        QVERIFY(!editor.tryAvailable());  // no meeting at all
        // Has no end time, which is what marks a meeting as still being recorded.
        lib.library.createCapture(CaptureKind::meeting, "Live call", {}, QDateTime::currentDateTime());
        finished(CaptureKind::thought, "A thought", QDateTime::currentDateTime());
        QVERIFY(!editor.tryAvailable());  // still recording; a thought never counts
        finished(CaptureKind::meeting, "Monday sync", start);
        finished(CaptureKind::meeting, "Tuesday sync", start);
        // Both meetings start at the same moment, so their order is the library's choice. The test
        // takes the first one from its list instead of assuming which it is.
        QString firstListed;
        for (const CaptureRecord &capture : lib.library.captures())
            if (capture.meta.title.endsWith("sync")) {
                firstListed = capture.meta.title;
                break;
            }
        QTRY_COMPARE(editor.tryLabel(), "Try on " + firstListed);
        QCOMPARE(editor.tryTarget()->scope.kind, AskScope::Kind::capture);

        editor.setScope("person");
        QVERIFY(!editor.tryAvailable());  // no people in the memory
        editor.setScope("company");
        QVERIFY(!editor.tryAvailable());
        editor.setScope("selection");
        QVERIFY(!editor.tryAvailable());
        // Without a target a try stops early with the same message as for an incomplete draft, and
        // the state stays none because no thread was begun.
        editor.tryOn();
        QCOMPARE(editor.message(), "Add a name and a prompt first.");
        QCOMPARE(editor.tryState(), "none");
    }

    void formRows()
    {
        Library lib;
        EngineEditor editor(lib.add("recap", engineFile("recap", "Recap", "recap", "library", "model: Sonnet\n")), false);
        // A hand-off is saved next to a meeting, so the library scope cannot offer it. The auto
        // switch is hidden there too, and both come back with the meeting scope below.
        QVERIFY(editor.handoffDisabled());
        QVERIFY(!editor.showAuto());
        QCOMPARE(editor.places().size(), 2);
        QCOMPARE(editor.modelTitle(), "Sonnet");
        QStringList labels;
        for (const QVariant &entry : editor.models())
            labels << entry.toMap().value("label").toString();
        // The file spells the model with a capital, and its label appears twice, so a value in
        // another spelling gets an entry of its own beside the usual choices.
        QCOMPARE(labels, QStringList({"Sonnet", "Sonnet", "Opus", "Haiku"}));
        editor.setScope("selection");
        QVERIFY(editor.places().isEmpty());
        editor.setScope("meeting");
        QVERIFY(!editor.handoffDisabled());
        QVERIFY(editor.showAuto());
        editor.setOutput("handoff");
        // The file name in the note is the engine's id, not its title.
        QCOMPARE(editor.resultNote(), "Saves handoffs/recap.md next to the meeting.");
        // No voice is selected, so the row falls back to a general title and reports none as
        // chosen. The function sits on the shared service, which the fixture resets at the end.
        AskService::shared().selectedVoice = [] { return std::optional<Voice>(); };
        editor.setVoice(true);
        QCOMPARE(editor.voiceTitle(), "My voice");
        QVERIFY(!editor.voiceChosen());
        editor.setName("");
        QCOMPARE(editor.title(), "Untitled engine");
        QVERIFY(!editor.valid());
        // Only an empty name gets the replacement title; two blanks are shown as typed. For saving
        // they count as no name, so the button stays closed.
        editor.setName("  ");
        QCOMPARE(editor.title(), "  ");
        QVERIFY(!editor.saveEnabled());
    }
};

// EnginesPage and the answer's HTML belong to the user interface, so this test runs with a GUI
// application object, unlike the draft test.
QTEST_MAIN(EngineEditorTest)
#include "test_engine_editor.moc"
