/*
 * Checks the life of engine files in ContextLibrary: installing and upgrading the shipped ones,
 * reading them into an ordered catalogue, refusing watch folders, and saving, creating, discarding
 * and deleting them. A test writes files below its own TempHome, calls the shared library, then
 * compares files, catalogue and log. The file .installed.json ties these together: it maps a
 * shipped file's name to the digest of the text installed, or to "edited" or "deleted", and
 * decides what a later start may touch. Discards and deletions end in the background, so tests
 * wait for them before they look.
 */
#include "library/background_writer.h"
#include "library/context_library.h"
#include "library/frontmatter.h"
#include "library/pelko_json.h"
#include "library/text_utils.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

using namespace TestSupport;

namespace {

// Takes the extra lines without a final line break and adds it itself; with no extra lines it adds
// nothing, so no blank line ends up inside the block.
QString engineText(const QString &name, const QString &extra = {}, const QString &prompt = "Do it.")
{
    return "---\nname: " + name + "\n" + extra + (extra.isEmpty() ? "" : "\n") + "---\n" + prompt + "\n";
}

// Keeps the order of the list, so comparing ids checks the sorting as well as the content.
QStringList ids(const QList<Engine> &engines)
{
    QStringList result;
    for (const Engine &e : engines)
        result << e.id;
    return result;
}

// A missing or broken state file gives an empty object, so a look-up in it yields "" just as for a
// file that was never recorded.
QJsonObject stateFile(const QString &root)
{
    const auto json = PelkoJson::parse(readAll(root + "/engines/.installed.json"));
    return json ? json->toObject() : QJsonObject{};
}

// Deletes the engine as the editor does and waits for the move to end: its
// outcome, with the reason when it failed.
std::pair<bool, QString> deleted(const Engine &engine)
{
    // Empty means "not ended yet", which a plain bool could not tell from a failed move.
    std::optional<std::pair<bool, QString>> outcome;
    // The callback writes to a local by reference, so this function must not return before the
    // callback has run.
    ContextLibrary::shared().deleteEngine(engine, nullptr,
                                          [&](bool ok, const QString &reason) { outcome.emplace(ok, reason); });
    // Runs the event loop while it waits. On a timeout qFatal ends the whole program, because a
    // late callback would write to a variable that is gone.
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }))
        qFatal("the engine's move never ended");
    return *outcome;
}

// A QVERIFY that fails in here leaves just this helper: the test is marked as failed but its next
// lines still run.
void setModified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    // The file must be open for its time to be set, and ReadWrite keeps the content where
    // WriteOnly alone would empty it.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

} // namespace

class EnginesTest : public QObject
{
    Q_OBJECT
private slots:
    // --- Built-in engines ------------------------------------------------

    void bootstrapInstallsOnceAndNeverRewrites()
    {
        TempHome home;
        ContextLibrary::shared().bootstrap();
        const QString folder = home.root() + "/engines";
        // In alphabetical order, because the folder listing is sorted by name and the keys of a
        // QJsonObject come sorted too; one list serves both comparisons.
        const QStringList names{"content.md", "deslop.md", "followup.md", "formal.md", "grammar.md", "ideas.md",
                                "improve.md", "lengthen.md", "notes.md", "prep.md", "shorten.md"};
        QCOMPARE(QDir(folder).entryList({"*.md"}, QDir::Files, QDir::Name), names);
        QVERIFY(QFileInfo::exists(folder + "/.installed.json"));
        const QJsonObject state = stateFile(home.root());
        QCOMPARE(state.keys(), names);
        // The record must match the text as it is on disk, or the next start would take an
        // untouched file for an edited one.
        for (const QString &name : names)
            QCOMPARE(state.value(name).toString(),
                     ContextLibrary::digest(QString::fromUtf8(readAll(folder + "/" + name))));

        // Dates are kept beside the bytes because a rewrite with the same text would show only in
        // the date.
        QHash<QString, QPair<QDateTime, QByteArray>> before;
        for (const QString &name : names)
            before.insert(name, {QFileInfo(folder + "/" + name).lastModified(), readAll(folder + "/" + name)});
        const QByteArray stateBytes = readAll(folder + "/.installed.json");

        // A new library object stands for the next start of the app, which knows the first one
        // only through the files.
        ContextLibrary::resetShared();
        ContextLibrary::shared().bootstrap();
        for (const QString &name : names) {
            QCOMPARE(QFileInfo(folder + "/" + name).lastModified(), before.value(name).first);
            QCOMPARE(readAll(folder + "/" + name), before.value(name).second);
        }
        QCOMPARE(readAll(folder + "/.installed.json"), stateBytes);
        // Neither start may log about engines: a first install is silent, and the second has
        // nothing to do.
        QVERIFY(!home.logLines().join('\n').contains("engine"));
    }

