/*
 * Drives MemoryPages::openInObsidian and openObsidianApp against files and fakes, then checks
 * three outputs: the addVaultRequested signal, the calls caught by the FileReveal handler, and the
 * URLs recorded by the fake desktop. Qt Test calls a _data function first, then wraps each of its
 * rows in init() and cleanup(), so every row gets a fresh home and empty records. Rows therefore
 * write HOME as a placeholder, which expand() fills in once the row runs. Link encoding is tested
 * separately, on plain strings.
 */
#include "library/context_library.h"
#include "ui/kit/file_reveal.h"
#include "ui/pages/memory_pages.h"
#include "ui/pages/obsidian.h"
#include "action_fakes.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QtTest>

using ActionFakes::RecordingDesktop;
using TestSupport::writeFile;

// Opening memory files in Obsidian, over a temporary home: whether it is
// installed, its vault list, the link, and what is opened instead.
class ObsidianTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::TempHome> home;
    std::shared_ptr<RecordingDesktop> desktop;
    QList<QStringList> revealed;  // action, then paths
    // Read once before the first test and put back after each one, because the environment is
    // shared by the whole process.
    QByteArray oldDataDirs;

    // Takes the text by value, so the replacement edits a copy. Every HOME is replaced, which lets
    // a "link>target" pair be expanded in one call.
    QString expand(QString text) const { return text.replace("HOME", home->path()); }

