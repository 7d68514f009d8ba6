/*
 * Checks how an engine file's text becomes an Engine: first the split into frontmatter fields and
 * body, then the list syntax, then the engine with its defaults, labels, load errors and search.
 * The table tests hold rows of input text and expected text, so a new rule usually needs a row and
 * no new code. For the engine rows, engineFile() builds the input, Engine::parse() returns either
 * an Engine or a LoadError, and field() turns the member under test into a string. Nothing is
 * shared between tests except the constant path, from which the expected id comes.
 */
#include "library/engine.h"
#include "library/frontmatter.h"

#include <QDir>
#include <QtTest>

namespace {

// The rows expect the id to be this file name without folder and ending, "weekly-sync", and the
// same word as the shortcut when none is given. Renaming it means changing those rows too.
const QString kPath = QStringLiteral("/lib/engines/weekly-sync.md");

// One field of a parsed engine written as text, so a table can hold any field.
QString field(const Engine &e, const QString &name)
{
    const auto opt = [](const std::optional<QString> &v) { return v ? *v : QStringLiteral("<none>"); };
    if (name == "name") return e.name;
    if (name == "id") return e.id;
    if (name == "icon") return e.icon;
    if (name == "description") return e.description;
    if (name == "model") return e.model;
    if (name == "shortcut") return e.shortcut;
    if (name == "prompt") return e.prompt;
    if (name == "order") return QString::number(e.order);
    if (name == "version") return QString::number(e.version);
    if (name == "hidden") return e.hidden ? "true" : "false";
    if (name == "auto") return e.autoRun ? "true" : "false";
    if (name == "usesVoice") return e.usesVoice ? "true" : "false";
    if (name == "scope") return EngineScopes::raw(e.scope);
    // An empty list joins to "", which is what the rows for "suggest: []" and for hidden engines
    // expect. Two items give "notes|ask".
    if (name == "suggest") return e.suggest.join('|');
    if (name == "inputs") return e.inputs.join('|');
    if (name == "tools") return e.tools.join('|');
    if (name == "watch") return opt(e.watch);
    if (name == "workdir") return opt(e.workdir);
    // QString::number writes a double without trailing zeros, so 90 seconds reads "90" and 12.5
    // reads "12.5".
    if (name == "timeout") return e.timeout ? QString::number(*e.timeout) : QStringLiteral("<none>");
    if (name == "result") {
        // The app belongs to the action kind alone, so it is added there: "action:google docs".
        // The other two kinds are just their word.
        switch (e.result.kind) {
        case EngineResult::Kind::chat: return "chat";
        case EngineResult::Kind::handoff: return "handoff";
        case EngineResult::Kind::action: return "action:" + e.result.app;
        }
    }
    if (name == "label") return e.resultLabel();
    // A misspelt field name in a row gives this text instead of an empty string, which could pass
    // unnoticed where a row expects "".
    return "<unknown field " + name + ">";
}

// The frontmatter comes without a last line break, since one is added before the closing line. The
// default body is not blank because a blank prompt is a load error, which would stop rows that are
// about something else.
QString engineFile(const QString &frontmatter, const QString &body = QStringLiteral("Do the thing."))
{
    return "---\n" + frontmatter + "\n---\n" + body;
}

} // namespace

// Qt Test runs the private slots as tests and fills a slot's rows from the slot with the same name
// plus _data. Such a pair must keep matching names, and the column names must match those in
// QFETCH.
class FrontmatterTest : public QObject
{
    Q_OBJECT
private slots:
    void parseBlock_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hasBlock");
        QTest::addColumn<QString>("fields");  // key=value pairs joined with ";"
        QTest::addColumn<QString>("body");