    void builtInEnginesLoadClean()
    {
        TempHome home;
        auto &library = ContextLibrary::shared();
        library.bootstrap();
        QCOMPARE(library.engineWarnings(), QStringList{});
        // This is the order of the catalogue, not of the file names, and it leaves out the two
        // hidden engines compared below.
        QCOMPARE(ids(library.engines()), (QStringList{"notes", "followup", "content", "grammar", "improve", "shorten",
                                                      "lengthen", "formal", "deslop"}));
        QCOMPARE(ids(library.systemEngines()), (QStringList{"ideas", "prep"}));
        QCOMPARE(library.enhanceEngine()->id, QString("notes"));
        // An auto engine runs unasked, so a second one among the shipped files would be a change
        // of behaviour and fails here.
        QCOMPARE(ids(library.autoEngines()), QStringList{"notes"});
        // Nine listed and two hidden engines, one file for each.
        QCOMPARE(library.builtInEngineFiles().size(), 11);
        for (const Engine &e : library.engines() + library.systemEngines()) {
            QVERIFY2(e.version >= 1, qPrintable(e.id));
            QVERIFY2(e.prompt.size() > 300, qPrintable(e.id));
            QCOMPARE(e.model, QString("sonnet"));
        }
        // Prompts other parts of the app rely on.
        QVERIFY(library.engine("ideas")->prompt.contains("\"hook\""));
        QVERIFY(library.engine("content")->prompt.contains("## Carousel"));
        QVERIFY(library.engine("followup")->prompt.contains("**Subject:**"));
        QVERIFY(library.engine("notes")->prompt.contains("- [ ] Owner"));
        QCOMPARE(library.engine("prep")->resultLabel(), QString("Before meetings"));
        QCOMPARE(library.engine("ideas")->resultLabel(), QString("Every evening"));
    }

    void installRules_data()
    {
        QTest::addColumn<QString>("installed");  // "<absent>" for no file
        QTest::addColumn<QString>("stateBefore"); // "" for none
        QTest::addColumn<bool>("priorKnown");     // the installed text was shipped by an earlier release
        QTest::addColumn<QString>("fileAfter");
        QTest::addColumn<QString>("stateAfter");  // "new" = digest of the shipped text, "old" = as before
        QTest::addColumn<QString>("log");

        // The two shipped texts differ in three places: the prompt, the version and the model
        // field that is new in v2. The rows use them to tell a replacement from a merge.
        const QString v1 = engineText("Notes", "icon: note\nversion: 1", "Old prompt.");
        const QString v2 = engineText("Notes", "icon: note\nmodel: opus\nversion: 2", "New prompt.");
        // A user's edit of v1: another name, a field of their own and their own prompt. All three
        // must survive the upgrade.
        const QString edited = "---\nname: My notes\nicon: note\nversion: 1\ncolor: red\n---\nMy own prompt.\n";
        // The old version line goes, the user's other lines keep their order, and the fields they
        // lack are added at the end with the new version last. The new shipped prompt is not taken
        // over.
        const QString merged = "---\nname: My notes\nicon: note\ncolor: red\nmodel: opus\nversion: 2\n---\n"
                               "My own prompt.\n";

        QTest::newRow("first start") << "<absent>" << "" << false << v2 << "new" << "";
        // Nothing to write and nothing to log, but the digest is recorded, so the next upgrade
        // knows the file as untouched.
        QTest::newRow("already identical") << v2 << "" << false << v2 << "new" << "";
        // The recorded digest equals that of the file, so the user has not changed it and it may
        // be replaced whole.
        QTest::newRow("untouched older, recorded") << v1 << ContextLibrary::digest(v1) << false << v2 << "new"
                                                   << "upgraded engine notes.md";
        // With no record, the list of digests from earlier releases is what shows that the text is
        // not the user's.
        QTest::newRow("untouched older, earlier release") << v1 << "" << true << v2 << "new"
                                                          << "upgraded engine notes.md";
        // The record holds the digest of v1 but the file has another one, so it counts as edited:
        // fields are merged in and the record becomes "edited".
        QTest::newRow("edited older merges") << edited << ContextLibrary::digest(v1) << false << merged << "edited"
                                             << "added new fields to edited engine notes.md";
        // Has each shipped field already, so the version is the one thing to change. "Version: 1"
        // with a capital must go as well, or the block would hold two versions.
        const QString allKeys = engineText("Mine", "icon: x\nmodel: y\nVersion: 1", "Mine.");
        // "edited" can't equal the digest of a file, so a file once marked this way goes on being
        // merged and is not replaced.
        QTest::newRow("merge with only a new version")
            << allKeys << "edited" << false << engineText("Mine", "icon: x\nmodel: y\nversion: 2", "Mine.")
            << "edited" << "added new fields to edited engine notes.md";
        // Installed 2 is not below shipped 2, so there is no upgrade: file and record both stay,
        // though the digest no longer fits the file.
        const QString sameVersion = engineText("Mine", "version: 2", "Mine.");
        QTest::newRow("edited, same version") << sameVersion << ContextLibrary::digest(v1) << false << sameVersion
                                              << "old" << "";
        // With nothing recorded before, "old" means that still nothing is recorded.
        const QString higher = engineText("Mine", "version: 7", "Mine.");
        QTest::newRow("higher installed version") << higher << "" << false << higher << "old" << "";
        // The mark tells a file the user deleted from one not yet installed; in the first row the
        // same absent file is put in place.
        QTest::newRow("deleted stays deleted") << "<absent>" << "deleted" << false << "<absent>" << "old" << "";
        // There is no block to merge into, so the text stays and nothing is logged, yet the file
        // is still recorded as edited.
        const QString noBlock = "just my words\n";
        QTest::newRow("edited without frontmatter") << noBlock << "" << false << noBlock << "edited" << "";
    }
    void installRules()
    {
        QFETCH(QString, installed);
        QFETCH(QString, stateBefore);
        QFETCH(bool, priorKnown);
        QFETCH(QString, fileAfter);
        QFETCH(QString, stateAfter);
        QFETCH(QString, log);

        TempHome home;
        const QString shipped = home.path() + "/shipped";
        // These must stay the same as v1 and v2 in the data slot: the rows hold digests and
        // results made from those texts.
        const QString v1 = engineText("Notes", "icon: note\nversion: 1", "Old prompt.");
        const QString v2 = engineText("Notes", "icon: note\nmodel: opus\nversion: 2", "New prompt.");
        QVERIFY(writeFile(shipped + "/notes.md", v2.toUtf8()));
        // Only .md files are engines; the check on the state's keys at the end shows that this one
        // was passed over.
        QVERIFY(writeFile(shipped + "/readme.txt", "not an engine"));
        const QString path = home.root() + "/engines/notes.md";
        QDir().mkpath(home.root() + "/engines");
        // For "<absent>" the folder exists but the file does not, which is also the state after a
        // deletion.
        if (installed != "<absent>")
            QVERIFY(writeFile(path, installed.toUtf8()));
        if (!stateBefore.isEmpty())
            QVERIFY(writeFile(home.root() + "/engines/.installed.json",
                              PelkoJson::encode(QJsonObject{{"notes.md", stateBefore}})));

        auto &library = ContextLibrary::shared();
        // Maps a file name to the digests of its earlier shipped texts. The set stays empty unless
        // the row says the old text is known.
        QHash<QString, QSet<QString>> prior{{"notes.md", {}}};
        if (priorKnown)
            prior["notes.md"].insert(ContextLibrary::digest(v1));
        library.setBuiltInEngines(shipped, prior);
        library.installDefaultEnginesIfNeeded();

        QCOMPARE(QFileInfo::exists(path) ? QString::fromUtf8(readAll(path)) : QString("<absent>"), fileAfter);
        // Turns the row's word into a value: "new" is the digest of v2, "old" what the row put
        // there before, and any other word stands for itself.
        const QString expectedState = stateAfter == "new" ? ContextLibrary::digest(v2)
                                      : stateAfter == "old" ? stateBefore
                                                            : stateAfter;
        const QJsonObject state = stateFile(home.root());
        // A missing key reads as "", which is how the rows with no record, before or after, are
        // compared.
        QCOMPARE(state.value("notes.md").toString(), expectedState);
        QVERIFY(!state.contains("readme.txt"));
        const QStringList lines = home.logLines().filter("[library]");
        // Exactly one line or none: a second message, or one about readme.txt, fails here too.
        QCOMPARE(lines.size(), log.isEmpty() ? 0 : 1);
        if (!log.isEmpty())
            QVERIFY2(lines.first().endsWith(" INFO [library] " + log), qPrintable(lines.first()));
    }

