// What a finished action run opens: its item link or the work app.
#include "agents/action_links.h"
#include "agents/url_opener.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QtTest>

namespace {

// Pretends the given schemes have an app and records what is opened.
class FakeDesktop : public UrlOpener
{
public:
    QSet<QString> installed;
    QList<QUrl> opened;
    bool hasHandler(const QUrl &url) const override { return installed.contains(url.scheme()); }
    bool open(const QUrl &url) override
    {
        opened << url;
        return true;
    }
};

// The system's own lists and applications out of sight: only the test's
// home counts.
class SystemFoldersAside
{
public:
    explicit SystemFoldersAside(const QString &home)
        : configDirs_(qgetenv("XDG_CONFIG_DIRS"))
        , dataDirs_(qgetenv("XDG_DATA_DIRS"))
    {
        QDir().mkpath(home + "/system");
        qputenv("XDG_CONFIG_DIRS", (home + "/system").toUtf8());
        qputenv("XDG_DATA_DIRS", (home + "/system").toUtf8());
    }
    ~SystemFoldersAside()
    {
        putBack("XDG_CONFIG_DIRS", configDirs_);
        putBack("XDG_DATA_DIRS", dataDirs_);
    }

private:
    static void putBack(const char *name, const QByteArray &value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    QByteArray configDirs_;
    QByteArray dataDirs_;
};

ActionRun runFor(const QString &app, const QStringList &links)
{
    ActionRun run;
    run.app = app;
    for (const QString &link : links)
        run.items << ActionRun::Item{"item", link.isEmpty() ? std::nullopt : std::optional<QString>(link), true};
    return run;
}

} // namespace

class ActionLinksTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { UrlOpener::install(nullptr); }

    void opens_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("opened");  // empty: nothing to open
        QTest::newRow("first item with a web link")
            << "Linear" << QStringList{"", "https://linear.app/acme/issue/ACM-1"} << QStringList()
            << "https://linear.app/acme/issue/ACM-1";
        QTest::newRow("desktop link with its app installed: the app itself")
            << "Linear" << QStringList{"linear://acme/issue/ACM-1"} << QStringList{"linear"} << "linear://";
        QTest::newRow("desktop link without its app: the web page")
            << "Linear" << QStringList{"linear://acme/issue/ACM-1"} << QStringList() << "https://linear.app/";
        QTest::newRow("web link without a host never opened")
            << "Linear" << QStringList{"https:issue/ACM-1", "http:///ACM-2"} << QStringList() << "https://linear.app/";
        QTest::newRow("file link never opened")
            << "Linear" << QStringList{"file:///etc/passwd"} << QStringList{"file"} << "https://linear.app/";
        QTest::newRow("unknown scheme never opened")
            << "Linear" << QStringList{"javascript:alert(1)", "httpx://evil.example/"} << QStringList{"javascript", "httpx"}
            << "https://linear.app/";
        QTest::newRow("Slack app installed") << "Slack" << QStringList() << QStringList{"slack"} << "slack://open";
        QTest::newRow("Slack on the web") << "Slack" << QStringList() << QStringList() << "https://app.slack.com/";
        QTest::newRow("Gmail drafts") << "Gmail" << QStringList() << QStringList() << "https://mail.google.com/mail/u/0/#drafts";
        QTest::newRow("unknown app") << "Acme CRM" << QStringList() << QStringList() << "";
        QTest::newRow("names are case-sensitive") << "slack" << QStringList() << QStringList{"slack"} << "";
    }
    void opens()
    {
        QFETCH(QString, app);
        QFETCH(QStringList, links);
        QFETCH(QStringList, installed);
        QFETCH(QString, opened);
        auto desktop = std::make_shared<FakeDesktop>();
        desktop->installed = QSet<QString>(installed.cbegin(), installed.cend());
        UrlOpener::install(desktop);
        const ActionRun run = runFor(app, links);
        QCOMPARE(ActionLinks::canOpen(run), !opened.isEmpty());
        QCOMPARE(ActionLinks::open(run), !opened.isEmpty());
        QCOMPARE(desktop->opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
    }

    // The desktop's own answer, from the MIME defaults of an isolated home.
    void desktopFindsSchemeHandlers()
    {
        TestSupport::TempHome home;
        const SystemFoldersAside aside(home.path());
        QDir().mkpath(home.path() + "/.local/share/applications");
        QDir().mkpath(home.path() + "/.config");
        TestSupport::writeFile(home.path() + "/.local/share/applications/linear.desktop",
                               "[Desktop Entry]\nType=Application\nName=Linear\nExec=true %u\n"
                               "MimeType=x-scheme-handler/linear;\n");
        TestSupport::writeFile(home.path() + "/.config/mimeapps.list",
                               "[Default Applications]\nx-scheme-handler/linear=linear.desktop\n");
        DesktopUrlOpener::clearCache();
        DesktopUrlOpener desktop;
        desktop.prefetch({"linear", "todoist"});
        QTRY_VERIFY_WITH_TIMEOUT(desktop.hasHandler(QUrl("linear://open")), 20000);
        QVERIFY(!desktop.hasHandler(QUrl("todoist://")));
        QVERIFY(!desktop.hasHandler(QUrl()));
    }

    // The look-up runs beside the caller, never in its way, and each scheme
    // is asked about once: its answer holds for the life of the process.
    void lookUpNeverWaitsAndIsAskedOnce()
    {
        TestSupport::TempHome home;
        const SystemFoldersAside aside(home.path());
        TestSupport::writeFile(home.path() + "/.local/share/applications/slack.desktop",
                               "[Desktop Entry]\nType=Application\nName=Slack\nExec=true %u\n");
        TestSupport::writeFile(home.path() + "/.local/share/applications/other.desktop",
                               "[Desktop Entry]\nType=Application\nName=Other\nExec=true %u\n");
        TestSupport::writeFile(home.path() + "/.config/mimeapps.list",
                               "[Default Applications]\nx-scheme-handler/slack=slack.desktop\n");
        DesktopUrlOpener::clearCache();

        DesktopUrlOpener desktop;
        // The first question starts the look-up and is answered at once, as
        // not known yet. (A second question right after could already find
        // the answer, on a fast machine: the look-up runs beside this one.)
        QCOMPARE(desktop.defaultHandler("slack"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(desktop.defaultHandler("SLACK"), QString("slack.desktop"), 20000);
        QVERIFY(desktop.hasHandler(QUrl("slack://open")));
        TestSupport::writeFile(home.path() + "/.config/mimeapps.list",
                               "[Default Applications]\nx-scheme-handler/slack=other.desktop\n");
        QCOMPARE(desktop.defaultHandler("slack"), QString("slack.desktop"));
        DesktopUrlOpener::clearCache();
    }

    // A link opened before the background look-up has come to its scheme
    // is asked about at once: with no program for it the open fails, where
    // handing it to xdg-open would fail later, unseen, and be told as done.
    void openAsksAtOnceWhenNotLookedUpYet()
    {
        TestSupport::TempHome home;
        const SystemFoldersAside aside(home.path());
        const auto putBack = qScopeGuard([] { DesktopUrlOpener::clearCache(); });
        DesktopUrlOpener::clearCache();

        DesktopUrlOpener desktop;
        desktop.prefetch({"linear", "mailto"});
        QVERIFY(!desktop.open(QUrl("mailto:ann@example.com?subject=Sync")));
    }
};

QTEST_GUILESS_MAIN(ActionLinksTest)
#include "test_actions_links.moc"
