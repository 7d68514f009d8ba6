// The desktop's default application for a MIME type, from the desktop's
// lists and entries in folders of the test's own.
#include "agents/mime_defaults.h"
#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// A user's and a system's configuration and data folders, in place of the
// process's own for as long as it lives.
class Desktop
{
public:
    // The old values are saved before any is replaced, in the order of kVars, since the destructor
    // pairs them by index.
    Desktop()
    {
        for (const char *name : kVars)
            saved_.append(qgetenv(name));
        qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", path("etc").toUtf8());
        qputenv("XDG_DATA_HOME", path("data").toUtf8());
        // The order in this list is the order of importance: usr-local is searched before usr.
        qputenv("XDG_DATA_DIRS", (path("usr-local") + ':' + path("usr")).toUtf8());
        // Two desktop names, the first being preferred; their lower-case forms begin the names of
        // the desktop's own lists, such as test-mimeapps.list.
        qputenv("XDG_CURRENT_DESKTOP", "Test:Other");
    }
    ~Desktop()
    {
        for (int i = 0; i < saved_.size(); ++i) {
            // qgetenv() gives a null array for an unset variable and an empty one for a variable
            // set to nothing. Telling them apart puts back exactly what was there, as the
            // environment is shared by the whole process.
            if (saved_.at(i).isNull())
                qunsetenv(kVars[i]);
            else
                qputenv(kVars[i], saved_.at(i));
        }
    }
    QString path(const QString &relative) const { return dir_.path() + '/' + relative; }
    void write(const QString &relative, const QByteArray &text) const
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        // A failure here marks the test as failed but returns only from this function; the caller
        // carries on.
        QVERIFY(TestSupport::writeFile(path(relative), text));
    }
    // An application entry that opens the given types.
    void app(const QString &relative, const QByteArray &types = "") const
    {
        // The types are put in as they come, so callers add the closing semicolon themselves. With
        // none given the application is installed but claims no type, and only the lists can then
        // make it a default.
        write(relative, "[Desktop Entry]\nType=Application\nName=App\nExec=true %u\nMimeType=" + types + "\n");
    }

private:
    static constexpr const char *kVars[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS",
                                            "XDG_CURRENT_DESKTOP"};
    // Removes the folders when the object goes, after the destructor's body has restored the
    // variables.
    QTemporaryDir dir_;
    QList<QByteArray> saved_;
};

using Files = QList<QPair<QString, QByteArray>>;

} // namespace