    void installLeavesUnreadableFilesAlone()
    {
        // A user's file that is not valid UTF-8 is still the user's file.
        TempHome home;
        const QString shipped = home.path() + "/shipped";
        QVERIFY(writeFile(shipped + "/notes.md", engineText("Notes", "version: 3").toUtf8()));
        const QString path = home.root() + "/engines/notes.md";
        // The byte 0xe9 alone is é in Latin-1 but an incomplete sequence in UTF-8, so the file
        // can't be read as text and its version can't be known.
        const QByteArray latin1 = "---\nname: Caf\xe9\n---\nMine\n";
        QVERIFY(writeFile(path, latin1));
        // With this state the installer has no record to go by either, so nothing but the
        // unreadable file itself speaks for leaving it alone.
        QVERIFY(writeFile(home.root() + "/engines/.installed.json", "{ not json"));

        auto &library = ContextLibrary::shared();
        library.setBuiltInEngines(shipped, {});
        library.installDefaultEnginesIfNeeded();
        QCOMPARE(readAll(path), latin1);
        // A corrupt state file counts as empty and is rewritten whole.
        QCOMPARE(readAll(home.root() + "/engines/.installed.json"), QByteArray("{\n\n}"));
    }

    void failedUpgradeWriteRecordsNothing()
    {
        // The installed copy resolves into /proc, where nothing can be written.
        TempHome home;
        // Systems without /proc, or with nothing in this file, can't set up the failure, so the
        // test is skipped there and not failed.
        const auto procText = TextUtils::readUtf8("/proc/version");
        if (!procText || procText->isEmpty())
            QSKIP("/proc/version is not readable here");
        const QString shipped = home.path() + "/shipped";
        QVERIFY(writeFile(shipped + "/notes.md", engineText("Notes", "version: 2").toUtf8()));
        QDir().mkpath(home.root() + "/engines");
        QVERIFY(QFile::link("/proc/version", home.root() + "/engines/notes.md"));
        // The record fits the linked text, so the file counts as untouched and the installer does
        // try to replace it with version 2; only the write can stop it.
        const QString recorded = ContextLibrary::digest(*procText);
        QVERIFY(writeFile(home.root() + "/engines/.installed.json",
                          PelkoJson::encode(QJsonObject{{"notes.md", recorded}})));

        auto &library = ContextLibrary::shared();
        library.setBuiltInEngines(shipped, {});
        library.installDefaultEnginesIfNeeded();
        // Had the new digest been recorded, the old text would later look like a user's edit and
        // be merged instead of replaced. With the old record the next start can try again.
        QCOMPARE(stateFile(home.root()).value("notes.md").toString(), recorded);
        QVERIFY(home.logLines().filter("upgraded").isEmpty());
    }

