// The engine draft against small engine files: a table of form edits and the
// exact file text each writes; and the target apps with the short path form.
#include "agents/connectors.h"
#include "library/context_library.h"
#include "testsupport.h"
#include "ui/engines/engine_apps.h"
#include "ui/engines/engine_draft.h"

#include <QtTest>

#include <functional>

namespace {

// Keeps a file's text together with the engine parsed from that same text. EngineDraft takes both,
// and the tests rely on the two matching.
struct Source
{
    QString text;
    Engine engine;
};

// Reads a fixture as UTF-8 and parses it. Parse gives a variant, and whatever is not an Engine
// ends the whole run through qFatal, since no check on the draft means anything with a fixture
// that does not parse.
Source load(const QString &name)
{
    const QString path = TestSupport::fixture(QStringLiteral("engines/") + name);
    const QString text = QString::fromUtf8(TestSupport::readAll(path));
    auto parsed = Engine::parse(text, path);
    if (!std::holds_alternative<Engine>(parsed))
        qFatal("fixture %s does not parse", qPrintable(name));
    return {text, std::get<Engine>(parsed)};
}

using Edit = std::function<void(EngineDraft &)>;
using Replacements = QList<QPair<QString, QString>>;

} // namespace

// QTest stores the data columns as meta types, so the function type and the list of pairs are
// declared here. The macro specialises a Qt template and must therefore stand outside the
// anonymous namespace.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(Replacements)

class EngineDraftTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row names a fixture, an edit on the draft and the replacements that turn the file's
    // text into the expected one. Text that no replacement mentions must come out unchanged, odd
    // spacing included.
    void writtenText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<Replacements>("changes");  // from the file text to the expected text

        const QString odd = "follow-up.md";       // odd spacing, capitals, a comment, no final line feed
        const QString digest = "weekly-digest.md";  // library scope, auto true, no model nor version line
        // An untouched draft writes the text back as it was, which shows that writing works on the
        // file's lines and does not print the whole frontmatter anew.
        QTest::newRow("untouched: odd file") << odd << Edit([](EngineDraft &) {}) << Replacements{};
        QTest::newRow("untouched: plain file") << digest << Edit([](EngineDraft &) {}) << Replacements{};
        // The changed line stays in its place but is written anew, with a lower case key, one
        // space and no trailing blank. The other odd lines keep their form.
        QTest::newRow("name under a capital key")
            << odd << Edit([](EngineDraft &d) { d.name = "Follow up"; })
            << Replacements{{"Name:   Follow-up \n", "name: Follow up\n"}};
        // A line feed inside a value would split the frontmatter line in two, so it becomes a
        // space, and the blank at the end goes.
        QTest::newRow("name typed with a line feed")
            << odd << Edit([](EngineDraft &d) { d.name = "Follow\nup "; })
            << Replacements{{"Name:   Follow-up \n", "name: Follow up\n"}};
        // The slashes and blanks at both ends are dropped while the capital stays: the shortcut is
        // tidied, not turned into a slug.
        QTest::newRow("shortcut written without slashes")
            << odd << Edit([](EngineDraft &d) { d.shortcut = " /Follow-up/ "; })
            << Replacements{{"shortcut: /followup\n", "shortcut: Follow-up\n"}};
        // An emptied field removes its whole line instead of leaving a key without a value.
        QTest::newRow("description cleared")
            << odd << Edit([](EngineDraft &d) { d.description.clear(); })
            << Replacements{{"Description:  Writes the follow-up\n", ""}};
        // Empty and absent count as the same value, so clearing a description the file never had
        // is no change.
        QTest::newRow("no description stays none")
            << digest << Edit([](EngineDraft &d) { d.description.clear(); }) << Replacements{};
        // A key the file lacks goes directly above the version line. The next row covers a file
        // without that line, where the new key becomes the last one of the block.
        QTest::newRow("model goes above version")
            << odd << Edit([](EngineDraft &d) { d.model = "opus"; })
            << Replacements{{"version: 3\n", "model: opus\nversion: 3\n"}};
        QTest::newRow("model ends the block without version")
            << digest << Edit([](EngineDraft &d) { d.model = "opus"; })
            << Replacements{{"suggest: [home]\n", "suggest: [home]\nmodel: opus\n"}};
        // Once the list changes, its line is written in brackets even though the file had it bare.
        // notes and ask keep their order and the new place goes to the end.
        QTest::newRow("a ticked place keeps the file's order")
            << odd << Edit([](EngineDraft &d) { d.suggest.insert("home"); })
            << Replacements{{"suggest: notes, ask\n", "suggest: [notes, ask, home]\n"}};
        QTest::newRow("ticked and unticked places")
            << odd << Edit([](EngineDraft &d) {
                   d.suggest.insert("home");
                   d.suggest.remove("notes");
               })
            << Replacements{{"suggest: notes, ask\n", "suggest: [ask, home]\n"}};
        // The result equals the starting value, so the bare list is left as it stands and does not
        // even gain brackets.
        QTest::newRow("a place ticked and unticked again")
            << odd << Edit([](EngineDraft &d) {
                   d.suggest.insert("live");
                   d.suggest.remove("live");
               })
            << Replacements{};
        // The draft holds voice as a flag of its own, but in the file it is one word of the inputs
        // list. Taking it out leaves the other words in order.
        QTest::newRow("voice off")
            << odd << Edit([](EngineDraft &d) { d.voice = false; })
            << Replacements{{"inputs: [transcript, voice, notes]\n", "inputs: [transcript, notes]\n"}};
        // The line keeps voice in the middle, where the file has it, because an equal value means
        // the line is not written at all.
        QTest::newRow("voice off and on again")
            << odd << Edit([](EngineDraft &d) {
                   d.voice = false;
                   d.voice = true;
               })
            << Replacements{};
        // Changing the scope carries other fields along: the hand-off becomes a chat, the
        // suggested places become the person page and auto is turned off. All four lines change
        // from this one call.
        QTest::newRow("meeting hand-off moved to a person")
            << odd << Edit([](EngineDraft &d) { d.changeScope(EngineScope::person); })
            << Replacements{{"scope: meeting\n", "scope: person\n"},
                            {"result: handoff\n", "result: chat\n"},
                            {"suggest: notes, ask\n", "suggest: [person]\n"},
                            {"auto:   true\n", "auto: false\n"}};
        QTest::newRow("hidden hand-off keeps its result")
            << odd << Edit([](EngineDraft &d) {
                   // Set before the scope changes. With it the result line stays a hand-off,
                   // unlike in the row above, while places and auto are still reset.
                   d.hidden = true;
                   d.changeScope(EngineScope::selection);
               })
            << Replacements{{"scope: meeting\n", "scope: selection\n"},
                            {"suggest: notes, ask\n", "suggest: []\n"},
                            {"auto:   true\n", "auto: false\n"}};
        // The fixture has auto true under the library scope. Editing another field must not reset
        // it; only changed fields are written.
        QTest::newRow("library engine keeps its auto line")
            << digest << Edit([](EngineDraft &d) { d.name = "Digest"; })
            << Replacements{{"name: Weekly digest\n", "name: Digest\n"}};
        QTest::newRow("action for mail")
            << digest << Edit([](EngineDraft &d) {
                   // Two fields make one value in the file: the output word and the app are joined
                   // as action:mail.
                   d.output = EngineDraft::Output::action;
                   d.app = "mail";
               })
            << Replacements{{"result: chat\n", "result: action:mail\n"}};
        // The prompt is compared without the blank lines around it, so they alone neither count as
        // an edit nor reach the file.
        QTest::newRow("prompt changed by blank lines only")
            << odd << Edit([](EngineDraft &d) { d.prompt = "\n\n" + d.prompt + "\n  \n"; }) << Replacements{};
        // The typed prompt is trimmed, and the file's own ending decides about the last line feed:
        // none here, although one was typed. The next row is the reverse, where none is typed and
        // the file keeps its own.
        QTest::newRow("prompt rewritten, no final line feed")
            << odd << Edit([](EngineDraft &d) { d.prompt = "  Be brief.\n"; })
            << Replacements{{"Write the follow-up mail.\n\nKeep it short.", "Be brief."}};
        QTest::newRow("prompt rewritten, final line feed")
            << digest << Edit([](EngineDraft &d) { d.prompt = "Be brief."; })
            << Replacements{{"Sum up the week.\n", "Be brief.\n"}};
    }

    void writtenText()
    {
        QFETCH(QString, file);
        QFETCH(Edit, edit);
        QFETCH(Replacements, changes);
        const Source source = load(file);
        EngineDraft draft(source.engine, source.text);
        edit(draft);
        QString expected = source.text;
        for (const auto &[from, to] : changes) {
            // QString::replace does nothing when the text is not found, so a replacement that no
            // longer matches the fixture is reported here by its own text.
            QVERIFY2(expected.contains(from), qPrintable(from));
            expected.replace(from, to);
        }
        // written takes the text to apply the changes to. The draft's original is the text it was
        // made from, the plain case with no outside edit.
        QCOMPARE(draft.written(draft.original), expected);
    }

    void baselineOfTheFile()
    {
        const Source source = load("follow-up.md");
        const EngineDraft draft(source.engine, source.text);
        // start holds the fields as key and value pairs in a fixed order, which is why they can be
        // checked by index. It is the state an edit is measured against.
        QCOMPARE(draft.start.size(), 10);
        // The baseline puts voice last although the file has it between the other two. This order
        // is for comparing only; the file's line stays as it is until the value changes.
        QCOMPARE(draft.start[9], EngineDraft::Field("inputs", QString("[transcript, notes, voice]")));
        QCOMPARE(draft.start[3], EngineDraft::Field("description", QString("Writes the follow-up")));
        // The file's result is a hand-off and names no app, yet the draft holds mail, so an app is
        // already set if the output becomes an action.
        QCOMPARE(draft.app, "mail");
        QCOMPARE(draft.output, EngineDraft::Output::handoff);
    }

    // Edits made in a text editor while the form is open survive: only the
    // form's changed keys go onto the fresh text, and an unedited prompt never
    // overwrites the fresh body.
    void writingOntoAFreshFile()
    {
        const Source source = load("follow-up.md");
        EngineDraft draft(source.engine, source.text);
        draft.name = "Follow up";
        QString fresh = source.text;
        // Both outside edits touch things the form did not change: a new line in the frontmatter
        // and a word in the body.
        fresh.replace("scope: meeting\n", "scope: meeting\ntimeout: 90\n");
        fresh.replace("Keep it short.", "Keep it very short.");
        QString expected = fresh;
        expected.replace("Name:   Follow-up \n", "name: Follow up\n");
        QCOMPARE(draft.written(fresh), expected);

        // Once the prompt is edited in the form, it replaces the whole fresh body, the outside
        // change to it included. The timeout line still survives.
        draft.prompt = "Be brief.";
        expected.replace("Write the follow-up mail.\n\nKeep it very short.", "Be brief.");
        QCOMPARE(draft.written(fresh), expected);
    }

    void parsedDraft()
    {
        const Source source = load("weekly-digest.md");
        EngineDraft draft(source.engine, source.text);
        draft.name = "Digest";
        draft.model = "haiku";
        // Gives the engine the draft would be once saved, or nothing if it would not be valid. The
        // url is taken over from the engine the draft was made from.
        const auto engine = draft.engine();
        QVERIFY(engine);
        QCOMPARE(engine->name, "Digest");
        QCOMPARE(engine->model, "haiku");
        QCOMPARE(engine->url, source.engine.url);
        draft.prompt = "  \n ";
        QVERIFY(!draft.engine());
        // A usable prompt is put back first, so that the blank name alone is the cause of the next
        // refusal.
        draft.prompt = "Go.";
        draft.name = " ";
        QVERIFY(!draft.engine());
    }

    void outputWords()
    {
        QCOMPARE(EngineDraft::outputFrom("handoff"), EngineDraft::Output::handoff);
        // The words are matched exactly, capitals included, and an action joined with its app is
        // not an output word.
        QVERIFY(!EngineDraft::outputFrom("Chat"));
        QVERIFY(!EngineDraft::outputFrom("action:mail"));
    }

    void targetApps()
    {
        // The connectors are shared by the whole process, so the test starts from an empty list
        // and empties it again at the end.
        Connectors::shared().assign({});
        QList<QString> ids;
        for (const auto &app : EngineApps::all())
            ids << app.id;
        QCOMPARE(ids, QList<QString>({"reminders", "mail", "calendar"}));
        QCOMPARE(EngineApps::app("MAIL"), EngineApps::all()[1]);

        // An id that is not in the list still gives a usable app, with a readable name and the
        // note about connecting it.
        const EngineApps::App email = EngineApps::app("email");
        QCOMPARE(email.id, "email");
        QCOMPARE(email.name, "Email");
        QCOMPARE(email.note, "connect it in Claude to use it");

        Connector linear;
        linear.app = "Linear";
        linear.status = Connector::Status::connected;
        Connector mail = linear;
        mail.app = "Mail";
        Connector failed = linear;
        failed.app = "Notion";
        failed.status = Connector::Status::failed;
        Connectors::shared().assign({linear, mail, failed});
        // Three apps of its own and three connectors would be six, so one connector adds no entry.
        QCOMPARE(EngineApps::all().size(), 5);
        QCOMPARE(EngineApps::app("linear").note, "prepares it, you confirm before it's sent");
        QCOMPARE(EngineApps::app("linear").name, "Linear");
        // The app's own note wins over the one for connectors, although a connected connector has
        // the same name.
        QCOMPARE(EngineApps::app("Mail").note, "opens a draft, you press Send");
        // A failed connector gets the same note as an app that was never connected.
        QCOMPARE(EngineApps::app("notion").note, "connect it in Claude to use it");
        Connectors::shared().assign({});
        QCOMPARE(EngineApps::app("linear").note, "connect it in Claude to use it");
    }

    void appNames()
    {
        QCOMPARE(EngineApps::name("EMAIL"), "Email");
        QCOMPARE(EngineApps::name("reminders"), "Reminders");
        QCOMPARE(EngineApps::name("linear"), "Linear");
        // Only the first letter is raised and the rest stays as typed, so JIRA keeps its capitals.
        // EMAIL above comes out as Email because that name is known and matched without regard to
        // case.
        QCOMPARE(EngineApps::name("hubSpot"), "HubSpot");
        QCOMPARE(EngineApps::name("JIRA"), "JIRA");
        QCOMPARE(EngineApps::name(""), "");
    }

    void shortPaths()
    {
        const QString home = QDir::homePath();
        // The home folder is shortened to a tilde. In the longer path below an ellipsis takes its
        // place before the last three parts, and a path outside the home folder stays whole.
        QCOMPARE(EngineApps::tilde(home + "/Pelko/engines"), "~/Pelko/engines");
        QCOMPARE(EngineApps::tilde(home + "/Pelko/engines/a-rather-long-engine-name.md"),
                 "…/Pelko/engines/a-rather-long-engine-name.md");
        QCOMPARE(EngineApps::tilde("/srv"), "/srv");
    }
};

QTEST_GUILESS_MAIN(EngineDraftTest)
#include "test_engine_draft.moc"