class MimeDefaultsTest : public QObject
{
    Q_OBJECT
private slots:
    void defaultApplication_data()
    {
        QTest::addColumn<Files>("files");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expected");
        // Ends at the equals sign so that each row can append its own ids.
        const QByteArray mail = "[Default Applications]\nx-scheme-handler/mailto=";
        const QString apps = "usr/applications/";
        // An empty answer means no application; QString compares null and empty as equal, so
        // either would pass.
        QTest::newRow("nothing installed") << Files{} << "x-scheme-handler/mailto" << "";
        // Both applications are installed, so only the order of the lists can decide.
        QTest::newRow("the user's list before the system's")
            << Files{{"config/mimeapps.list", mail + "mine.desktop\n"}, {"etc/mimeapps.list", mail + "theirs.desktop\n"},
                     {apps + "mine.desktop", ""}, {apps + "theirs.desktop", ""}}
            << "x-scheme-handler/mailto" << "mine.desktop";
        // With "Test:Other" as the desktop, the order is test, other, then the list without a
        // prefix. All three applications are installed.
        QTest::newRow("the desktop's own list before the shared one")
            << Files{{"config/mimeapps.list", mail + "shared.desktop\n"},
                     {"config/other-mimeapps.list", mail + "other.desktop\n"},
                     {"config/test-mimeapps.list", mail + "test.desktop\n"}, {apps + "shared.desktop", ""},
                     {apps + "other.desktop", ""}, {apps + "test.desktop", ""}}
            << "x-scheme-handler/mailto" << "test.desktop";
        // The search goes on within the same list before it turns to a less important one:
        // gone.desktop has no entry, so next.desktop wins over the system's later.desktop.
        QTest::newRow("a default not installed is passed over")
            << Files{{"config/mimeapps.list", mail + "gone.desktop;next.desktop;\n"},
                     {"etc/mimeapps.list", mail + "later.desktop\n"}, {apps + "next.desktop", ""},
                     {apps + "later.desktop", ""}}
            << "x-scheme-handler/mailto" << "next.desktop";
        QTest::newRow("types are matched in any case")
            << Files{{"config/mimeapps.list", "[Default Applications]\nText/Calendar=cal.desktop\n"},
                     {"data/applications/cal.desktop", ""}}
            << "TEXT/calendar" << "cal.desktop";
        // vendor-mail.desktop is found as vendor/mail.desktop, but the answer keeps the id as the
        // list wrote it.
        QTest::newRow("an id with a dash is also found in a subfolder")
            << Files{{"config/mimeapps.list", mail + "vendor-mail.desktop\n"}, {apps + "vendor/mail.desktop", ""}}
            << "x-scheme-handler/mailto" << "vendor-mail.desktop";
        // Taken from usr/applications, this id would name config/evil.desktop, a file the row does
        // write. The answer must be empty all the same.
        QTest::newRow("an id never leads out of the applications folders")
            << Files{{"config/mimeapps.list", mail + "../../config/evil.desktop\n"}, {"config/evil.desktop", ""}}
            << "x-scheme-handler/mailto" << "";
        QTest::newRow("the lists of the data folders count too")
            << Files{{"usr/applications/mimeapps.list", mail + "data.desktop\n"}, {apps + "data.desktop", ""}}
            << "x-scheme-handler/mailto" << "data.desktop";
        QTest::newRow("old-style defaults.list")
            << Files{{"usr/applications/defaults.list", mail + "legacy.desktop\n"}, {apps + "legacy.desktop", ""}}
            << "x-scheme-handler/mailto" << "legacy.desktop";
        // The cache offers an installed application too, so this shows that an added association
        // ranks above it.
        QTest::newRow("without a default, an added association")
            << Files{{"config/mimeapps.list", "[Added Associations]\nx-scheme-handler/mailto=added.desktop\n"},
                     {apps + "added.desktop", ""},
                     {apps + "mimeinfo.cache", "[MIME Cache]\nx-scheme-handler/mailto=cached.desktop;\n"},
                     {apps + "cached.desktop", ""}}
            << "x-scheme-handler/mailto" << "added.desktop";
        QTest::newRow("then the applications folders' caches, most important first")
            << Files{{"usr-local/applications/mimeinfo.cache", "[MIME Cache]\nx-scheme-handler/mailto=local.desktop;\n"},
                     {"usr-local/applications/local.desktop", ""},
                     {apps + "mimeinfo.cache", "[MIME Cache]\nx-scheme-handler/mailto=cached.desktop;\n"},
                     {apps + "cached.desktop", ""}}
            << "x-scheme-handler/mailto" << "local.desktop";
        // The removal in the user's list also holds for a cache in a system folder; only the
        // removed id is skipped, and the next one in the same entry is taken.
        QTest::newRow("a removed association is passed over")
            << Files{{"config/mimeapps.list", "[Removed Associations]\nx-scheme-handler/mailto=cached.desktop;\n"},
                     {apps + "mimeinfo.cache", "[MIME Cache]\nx-scheme-handler/mailto=cached.desktop;other.desktop;\n"},
                     {apps + "cached.desktop", ""}, {apps + "other.desktop", ""}}
            << "x-scheme-handler/mailto" << "other.desktop";
    }
    void defaultApplication()
    {
        QFETCH(Files, files);
        QFETCH(QString, type);
        QFETCH(QString, expected);
        // Has to exist before the files are written and the lookup is made, as it sets the folders
        // for both. Being local, it restores the environment even when the comparison ends the
        // test early.
        Desktop desktop;
        for (const auto &[path, text] : files) {
            // Entries get their text from app(), so what a row gives beside a .desktop path is not
            // used.
            if (path.endsWith(".desktop"))
                desktop.app(path);
            else
                desktop.write(path, text);
        }
        QCOMPARE(MimeDefaults::defaultApplication(type), expected);
    }

    // A folder without a cache (a user's own, as a rule): its entries say
    // what they open, subfolders included; a pipe among them is passed over
    // rather than waited on.
    void entriesWithoutACache()
    {
        Desktop desktop;
        desktop.app("data/applications/notes.desktop", "text/plain;");
        // Opening a pipe for reading waits for a writer, and none ever comes here, so a lookup
        // that read it would hang. The entry written just before has already created the folder,
        // which mkfifo() would not do.
        QCOMPARE(::mkfifo(QFile::encodeName(desktop.path("data/applications/pipe.desktop")).constData(), 0600), 0);
        // An entry in a subfolder gets its id by turning the slash into a dash: chat/app.desktop
        // becomes chat-app.desktop.
        desktop.app("data/applications/chat/app.desktop", "x-scheme-handler/chat;text/plain;");
        desktop.app("usr/applications/system.desktop", "x-scheme-handler/other;");
        QCOMPARE(MimeDefaults::defaultApplication("x-scheme-handler/chat"), QString("chat-app.desktop"));
        // Both user entries claim text/plain; chat-app.desktop sorts before notes.desktop, so the
        // answer doesn't hang on the order in which the folder is read.
        QCOMPARE(MimeDefaults::defaultApplication("text/plain"), QString("chat-app.desktop"));  // by id
        // The user's folder has no match, so the search must go on to the system's, which has no
        // cache either.
        QCOMPARE(MimeDefaults::defaultApplication("x-scheme-handler/other"), QString("system.desktop"));
        QCOMPARE(MimeDefaults::defaultApplication("x-scheme-handler/none"), QString());
        QCOMPARE(MimeDefaults::defaultApplication(""), QString());
    }
};

QTEST_GUILESS_MAIN(MimeDefaultsTest)
#include "test_mime_defaults.moc"