    void mergeKeepsUserLines()
    {
        // The shipped body appears in none of the results below: merging touches the block alone,
        // and the user's body is kept to the last character.
        const QString shipped = "---\nname: N\nicon: new\nversion: 4\n---\nshipped";
        // No block, or no closing line: nothing to merge into.
        QCOMPARE(ContextLibrary::merge(shipped, "plain text"), QString("plain text"));
        QCOMPARE(ContextLibrary::merge(shipped, "---\nname: x"), QString("---\nname: x"));
        // Keys compare case-insensitively; version lines of any case go.
        QCOMPARE(ContextLibrary::merge(shipped, "---\nName: Mine\nVERSION: 1\n# note\n---\nbody\n\nmore"),
                 QString("---\nName: Mine\n# note\nicon: new\nversion: 4\n---\nbody\n\nmore"));
        // A shipped text without a version merges as version 1.
        QCOMPARE(ContextLibrary::merge("---\nname: N\n---\nx", "---\nname: M\n---\ny"),
                 QString("---\nname: M\nversion: 1\n---\ny"));
    }

    // --- Catalogue --------------------------------------------------------

    void reloadFollowsTheStamp()
    {
        TempHome home;
        auto &library = ContextLibrary::shared();
        const QString folder = home.root() + "/engines";
        // Dates are set by hand from a fixed point an hour back, because two quick writes could
        // otherwise carry the same date or an uncertain order.
        const QDateTime t0 = QDateTime::currentDateTime().addSecs(-3600);
        QVERIFY(writeFile(folder + "/a.md", engineText("A").toUtf8()));
        setModified(folder + "/a.md", t0);
        library.reloadEngines(true);
        QCOMPARE(ids(library.engines()), QStringList{"a"});

        // Same date, same count: the files are not read again.
        QVERIFY(writeFile(folder + "/a.md", engineText("A changed").toUtf8()));
        // Puts the old date back, so the stamp of newest date and file count is the same although
        // the text is not.
        setModified(folder + "/a.md", t0);
        // Created after the first load, so the counts below cover only the later reloads.
        QSignalSpy changed(&library, &ContextLibrary::enginesChanged);
        library.reloadEngines(false);
        // The old name is still there: without force the library goes by the stamp and does not
        // open the files.
        QCOMPARE(library.engines().first().name, QString("A"));
        QCOMPARE(changed.count(), 0);

        // A newer date reloads.
        setModified(folder + "/a.md", t0.addSecs(10));
        library.reloadEngines(false);
        QCOMPARE(library.engines().first().name, QString("A changed"));
        QCOMPARE(changed.count(), 1);

        // An added file older than the newest reloads too (the count moved).
        QVERIFY(writeFile(folder + "/b.md", engineText("B").toUtf8()));
        // 100 s older than a.md's first date, so the newest date stays where it was and the count
        // going from 1 to 2 is the only sign.
        setModified(folder + "/b.md", t0.addSecs(-100));
        library.reloadEngines(false);
        QCOMPARE(ids(library.engines()), (QStringList{"a", "b"}));

        // Reloading an unchanged folder with force notifies nobody.
        library.reloadEngines(true);
        // One for the newer date and one for b.md. The forced reload reads the files again but
        // finds the same engines, so it adds none.
        QCOMPARE(changed.count(), 2);
    }