private slots:
    void initTestCase() { oldDataDirs = qgetenv("XDG_DATA_DIRS"); }
    void init()
    {
        home = std::make_unique<TestSupport::TempHome>();
        // No system-wide desktop entries: only what a case puts in place.
        qputenv("XDG_DATA_DIRS", (home->path() + "/system").toUtf8());
        desktop = RecordingDesktop::install();
        revealed.clear();
        // Keeps the action in front of its paths: opening /a is recorded as {"open", "/a"}. The
        // handler captures this, so cleanup() has to replace it.
        FileReveal::setHandlerForTests([this](const QString &action, const QStringList &paths) {
            revealed << (QStringList{action} + paths);
        });
    }
    void cleanup()
    {
        // Both hooks are undone before the fake desktop and the home are released.
        FileReveal::setHandlerForTests({});
        UrlOpener::install(nullptr);
        desktop.reset();
        home.reset();
        qputenv("XDG_DATA_DIRS", oldDataDirs);
    }

    void linkEncoding_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("link");
        // The slash and the dot are escaped as well as the blank: "/" gives %2F, " " gives %20 and
        // "." gives %2E.
        QTest::newRow("blank, slash and dot") << "/a b/c.md" << "obsidian://open?path=%2Fa%20b%2Fc%2Emd";
        QTest::newRow("letters and digits of any script")
            << "/Café/日記-2/ß.md" << "obsidian://open?path=%2FCafé%2F日記%2D2%2Fß%2Emd";
        QTest::newRow("combining mark kept") << "/e\u0301" << "obsidian://open?path=%2Fe\u0301";
        // Each symbol is escaped as its whole UTF-8 sequence: three bytes for the euro sign, one
        // for the tilde, four for the emoji. The emoji is two UTF-16 units in a QString, so
        // escaping unit by unit would give a different link.
        QTest::newRow("symbols by UTF-8 byte") << "/€~😀" << "obsidian://open?path=%2F%E2%82%AC%7E%F0%9F%98%80";
    }
    void linkEncoding()
    {
        QFETCH(QString, path);
        QTEST(Obsidian::linkText(path), "link");
    }

    void opening_data()
    {
        QTest::addColumn<QString>("installed");  // "", "desktop", "flatpak" or "handler"
        QTest::addColumn<QString>("settings");   // obsidian.json; "" for none; "flatpak:" for the Flatpak copy
        QTest::addColumn<QStringList>("links");  // "link>target", made before opening
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("outcome");    // "file", "obsidian" or "alert"
        QTest::addColumn<QString>("opened");     // the resolved path in the link

        const QString ideas = "HOME/x/library/memory/ideas.md";
        const QString vault = R"({"vaults":{"v1":{"path":"%1","ts":1,"open":true}}})";
        // The vault does contain the page here, so the missing install alone decides that the
        // plain file is opened.
        QTest::newRow("not installed") << "" << vault.arg("HOME/x") << QStringList() << ideas << "file" << "";
        QTest::newRow("no settings file") << "desktop" << "" << QStringList() << ideas << "alert" << "";
        QTest::newRow("broken JSON") << "desktop" << R"({"vaults":{)" << QStringList() << ideas << "alert" << "";
        QTest::newRow("vault without path") << "desktop" << R"({"vaults":{"v1":{"ts":1}}})" << QStringList() << ideas
                                            << "alert" << "";
        QTest::newRow("vaults not a table of objects") << "desktop" << R"({"vaults":{"v1":"HOME/x"}})" << QStringList()
                                                       << ideas << "alert" << "";
        // HOME/x/lib is a textual prefix of HOME/x/library/memory/ideas.md but not a parent
        // folder, so a match has to end at a path separator.
        QTest::newRow("lib is no prefix of library") << "desktop" << vault.arg("HOME/x/lib") << QStringList() << ideas
                                                     << "alert" << "";
        QTest::newRow("vault above the library") << "desktop" << vault.arg("HOME/x") << QStringList() << ideas
                                                 << "obsidian" << ideas;
        QTest::newRow("vault at the library root") << "handler" << vault.arg("HOME/x/library") << QStringList() << ideas
                                                   << "obsidian" << ideas;
        // The page is asked for through the link while the vault lists the real folder. They match
        // only once resolved, and the opened link carries the resolved path.
        QTest::newRow("library reached through a link")
            << "desktop" << vault.arg("HOME/x/library") << QStringList{"HOME/lnk>HOME/x/library"}
            << "HOME/lnk/memory/ideas.md" << "obsidian" << ideas;
        QTest::newRow("vault reached through a link")
            << "desktop" << vault.arg("HOME/vlink") << QStringList{"HOME/vlink>HOME/x"} << ideas << "obsidian" << ideas;
        // Both vaults contain the page, yet exactly one link is expected, not one per vault.
        QTest::newRow("two vaults: the first")
            << "desktop" << R"({"vaults":{"b":{"path":"HOME/x/library"},"a":{"path":"HOME/x"}}})" << QStringList()
            << ideas << "obsidian" << ideas;
        QTest::newRow("Flatpak install and settings") << "flatpak" << "flatpak:" + vault.arg("HOME/x") << QStringList()
                                                      << ideas << "obsidian" << ideas;
        QTest::newRow("blank in the path") << "desktop" << vault.arg("HOME/a b") << QStringList() << "HOME/a b/c.md"
                                           << "obsidian" << "HOME/a b/c.md";
    }
    void opening()
    {
        QFETCH(QString, installed);
        QFETCH(QString, settings);
        QFETCH(QStringList, links);
        QFETCH(QString, file);
        QFETCH(QString, outcome);
        QFETCH(QString, opened);

        // Both pages are written for every row because canonicalFilePath(), used for the expected
        // link below, returns an empty string for a file that does not exist.
        QVERIFY(writeFile(expand("HOME/x/library/memory/ideas.md"), "# Ideas\n"));
        QVERIFY(writeFile(expand("HOME/a b/c.md"), "x"));
        for (const QString &link : links) {
            const QStringList ends = expand(link).split('>');
            // QFile::link takes the target first, the reverse of the "link>target" order in the
            // rows.
            QVERIFY(QFile::link(ends.at(1), ends.at(0)));
        }
        if (installed == "desktop")
            QVERIFY(writeFile(home->path() + "/system/applications/obsidian.desktop", "[Desktop Entry]\n"));
        else if (installed == "flatpak")
            QVERIFY(writeFile(home->path() + "/.local/share/applications/md.obsidian.Obsidian.desktop", "[Desktop Entry]\n"));
        else if (installed == "handler")
            desktop->handlers.insert("x-scheme-handler/obsidian", "obsidian.desktop");
        // mid(8) drops the eight characters of "flatpak:", leaving the JSON. An empty column
        // writes no file at all.
        if (settings.startsWith("flatpak:"))
            QVERIFY(writeFile(home->path() + "/.var/app/md.obsidian.Obsidian/config/obsidian/obsidian.json",
                              expand(settings.mid(8)).toUtf8()));
        else if (!settings.isEmpty())
            QVERIFY(writeFile(home->path() + "/.config/obsidian/obsidian.json", expand(settings).toUtf8()));

        QCOMPARE(Obsidian::installed(), !installed.isEmpty());
        // The spy counts only signals sent after it is built, so it has to exist before the call.
        QSignalSpy alerts(&MemoryPages::shared(), &MemoryPages::addVaultRequested);
        MemoryPages::shared().openInObsidian(expand(file));
        // All three outputs are compared in every row, so an outcome also proves that the other
        // two did not happen.
        QCOMPARE(alerts.count(), outcome == "alert" ? 1 : 0);
        // The fallback is expected to open the path as it was passed in, not a resolved one.
        const QList<QStringList> fileOpened{{"open", expand(file)}};
        QCOMPARE(revealed, outcome == "file" ? fileOpened : QList<QStringList>());
        QList<QUrl> urls;
        // Resolved at run time because the temporary home may itself lie behind a symbolic link.
        if (outcome == "obsidian")
            urls << QUrl(Obsidian::linkText(QFileInfo(expand(opened)).canonicalFilePath()));
        QCOMPARE(desktop->opened, urls);
    }

    // Obsidian counts as installed but no settings file is written, so no vault is known and the
    // request ends in the alert.
    void addVaultAlert()
    {
        QVERIFY(writeFile(home->path() + "/system/applications/obsidian.desktop", "[Desktop Entry]\n"));
        QSignalSpy alerts(&MemoryPages::shared(), &MemoryPages::addVaultRequested);
        MemoryPages::shared().openInObsidian(home->root() + "/memory/ideas.md");
        QCOMPARE(alerts.count(), 1);
        const QString root = ContextLibrary::shared().root();
        QCOMPARE(alerts.first().at(0).toString(), "Add your Corvalint Bar folder to Obsidian");
        QCOMPARE(alerts.first().at(1).toString(),
                 "Obsidian opens a page only from a vault it knows. Do this once: in Obsidian, choose Open folder as "
                 "vault, then pick " + root + ". After that, this button opens the page you are on.");

        // "Open Obsidian": starts it through its link scheme, then shows the library folder.
        MemoryPages::shared().openObsidianApp();
        // The list holds this single URL although openInObsidian ran earlier in the test, so the
        // alert path opened no link of its own.
        QCOMPARE(desktop->opened, QList<QUrl>{QUrl("obsidian://")});
        const QList<QStringList> shown{{"show", root}};
        QCOMPARE(revealed, shown);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code is included here,
// after the definition it needs.
QTEST_MAIN(ObsidianTest)
#include "test_obsidian.moc"