        // Keys are lower-cased ("Name" becomes "name") and values keep their case. The body starts
        // right after the closing line's break.
        QTest::newRow("plain") << "---\nName: Hi\nscope: meeting\n---\nBody\n" << true << "name=Hi;scope=meeting"
                               << "Body\n";
        QTest::newRow("blanks around opening") << " \t---  \nname: a\n  ---\nx" << true << "name=a" << "x";
        // The opening line must be the very first one. Without a block the body is the whole
        // input, including the blank line at its start, so no text is lost.
        QTest::newRow("blank line first") << "\n---\nname: a\n---\nx" << false << "" << "\n---\nname: a\n---\nx";
        QTest::newRow("no closing line") << "---\nname: a\nx" << false << "" << "---\nname: a\nx";
        QTest::newRow("single line") << "---" << false << "" << "---";
        // The comment has to go before the quotes: with "# the title" still there, the closing
        // quote would not be at the end of the value.
        QTest::newRow("comment and quotes") << "---\nname: \"Weekly\" # the title\n---\n" << true << "name=Weekly"
                                            << "";
        // Neither # starts a comment here: one is inside a word, and the other is the first
        // character of the value with no space after it.
        QTest::newRow("hash without space stays") << "---\nname: C#sharp\ncolor: #fff\n---\n" << true
                                                  << "color=#fff;name=C#sharp" << "";
        QTest::newRow("quotes stripped from both ends") << "---\nname: '\"x\"'\n---\n" << true << "name=x" << "";
        // "NAME" and "name" are one key, so the second line replaces the first, and the line
        // without a colon is skipped rather than making the block invalid.
        QTest::newRow("later key wins, no colon ignored") << "---\nname: a\njunk line\nNAME: b\n---\n" << true
                                                          << "name=b" << "";
        // The line is split at its first colon, so the value is "action: Mail" with its own colon
        // intact.
        QTest::newRow("value with colon") << "---\nresult: action: Mail\n---\n" << true << "result=action: Mail"
                                          << "";
        // CR LF counts as one break and comes out as LF. Counting CR and LF apart would turn the
        // one empty line between l1 and l3 into three.
        QTest::newRow("crlf is one break") << "---\r\nname: a\r\n---\r\nl1\r\n\r\nl3" << true << "name=a"
                                           << "l1\n\nl3";
        // The body is passed on untrimmed. Trimming is left to Engine::parse(), as the "prompt
        // trimmed" row below shows.
        QTest::newRow("body keeps blank lines") << "---\nname: a\n---\n\n  x  \n\n" << true << "name=a"
                                                << "\n  x  \n\n";
    }
    void parseBlock()
    {
        QFETCH(QString, text);
        QFETCH(bool, hasBlock);
        QFETCH(QString, fields);
        QFETCH(QString, body);
        const auto parsed = Frontmatter::parse(text);
        QCOMPARE(parsed.hasBlock, hasBlock);
        QStringList pairs;
        // The pairs are joined in the order in which the fields are walked, so a row lists its
        // keys alphabetically, color before name, and not in the order of its text.
        for (auto it = parsed.fields.begin(); it != parsed.fields.end(); ++it)
            pairs << it.key() + '=' + it.value();
        QCOMPARE(pairs.join(';'), fields);
        QCOMPARE(parsed.body, body);
    }

    void lists_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("brackets") << "[notes, ask]" << QStringList{"notes", "ask"};
        QTest::newRow("bare") << "notes,ask" << QStringList{"notes", "ask"};
        QTest::newRow("quoted items") << "[\"notes\", 'ask' ]" << QStringList{"notes", "ask"};
        QTest::newRow("empty brackets") << "[]" << QStringList{};
        // Pieces are trimmed before the empty ones are dropped: "a", "", " " and "b" leave a and
        // b.
        QTest::newRow("empty pieces dropped") << "[a,, ,b]" << QStringList{"a", "b"};
        QTest::newRow("inner spaces kept") << "[Read File, Bash]" << QStringList{"Read File", "Bash"};
    }
    void lists()
    {
        QFETCH(QString, value);
        QFETCH(QStringList, items);
        QCOMPARE(Frontmatter::list(value), items);
        // A missing key gives an empty list, just as "[]" does. Where the two must differ, as for
        // suggest, the caller has to look at whether the key is there.
        QCOMPARE(Frontmatter::list(std::nullopt), QStringList{});
    }

    void engineFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // A name is required, so the rows that are not about names start with this line and add
        // the one under test.
        const QString name = "name: Weekly";

        // Defaults of a bare engine.
        const QString bare = engineFile(name, "\n\n  Summarise it.  \n\n");
        QTest::newRow("id from file name") << bare << "id" << "weekly-sync";
        QTest::newRow("prompt trimmed") << bare << "prompt" << "Summarise it.";
        QTest::newRow("default icon") << bare << "icon" << "wand.and.stars";
        QTest::newRow("default model") << bare << "model" << "sonnet";
        QTest::newRow("default shortcut is id") << bare << "shortcut" << "weekly-sync";
        QTest::newRow("default scope visible") << bare << "scope" << "meeting";
        QTest::newRow("default suggest meeting") << bare << "suggest" << "notes|ask";
        QTest::newRow("default result") << bare << "result" << "handoff";
        QTest::newRow("default order") << bare << "order" << "100";
        QTest::newRow("default version") << bare << "version" << "1";
        QTest::newRow("no watch") << bare << "watch" << "<none>";

        // Scope and the suggest defaults that follow from it.
        QTest::newRow("scope in capitals") << engineFile(name + "\nscope: Person") << "scope" << "person";
        // An unknown scope falls back by visibility: a visible engine goes to meeting, a hidden
        // one to library. The hidden flag must therefore be known before the scope is settled.
        QTest::newRow("unknown scope visible") << engineFile(name + "\nscope: team") << "scope" << "meeting";
        QTest::newRow("unknown scope hidden") << engineFile(name + "\nscope: team\nhidden: TRUE") << "scope"
                                              << "library";
        QTest::newRow("suggest library") << engineFile(name + "\nscope: library") << "suggest" << "home|ask";
        QTest::newRow("suggest person") << engineFile(name + "\nscope: person") << "suggest" << "person";
        QTest::newRow("suggest company") << engineFile(name + "\nscope: company") << "suggest" << "company";
        QTest::newRow("suggest selection") << engineFile(name + "\nscope: selection") << "suggest" << "";
        QTest::newRow("hidden gets no suggest") << engineFile(name + "\nhidden: true") << "suggest" << "";
        // A written but empty list counts as a choice and turns off the default "notes|ask" of the
        // meeting scope.
        QTest::newRow("empty suggest wins") << engineFile(name + "\nsuggest: []") << "suggest" << "";
        QTest::newRow("suggest lower-cased") << engineFile(name + "\nsuggest: [Home, LIVE]") << "suggest"
                                             << "home|live";

        // Names, comments and shortcuts.
        QTest::newRow("quoted name with comment") << engineFile("name: \"Weekly\" # shown in menus") << "name"
                                                  << "Weekly";
        QTest::newRow("later name wins") << engineFile("name: One\nNAME: Two") << "name" << "Two";
        QTest::newRow("shortcut slashes trimmed") << engineFile(name + "\nshortcut: /sync/ ") << "shortcut"
                                                  << "sync";
        // Once slashes and blanks are trimmed from "/ /" nothing is left, which counts as no
        // shortcut, so the id is used.
        QTest::newRow("shortcut only slashes") << engineFile(name + "\nshortcut: / /") << "shortcut"
                                               << "weekly-sync";

        // Results.
        QTest::newRow("result chat") << engineFile(name + "\nresult: Chat") << "result" << "chat";
        QTest::newRow("result action app") << engineFile(name + "\nresult: Action: Google Docs") << "result"
                                           << "action:google docs";
        // An action without an app falls back to handoff, the same result as for an unknown word.
        QTest::newRow("result action no colon") << engineFile(name + "\nresult: action") << "result" << "handoff";
        QTest::newRow("result actions empty app") << engineFile(name + "\nresult: actions:  ") << "result"
                                                  << "handoff";
        QTest::newRow("result unknown") << engineFile(name + "\nresult: chatty") << "result" << "handoff";

        // Numbers.
        QTest::newRow("order plus sign") << engineFile(name + "\norder: +5") << "order" << "5";
        QTest::newRow("order negative") << engineFile(name + "\norder: -3") << "order" << "-3";
        QTest::newRow("order in words") << engineFile(name + "\norder: five") << "order" << "100";
        // A version must be a whole number. 2.5 is not cut to 2 but dropped, which leaves the
        // default 1.
        QTest::newRow("version decimal") << engineFile(name + "\nversion: 2.5") << "version" << "1";
        QTest::newRow("version signed") << engineFile(name + "\nversion: +3") << "version" << "3";
        QTest::newRow("timeout seconds") << engineFile(name + "\ntimeout: 90") << "timeout" << "90";
        QTest::newRow("timeout decimal") << engineFile(name + "\ntimeout: 12.5") << "timeout" << "12.5";
        QTest::newRow("timeout words") << engineFile(name + "\ntimeout: soon") << "timeout" << "<none>";
        // Qt's number parsing accepts "inf" as a double, so a successful conversion is not enough:
        // the value must be finite too.
        QTest::newRow("timeout inf") << engineFile(name + "\ntimeout: inf") << "timeout" << "<none>";

        // Flags, lists and folders.
        QTest::newRow("auto any case") << engineFile(name + "\nauto: TRUE") << "auto" << "true";
        // The word true, in any case, sets a flag. "yes" does not.
        QTest::newRow("auto yes is false") << engineFile(name + "\nauto: yes") << "auto" << "false";
        QTest::newRow("inputs lower-cased") << engineFile(name + "\ninputs: [Transcript, VOICE]") << "inputs"
                                            << "transcript|voice";
        QTest::newRow("voice input") << engineFile(name + "\ninputs: [Transcript, VOICE]") << "usesVoice"
                                     << "true";
        // Tool names keep their case, unlike inputs and suggest, which are lower-cased.
        QTest::newRow("tools keep case") << engineFile(name + "\ntools: [Read, WebSearch]") << "tools"
                                         << "Read|WebSearch";
        QTest::newRow("watch tilde") << engineFile(name + "\nwatch: ~/Drop") << "watch" << QDir::homePath() + "/Drop";
        // A usable watch folder makes the engine hidden even when its file says "hidden: false".
        QTest::newRow("watch hides") << engineFile(name + "\nwatch: ~/Drop\nhidden: false") << "hidden" << "true";
        QTest::newRow("watch cleaned") << engineFile(name + "\nwatch: ~/Drop/../In//") << "watch" << QDir::homePath() + "/In";
        // A relative folder is dropped as if it had not been written, so it must not hide the
        // engine either; the next row checks that.
        QTest::newRow("relative watch ignored") << engineFile(name + "\nwatch: Drop") << "watch" << "<none>";
        QTest::newRow("relative watch visible") << engineFile(name + "\nwatch: Drop") << "hidden" << "false";
        QTest::newRow("workdir absolute") << engineFile(name + "\nworkdir:  /srv/work ") << "workdir"
                                          << "/srv/work";
        QTest::newRow("workdir empty") << engineFile(name + "\nworkdir:") << "workdir" << "<none>";

        // Labels.
        QTest::newRow("label auto meeting") << engineFile(name + "\nauto: true") << "label"
                                            << "After every meeting";
        QTest::newRow("label auto library") << engineFile(name + "\nauto: true\nscope: library") << "label"
                                            << "Saves a hand-off";
        // A watched engine is hidden as well, so the watch label has to be chosen before the
        // general "On its own".
        QTest::newRow("label watch") << engineFile(name + "\nwatch: /in") << "label" << "When a file arrives";
        QTest::newRow("label chat") << engineFile(name + "\nresult: chat") << "label" << "Answers in chat";
        QTest::newRow("label action") << engineFile(name + "\nresult: action: google docs") << "label"
                                      << "Prepares Google Docs";
        QTest::newRow("label action email") << engineFile(name + "\nresult: action: email") << "label"
                                            << "Prepares Email";
        QTest::newRow("label hidden other") << engineFile(name + "\nhidden: true") << "label" << "On its own";
    }
    void engineFields()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const auto parsed = Engine::parse(text, kPath);
        // A load error fails the row with its own message. Without this, std::get below would
        // throw and the reason would be lost.
        if (const auto *error = std::get_if<Engine::LoadError>(&parsed))
            QFAIL(qPrintable(error->message));
        // The fetched column is also called field and hides the helper, so the helper is called
        // with a leading "::".
        QCOMPARE(::field(std::get<Engine>(parsed), field), expected);
    }

    void hiddenLabelsByID()
    {
        // One text under two paths: the id from the file name, prep or ideas, is all that can make
        // the labels differ. Other hidden engines get "On its own".
        const QString text = engineFile("name: X\nhidden: true");
        QCOMPARE(std::get<Engine>(Engine::parse(text, "/e/prep.md")).resultLabel(), QString("Before meetings"));
        QCOMPARE(std::get<Engine>(Engine::parse(text, "/e/ideas.md")).resultLabel(), QString("Every evening"));
    }

    void loadErrors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString block = "missing the --- frontmatter block at the top";
        const QString name = "frontmatter needs a \"name:\" line";
        const QString prompt = "the prompt below the frontmatter is empty";
        QTest::newRow("no block") << "name: x\nprompt" << block;
        QTest::newRow("blank line before block") << "\n---\nname: x\n---\nprompt" << block;
        // Two marker lines with nothing between them are a block, so the complaint is about the
        // name and not about the block.
        QTest::newRow("empty block") << "---\n---\nprompt" << name;
        QTest::newRow("no name key") << "---\nscope: meeting\n---\nprompt" << name;
        QTest::newRow("empty name") << "---\nname: \"\"\n---\nprompt" << name;
        // Both name and prompt are missing here. The name is reported because the checks run in
        // the order block, name, prompt.
        QTest::newRow("name checked before prompt") << "---\nscope: x\n---\n" << name;
        QTest::newRow("blank prompt") << "---\nname: x\n---\n\n  \n\t\n" << prompt;
    }
    void loadErrors()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        const auto parsed = Engine::parse(text, kPath);
        // This must come before std::get, which throws if the text was loaded as an engine after
        // all.
        QVERIFY(std::holds_alternative<Engine::LoadError>(parsed));
        QCOMPARE(std::get<Engine::LoadError>(parsed).message, message);
    }

    void appNames_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("display");
        QTest::newRow("mail") << "mail" << "Email";
        QTest::newRow("email capitals") << "EMail" << "Email";
        // The two spaces become one, and each word gets a capital.
        QTest::newRow("two words") << "google  docs" << "Google Docs";
        // Just the first letter of a word is raised, so "iOS" becomes "IOS" and not "Ios".
        QTest::newRow("rest kept") << "notion iOS" << "Notion IOS";
    }
    void appNames()
    {
        QFETCH(QString, app);
        QFETCH(QString, display);
        QCOMPARE(EngineResult::appName(app), display);
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("matches");
        // Blanks and the slash are stripped from the query, and an empty query matches.
        QTest::newRow("empty") << " / " << true;
        QTest::newRow("slash and capitals of id") << "/WE" << true;
        QTest::newRow("name part") << "sync  " << true;
        // "ws" occurs in neither "Team Sync" nor "weekly-sync", so this row passes through the
        // shortcut alone.
        QTest::newRow("shortcut") << "/ws" << true;
        QTest::newRow("description not searched") << "standup" << false;
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(bool, matches);
        const auto parsed = Engine::parse(engineFile("name: Team Sync\nshortcut: ws\ndescription: standup"), kPath);
        QCOMPARE(std::get<Engine>(parsed).matches(query), matches);
    }
};

QTEST_GUILESS_MAIN(FrontmatterTest)
#include "test_frontmatter.moc"