    void catalogueOrderAndQueries()
    {
        TempHome home;
        const QString folder = home.root() + "/engines";
        // Each file is there for one rule of sorting, scope, suggestion, hiding or warning. Names
        // and ids differ where the sort order must be shown to come from the name.
        const QList<QPair<QString, QString>> files{
            {"zed", engineText("zed")},
            {"upper", engineText("Zed")},
            {"first", engineText("first", "order: 5\nsuggest: [home]")},
            {"live", engineText("Live", "suggest: [live, notes]")},
            {"person", engineText("Person", "scope: person")},
            {"notes", engineText("Notes", "hidden: true\nscope: meeting")},
            {"watcher", engineText("Watcher", "watch: /tmp/in\nauto: true")},
            {"summary", engineText("Summary", "auto: true")},
            {"broken", "no block"},
            {"empty", "---\nname: E\n---\n"},
            {"latin1", QString()},
        };
        // latin1.md is written empty here and gets its real content below, because a QString
        // encoded as UTF-8 can't hold a broken byte.
        for (const auto &[id, text] : files)
            QVERIFY(writeFile(folder + "/" + id + ".md", text.toUtf8()));
        QVERIFY(writeFile(folder + "/latin1.md", "---\nname: \xe9\n---\nx"));
        QVERIFY(writeFile(folder + "/notes.txt", "ignored"));

        auto &library = ContextLibrary::shared();
        library.reloadEngines(true);
        // An engine with an order value comes first, the others follow by name, so "upper" stands
        // by its name Zed and not by its id.
        QCOMPARE(ids(library.engines()), (QStringList{"first", "live", "person", "summary", "upper", "zed"}));
        // "notes" asks to be hidden; "watcher" is here because of its watch field alone.
        QCOMPARE(ids(library.systemEngines()), (QStringList{"notes", "watcher"}));
        // A file that can't be used costs one warning and its own place in the catalogue; the
        // other engines still load.
        QCOMPARE(library.engineWarnings(),
                 (QStringList{"broken.md: missing the --- frontmatter block at the top",
                              "empty.md: the prompt below the frontmatter is empty",
                              "latin1.md: can't read the file"}));

        QCOMPARE(library.engine("notes")->name, QString("Notes"));
        QVERIFY(!library.engine("nope"));
        // "person" is out by its scope. "notes" has the meeting scope but is hidden, and hidden
        // engines are not offered.
        QCOMPARE(ids(library.engines(EngineScope::meeting)), (QStringList{"first", "live", "summary", "upper", "zed"}));
        // Compared with the line above, the live engine is missing as well.
        QCOMPARE(ids(library.handoffEngines()), (QStringList{"first", "summary", "upper", "zed"}));
        // "first" is suggested at home only and drops out, while engines without a suggest field
        // are taken as fitting here. "person" has no such field either but is still left out.
        QCOMPARE(ids(library.enginesSuggestedAt("notes")), (QStringList{"live", "summary", "upper", "zed"}));
        // "watcher" is auto too, but as a hidden engine it is not among those run after a capture.
        QCOMPARE(ids(library.autoEngines()), QStringList{"summary"});
        // No auto "notes": the first auto engine enhances.
        QCOMPARE(library.enhanceEngine()->id, QString("summary"));

        QFile::remove(folder + "/summary.md");
        library.reloadEngines(true);
        // No auto engine at all: the hidden "notes" engine enhances.
        QCOMPARE(library.enhanceEngine()->id, QString("notes"));
    }

    // Files are moved out of a watch folder and sent to the agent: the
    // library, home, hidden folders of home and the folders of the app and of
    // the calendars are refused, whether the folder is one, lies in one or
    // holds one, and the engines page says why.
    void watchFoldersOfTheAppAndOtherProgramsAreRefused()
    {
        TempHome home;
        const QString root = home.root();
        const QString drop = home.path() + "/Drop";
        // The one folder that may be watched. It exists, so the last case can't pass or fail for
        // lack of a folder.
        QVERIFY(QDir().mkpath(drop));
        QVERIFY(QDir().mkpath(home.path() + "/.ssh"));
        // Links from a harmless-looking path to a refused one: comparing the text of the path
        // would let both through, so the check has to follow them.
        QVERIFY(QFile::link(root, home.path() + "/library-link"));
        QVERIFY(QFile::link(home.path() + "/.ssh", home.path() + "/keys"));
        // The app's folders and the calendars where the environment puts them.
        const QByteArray oldCalendars = qgetenv("PELKO_CALENDARS"), oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        // Runs on each way out, also when a QVERIFY returns early, so later tests don't inherit
        // these folders. A null value means the variable was not set, which differs from set but
        // empty.
        const auto restore = qScopeGuard([&] {
            oldCalendars.isNull() ? qunsetenv("PELKO_CALENDARS") : qputenv("PELKO_CALENDARS", oldCalendars);
            oldRuntime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", oldRuntime);
            qunsetenv("PELKO_SETTINGS");
        });
        // Placed below home but not in a hidden folder, so the refusal has to come from the rule
        // for calendars and not from the one for hidden folders.
        qputenv("PELKO_CALENDARS", QString(home.path() + "/Sync/cals").toUtf8());
        qputenv("XDG_RUNTIME_DIR", QString(home.path() + "/run").toUtf8());
        // Names a file, and the rule is about the folder it lies in: that is why ~/conf is refused
        // in the cases below.
        qputenv("PELKO_SETTINGS", QString(home.path() + "/conf/settings.conf").toUtf8());
        // (engine id, watch value, the warning's end or "" when the folder is used)
        const QList<std::tuple<QString, QString, QString>> cases{
            {"library", root, "it is inside the library"},
            {"engines", root + "/engines/", "it is inside the library"},
            {"ownbox", root + "/inbox/ownbox", "it is inside the library"},
            {"dotted", "/opt/x/../.." + root + "/notes", "it is inside the library"},
            {"linked", "~/library-link/inbox", "it is inside the library"},
            {"home", "~", "it is the home folder"},
            {"homeagain", "~/Drop/..", "it is the home folder"},
            {"above", home.path() + "/..", "it is a folder that holds the home folder"},
            {"everything", "/", "it is the root folder"},
            {"ssh", "~/.ssh", "it is a hidden folder of the home folder"},
            {"sshlink", "~/keys/", "it is a hidden folder of the home folder"},
            {"config", "~/.config/Pelko", "it is inside a hidden folder of the home folder"},
            {"dotcalendar", "~/.calendars/calendar", "it is inside a hidden folder of the home folder"},
            {"calendar", "~/Sync/cals/calendar", "it is inside the calendars folder"},
            {"sync", "~/Sync", "it is a folder that holds the calendars folder"},
            {"settings", "~/conf", "it is inside the app's settings folder"},
            {"agent", "~/run/pelko-claude/x", "it is inside the app's runtime folder"},
            {"run", "~/run", "it is a folder that holds the app's runtime folder"},
            {"drop", "~/Drop/", ""},
        };
        // One library holds the engines of all cases at once, so a refusal must not affect its
        // neighbours. The path goes into the file as written, with ~, dots and final slashes.
        for (const auto &[id, watch, why] : cases)
            QVERIFY(writeFile(root + "/engines/" + id + ".md", engineText(id, "watch: " + watch).toUtf8()));
        auto &library = ContextLibrary::shared();
        library.reloadEngines(true);
        for (const auto &[id, watch, why] : cases) {
            const auto engine = library.engine(id);
            QVERIFY(engine);
            // An engine whose folder is refused stays hidden: it must not turn into an ordinary
            // engine just because its watch value was dropped.
            QVERIFY2(engine->hidden, qPrintable(id));
            // The colon and blank in the prefix keep "home" from matching the warning of
            // "homeagain". The two iterators belong together only as long as engineWarnings()
            // returns a reference to one list.
            const auto warning = std::find_if(library.engineWarnings().cbegin(), library.engineWarnings().cend(),
                                              [prefix = id + ".md: "](const QString &w) { return w.startsWith(prefix); });
            if (why.isEmpty()) {
                // The stored path is absolute and clean: "~/Drop/" has its ~ replaced and its last
                // slash removed.
                QCOMPARE(engine->watch, std::optional<QString>(drop));
                QVERIFY(warning == library.engineWarnings().cend());
            } else {
                // The engine still loads, but without a folder, so nothing can be moved out of the
                // refused one.
                QVERIFY2(!engine->watch, qPrintable(id));
                QVERIFY2(warning != library.engineWarnings().cend() && warning->endsWith(", " + why), qPrintable(id));
                // The warning names the full path, so a user who wrote ~ or a link sees which
                // folder was meant.
                QVERIFY(warning->startsWith(id + ".md: not watching /"));
            }
        }
    }

    void saveEngine()
    {
        TempHome home;
        auto &library = ContextLibrary::shared();
        const QString folder = home.root() + "/engines";
        QDir().mkpath(folder);
        const QString path = folder + "/weekly.md";
        QVERIFY(writeFile(path, engineText("Weekly").toUtf8()));
        QVERIFY(writeFile(folder + "/taken.md", engineText("Taken").toUtf8()));
        library.reloadEngines(true);

        // Unchanged text: nothing written, nothing logged.
        const QDateTime before = QFileInfo(path).lastModified();
        // The result holds either the saved engine or a LoadError. std::get throws when it holds
        // the other kind, so each call below also checks which one came back.
        auto result = library.saveEngine(engineText("Weekly"), path, std::nullopt);
        QCOMPARE(std::get<Engine>(result).id, QString("weekly"));
        // An equal date shows that the file was not written again with the same text.
        QCOMPARE(QFileInfo(path).lastModified(), before);
        QVERIFY(home.logLines().isEmpty());

        // An invalid text is refused before anything is written.
        result = library.saveEngine("---\nname: x\n---\n", path, std::nullopt);
        QCOMPARE(std::get<Engine::LoadError>(result).message, QString("the prompt below the frontmatter is empty"));
        QCOMPARE(QString::fromUtf8(readAll(path)), engineText("Weekly"));

        // Renaming onto a taken id keeps the old name, without an error.
        result = library.saveEngine(engineText("Weekly 2"), path, QString("taken"));
        QCOMPARE(std::get<Engine>(result).id, QString("weekly"));
        // The engine that owns the id must be untouched; a rename that simply replaced its target
        // would destroy it.
        QCOMPARE(QString::fromUtf8(readAll(folder + "/taken.md")), engineText("Taken"));

        // A free id moves the file.
        result = library.saveEngine(engineText("Weekly 3"), path, QString("sync"));
        QCOMPARE(std::get<Engine>(result).id, QString("sync"));
        // The old file must be gone after the move, or the next reload would show the engine
        // twice.
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(library.engine("sync")->name, QString("Weekly 3"));
        QVERIFY(home.logLines().last().endsWith("INFO [library] saved engine sync.md"));

        // Names that would leave the folder are refused.
        for (const QString &bad : {QString("../escape"), QString(".hidden"), QString("a/b")}) {
            // The id becomes a file name, so one with a slash or a leading dot would land in
            // another folder or be a hidden file. Here it is an error, unlike a taken id, which is
            // passed over.
            result = library.saveEngine(engineText("Bad"), folder + "/sync.md", bad);
            QVERIFY2(std::holds_alternative<Engine::LoadError>(result), qPrintable(bad));
        }
        QVERIFY(!QFileInfo::exists(home.root() + "/escape.md"));
        QCOMPARE(library.engine("sync")->name, QString("Weekly 3"));

        // A write that fails reports the file and the reason.
        result = library.saveEngine(engineText("X"), home.root() + "/missing-folder/x.md", std::nullopt);
        QVERIFY(std::get<Engine::LoadError>(result).message.startsWith("can't write x.md: "));
    }

    // A new engine's discard is a deletion on the library's writer, in the
    // file's turn: one that fails is logged and the engine stays.
    void aDiscardThatFailsIsTold()
    {
        TempHome home;
        auto &library = ContextLibrary::shared();
        library.bootstrap();
        const Engine fresh = *library.createEngine();
        // Creating also goes through the writer, so it has to be done before the removal is
        // replaced and the file checked.
        BackgroundWriter::shared().waitForAll();
        // Stands in for the real removal and fails with a known text, which the log line must
        // repeat.
        BackgroundWriter::shared().setRemoval([](const QString &, QString *error) {
            *error = "Permission denied";
            return false;
        });
        // The writer is shared by the whole program; an empty function brings back its own
        // removal, even if a check below fails first.
        const auto cleanUp = qScopeGuard([] { BackgroundWriter::shared().setRemoval({}); });
        library.discardIfTemplate(fresh);
        // The removal runs in the background, so the log is looked at repeatedly until the line is
        // there.
        QTRY_VERIFY2(home.logTail().contains("ERROR [library] could not discard the new engine new-engine.md: "
                                             "Permission denied"),
                     qPrintable(home.logTail()));
        QVERIFY(QFileInfo::exists(fresh.url));
        // File and catalogue must agree: an engine that vanished from the list while its file
        // stayed would come back with the next reload.
        QVERIFY(library.engine(fresh.id));
    }

    void createDiscardDelete()
    {
        TempHome home;
        auto &library = ContextLibrary::shared();
        library.bootstrap();
        const QString folder = home.root() + "/engines";

        QStringList created;
        // The ids must differ at once, before a file of the loop has to be on disk; the number
        // starts at 2 for the second one.
        for (int i = 0; i < 3; ++i)
            created << library.createEngine()->id;
        QCOMPARE(created, (QStringList{"new-engine", "new-engine-2", "new-engine-3"}));
        const Engine fresh = *library.engine("new-engine-2");
        QCOMPARE(fresh.shortcut, QString("new-engine-2"));
        QCOMPARE(fresh.result, EngineResult::chat());
        QCOMPARE(fresh.description, QString());  // the editor's hint is not a value

        library.discardIfTemplate(fresh);
        // The engine leaves the catalogue only once the background removal is done, so the next
        // line can look for the file directly.
        QTRY_VERIFY(!library.engine("new-engine-2"));
        QVERIFY(!QFileInfo::exists(folder + "/new-engine-2.md"));
        const Engine third = *library.engine("new-engine-3");
        // A single character more than the template makes it the user's own text, which a discard
        // must leave alone.
        QVERIFY(writeFile(third.url, ContextLibrary::engineTemplate("new-engine-3").append('!').toUtf8()));
        library.discardIfTemplate(third);
        // Needed because a check that a file still exists would pass too early if a removal were
        // still waiting.
        BackgroundWriter::shared().waitForAll();
        QVERIFY(QFileInfo::exists(third.url));

        // Deleting a built-in marks it deleted, so it never comes back.
        QVERIFY(deleted(*library.engine("followup")).first);
        QVERIFY(QFileInfo::exists(home.path() + "/.local/share/Trash/files/followup.md"));
        QCOMPARE(stateFile(home.root()).value("followup.md").toString(), QString("deleted"));
        QVERIFY(!library.engine("followup"));
        QVERIFY(home.logLines().last().endsWith("INFO [library] deleted engine followup.md"));
        // The third engine was made by the user and is no shipped file, so deleting it leaves no
        // mark: the state must stay the same to the byte.
        const QByteArray state = readAll(folder + "/.installed.json");
        QVERIFY(deleted(third).first);
        QCOMPARE(readAll(folder + "/.installed.json"), state);
        // The next start sees the absent file and the mark "deleted" together and does not install
        // it again.
        ContextLibrary::resetShared();
        ContextLibrary::shared().bootstrap();
        QVERIFY(!ContextLibrary::shared().engine("followup"));
        QVERIFY(!QFileInfo::exists(folder + "/followup.md"));

        // The trash failing is reported and changes nothing.
        Engine gone = *ContextLibrary::shared().engine("notes");
        // A copy of a real engine pointed at a file that does not exist, so the move to the trash
        // has nothing to move and must fail.
        gone.url = folder + "/not-there.md";
        const auto [ok, error] = deleted(gone);
        QVERIFY(!ok);
        QVERIFY(!error.isEmpty());
    }

    void engineTextRewrites_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("setting");  // "key=value", or "key" to remove
        QTest::addColumn<QString>("prompt");        // "<none>" to keep the body
        QTest::addColumn<QString>("expected");

        // The version stands last in the block on purpose, so the rows can show where a new key is
        // put.
        const QString base = "---\nname: A\nshortcut: a\nversion: 2\n---\nBody\n";
        QTest::newRow("remove a key") << base << QStringList{"shortcut"} << "<none>"
                                      << "---\nname: A\nversion: 2\n---\nBody\n";
        QTest::newRow("replace a key") << base << QStringList{"name=B"} << "<none>"
                                       << "---\nname: B\nshortcut: a\nversion: 2\n---\nBody\n";
        // A new key goes above the version line, which stays last.
        QTest::newRow("new key above version") << base << QStringList{"icon=star"} << "<none>"
                                               << "---\nname: A\nshortcut: a\nicon: star\nversion: 2\n---\nBody\n";
        // Without a version line the new key is the last line of the block. The body had no final
        // line break and gets none.
        QTest::newRow("new key at end") << "---\nname: A\n---\nBody" << QStringList{"icon=star"} << "<none>"
                                        << "---\nname: A\nicon: star\n---\nBody";
        QTest::newRow("absent key, no value") << base << QStringList{"icon"} << "<none>" << base;
        // The prompt is compared without its outer white space. As "Body" is the same prompt, the
        // body keeps its blanks and empty lines.
        QTest::newRow("same prompt keeps old body") << "---\nname: A\n---\n\n  Body  \n\n" << QStringList{}
                                                    << "Body" << "---\nname: A\n---\n\n  Body  \n\n";
        // A changed prompt is trimmed first, then gets one final line break because the old body
        // ended with one.
        QTest::newRow("new prompt trimmed, newline kept") << base << QStringList{} << "  New\n\n"
                                                          << "---\nname: A\nshortcut: a\nversion: 2\n---\nNew\n";
        QTest::newRow("new prompt, no final newline") << "---\nname: A\n---\nOld" << QStringList{} << "New"
                                                      << "---\nname: A\n---\nNew";
        // A block is made for the key that has a value; removing "shortcut" from a text without a
        // block does nothing. The new prompt replaces the whole old text.
        QTest::newRow("no block") << "just text" << QStringList{"name=X", "shortcut"} << "Prompt"
                                  << "---\nname: X\n---\nPrompt";
        // Even an empty text gets a complete block, closed and followed by an empty line.
        QTest::newRow("empty text") << "" << QStringList{"name=X"} << "<none>" << "---\nname: X\n---\n\n";
        // Each line ends in CR LF. The rows below expect no mixed ends afterwards, in the block or
        // in the body.
        const QString crlf = "---\r\nname: A\r\nscope: meeting\r\nwatch: ~/in\r\nversion: 2\r\n---\r\nBody\r\n\r\nmore\r\n";
        QTest::newRow("CR LF: keys rewritten and added, ends kept")
            << crlf << QStringList{"name=B", "icon=star"} << "Body\n\nmore"
            << "---\r\nname: B\r\nscope: meeting\r\nwatch: ~/in\r\nicon: star\r\nversion: 2\r\n---\r\nBody\r\n\r\nmore\r\n";
        // The prompt mixes both kinds of line end. It comes out in CR LF throughout, with no CR
        // doubled where one was there before.
        QTest::newRow("CR LF: new prompt") << crlf << QStringList{} << "New\r\nline\nend"
                                           << "---\r\nname: A\r\nscope: meeting\r\nwatch: ~/in\r\nversion: 2\r\n---\r\n"
                                              "New\r\nline\r\nend\r\n";
    }
    void engineTextRewrites()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, setting);
        QFETCH(QString, prompt);
        QFETCH(QString, expected);
        QList<ContextLibrary::FieldSetting> pairs;
        for (const QString &item : setting) {
            // Only the first = splits, so a value may contain more of them.
            const qsizetype eq = item.indexOf('=');
            // No = at all means remove the key, which is not the same as "key=" with an empty
            // value.
            pairs.append(eq < 0 ? ContextLibrary::FieldSetting{item, std::nullopt}
                                : ContextLibrary::FieldSetting{item.left(eq), item.mid(eq + 1)});
        }
        const std::optional<QString> body = prompt == "<none>" ? std::nullopt : std::optional<QString>(prompt);
        QCOMPARE(ContextLibrary::engineText(text, pairs, body), expected);
    }
};

// A core application is enough: the waits for the writer, the signals and the deletions need an
// event loop but no display.
QTEST_GUILESS_MAIN(EnginesTest)
#include "test_engines.moc"
