#include "odd_entries.h"
#include "testsupport.h"

#include "agents/url_opener.h"
#include "ui/actions/app_launcher.h"
#include "ui/kit/app_icons.h"
#include "ui/notes/note_document_model.h"
#include "library/text_utils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLocalServer>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The desktop's scheme handlers as the test sets them.
class Handlers : public UrlOpener
{
public:
    bool hasHandler(const QUrl &url) const override { return handlers.contains(url.scheme()); }
    bool open(const QUrl &) override { return true; }
    QString defaultHandler(const QString &scheme) const override { return handlers.value(scheme); }
    QString defaultHandlerForType(const QString &mimeType) const override { return handlers.value(mimeType); }
    std::optional<QString> knownHandler(const QString &scheme) const override
    {
        return pending.contains(scheme) ? std::nullopt : std::optional<QString>(handlers.value(scheme));
    }
    QHash<QString, QString> handlers;
    QSet<QString> pending;  // schemes still being looked up
};

// A temporary desktop: applications and a hicolor icon theme under
// XDG_DATA_HOME, nothing under XDG_DATA_DIRS.
struct Desktop
{
    TestSupport::TempHome home;
    QTemporaryDir system;
    QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
    std::shared_ptr<Handlers> handlers = std::make_shared<Handlers>();
    QString data = home.path() + "/.local/share";

    Desktop()
    {
        qputenv("XDG_DATA_DIRS", system.path().toUtf8());
        UrlOpener::install(handlers);
        AppIcons::clearCaches();
        QDir().mkpath(data + "/icons/hicolor/48x48/apps");
        TestSupport::writeFile(data + "/icons/hicolor/index.theme",
                               "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
                               "[48x48/apps]\nSize=48\nContext=Applications\nType=Fixed\n");
        entry("us.zoom.Zoom", "Name=Zoom Workplace\nIcon=Zoom\nStartupWMClass=zoom\nExec=/opt/zoom/ZoomLauncher %U\n");
        icon("Zoom", Qt::blue);
        entry("com.slack.Slack", "Name=Slack\nIcon=com.slack.Slack\nHidden=true\n");
        icon("com.slack.Slack", Qt::magenta);
        entry("obscure-tool", "Name=Obscure Tool\nIcon=obscure\n");
        icon("obscure", Qt::green);
        const QString absolute = home.path() + "/bird.png";
        QImage bird(32, 32, QImage::Format_ARGB32);
        bird.fill(Qt::yellow);
        bird.save(absolute);
        entry("thunderbird", "Name=Thunderbird\nIcon=" + absolute + "\n");
        entry("tools/calculator", "Name=Calculator\nIcon=calc\n");
        icon("calc", Qt::gray);
        settle();
    }
    // The installed apps are looked at on a worker: waits until the look
    // at the folders as they are now is in.
    bool settle()
    {
        DesktopEntries::lookAgain();
        return QTest::qWaitFor([] { return DesktopEntries::current(); }, 30000);
    }
    ~Desktop()
    {
        UrlOpener::install(nullptr);
        AppIcons::clearCaches();
        if (oldDirs.isNull())
            qunsetenv("XDG_DATA_DIRS");
        else
            qputenv("XDG_DATA_DIRS", oldDirs);
    }
    void entry(const QString &file, const QString &keys)
    {
        const QString path = data + "/applications/" + file + ".desktop";
        QDir().mkpath(QFileInfo(path).path());
        TestSupport::writeFile(path, ("[Desktop Entry]\nType=Application\n" + keys + "\n[Desktop Action new]\nName=New\n")
                                         .toUtf8());
        // The folder changed "later", whatever the clock's resolution.
        static int tick = 0;
        const timespec when[2] = {{1'700'000'000 + ++tick, 0}, {1'700'000'000 + tick, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(data + "/applications").constData(), when, 0);
    }
    void icon(const QString &name, Qt::GlobalColor color)
    {
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(color);
        image.save(data + "/icons/hicolor/48x48/apps/" + name + ".png");
    }
};

QColor colourOf(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage().pixelColor(8, 8);
}

using Source = AppIcon::Source;
using Look = AppIcons::Look;

} // namespace

// App icons on freedesktop entries: installed apps by their known ids, names
// or window class, tiles for known apps that are missing, the grey tile for
// the rest, the name cache, meeting apps and the default mail app.
class AppIconsTest : public QObject
{
    Q_OBJECT
private slots:
    void desktopEntries()
    {
        Desktop desktop;
        QStringList ids;
        for (const DesktopEntry &e : DesktopEntries::installed())
            ids << e.id;
        ids.sort();
        // Hidden entries count as removed; sub-folders join the id with "-".
        QCOMPARE(ids, (QStringList{"obscure-tool", "thunderbird", "tools-calculator", "us.zoom.Zoom"}));
        const auto zoom = DesktopEntry::read(desktop.data + "/applications/us.zoom.Zoom.desktop", "us.zoom.Zoom");
        QVERIFY(zoom);
        QCOMPARE(zoom->name, QStringLiteral("Zoom Workplace"));  // not the action's Name
        QCOMPARE(zoom->exec, QStringLiteral("ZoomLauncher"));
        QVERIFY(!DesktopEntry::read(desktop.home.path() + "/bird.png", "x"));
    }

    // Whatever else sits in an applications folder, the list is read at
    // once, the other apps are found, and the odd file is skipped whole.
    void specialEntriesAreSkipped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("link to /dev/urandom") << "urandom";
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("socket") << "socket";
        QTest::newRow("folder named like an entry") << "folder";
        QTest::newRow("over 1 MB") << "large";
    }
    void specialEntriesAreSkipped()
    {
        QFETCH(QString, kind);
        Desktop desktop;
        const QString path = desktop.data + "/applications/odd.desktop";
        QLocalServer server;
        if (kind == "large")
            TestSupport::writeFile(path, "[Desktop Entry]\nName=Odd\nExec=odd\n" + QByteArray(1 << 20, '#'));
        else
            QVERIFY(TestSupport::makeSpecialFile(kind, path, server));
        desktop.entry("later", "Name=Later\n");  // the folder changed: read it again

        QElapsedTimer timer;
        timer.start();
        QVERIFY(desktop.settle());
        QStringList ids;
        for (const DesktopEntry &e : DesktopEntries::installed())
            ids << e.id;
        QVERIFY(!DesktopEntry::read(path, "odd"));
        QVERIFY(timer.elapsed() < 1000);
        QVERIFY(ids.contains("later") && ids.contains("us.zoom.Zoom"));
        QVERIFY(!ids.contains("odd"));
        QCOMPARE(desktop.home.logLines().filter("[files] skipped").filter("odd.desktop").size(), 1);
    }

    void installedAppsShowTheirIcon()
    {
        Desktop desktop;
        // By a known app's Linux id, in any letter case.
        QCOMPARE(colourOf(AppIcons::image(Source::app("ZOOM"))), QColor(Qt::blue));
        QCOMPARE(AppIcons::look(Source::app("Zoom")).kind, Look::Kind::image);
        QCOMPARE(AppIcons::name(Source::app("zoom"), "fallback"), QStringLiteral("Zoom Workplace"));
        // By the call detector's identities: window class, desktop id, program.
        QVERIFY(!AppIcons::image(Source::bundle("zoom")).isNull());
        QVERIFY(!AppIcons::image(Source::bundle("us.zoom.Zoom")).isNull());
        QVERIFY(!AppIcons::image(Source::bundle("ZoomLauncher")).isNull());
        // An app outside the table, by the name the user sees or its file name.
        QCOMPARE(colourOf(AppIcons::image(Source::app("obscure tool"))), QColor(Qt::green));
        QVERIFY(!AppIcons::image(Source::app("tools-calculator")).isNull());
        QVERIFY(AppIcons::knows("Obscure Tool"));
        QVERIFY(!AppIcons::menuImage(Source::app("Zoom"), 16).isNull());
        // A desktop file by its path.
        QCOMPARE(AppIcons::name(Source::path(desktop.data + "/applications/thunderbird.desktop"), "x"),
                 QStringLiteral("Thunderbird"));
    }

    void missingAppsAreTiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("tile");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QColor>("symbolColor");
        QTest::addColumn<bool>("known");
        QTest::newRow("a known colour") << "Linear" << QColor::fromRgbF(0.37f, 0.42f, 0.82f) << "line.3.diagonal"
                                        << QColor(Qt::white) << true;
        QTest::newRow("white tile, black symbol") << "Notion" << QColor(Qt::white) << "doc.richtext"
                                                  << QColor(Qt::black) << true;
        QTest::newRow("hidden entry: not installed") << "slack" << QColor::fromRgbF(0.29f, 0.08f, 0.29f) << "number"
                                                     << QColor(Qt::white) << true;
        QTest::newRow("no ids at all") << "Whereby" << QColor::fromRgbF(0.39f, 0.33f, 0.95f) << "video.fill"
                                       << QColor(Qt::white) << true;
        QTest::newRow("unknown") << "Nowhere Tool" << QColor::fromRgbF(0.22f, 0.22f, 0.22f)
                                 << "app.connected.to.app.below.fill" << QColor(Qt::white) << false;
    }
    void missingAppsAreTiles()
    {
        QFETCH(QString, name);
        QFETCH(QColor, tile);
        QFETCH(QString, symbol);
        QFETCH(QColor, symbolColor);
        QFETCH(bool, known);
        Desktop desktop;
        QVERIFY(AppIcons::image(Source::app(name)).isNull());
        const Look look = AppIcons::look(Source::app(name));
        QCOMPARE(look.kind, Look::Kind::tile);
        QCOMPARE(look.tile, tile);
        QCOMPARE(look.symbol, symbol);
        QCOMPARE(look.symbolColor, symbolColor);
        QCOMPARE(AppIcons::knows(name), known);
    }

    void logoAndMark()
    {
        Desktop desktop;
        for (const QString &name : {"Google Meet", "google meet", "GOOGLE MEET"}) {
            QCOMPARE(AppIcons::look(Source::app(name)).kind, Look::Kind::meetLogo);
            QVERIFY(AppIcons::knows(name));
        }
        QCOMPARE(AppIcons::look(Source::pelko()).kind, Look::Kind::mark);
        QVERIFY(AppIcons::image(Source::pelko()).isNull());
    }

    // A missing app is named by each caller's own word, and a name found
    // later is not hidden behind an earlier fallback.
    void fallbacksAreNotKept()
    {
        Desktop desktop;
        QCOMPARE(AppIcons::name(Source::bundle("com.example.Gone"), "First"), QStringLiteral("First"));
        QCOMPARE(AppIcons::name(Source::bundle("com.example.Gone"), "Second"), QStringLiteral("Second"));
        desktop.entry("com.example.Gone", "Name=Gone Again\n");
        QVERIFY(desktop.settle());
        QCOMPARE(AppIcons::name(Source::bundle("com.example.Gone"), "Third"), QStringLiteral("Gone Again"));
    }

    // While the handler of a scheme is being looked up, the stand-in (a
    // known app, else the fallback) is shown but not kept: once the answer
    // is in, the card names the handler.
    void pendingHandlersAreNotKept()
    {
        Desktop desktop;
        const Source mail = Source::defaultApp("mailto", "mail");
        const Source calendar = Source::defaultApp("webcal", "calendar");
        desktop.handlers->pending = {"mailto", "webcal"};
        QCOMPARE(AppIcons::name(mail, "Email"), QStringLiteral("Thunderbird"));
        QCOMPARE(AppIcons::name(calendar, "Calendar"), QStringLiteral("Calendar"));
        desktop.handlers->pending.clear();
        desktop.handlers->handlers["mailto"] = "tools-calculator.desktop";
        desktop.handlers->handlers["webcal"] = "tools-calculator.desktop";
        QCOMPARE(AppIcons::name(mail, "Email"), QStringLiteral("Calculator"));
        QCOMPARE(AppIcons::name(calendar, "Calendar"), QStringLiteral("Calculator"));

        // The desktop's own look-up, which answers in the background.
        UrlOpener::install(nullptr);
        DesktopUrlOpener::clearCache();
        AppIcons::clearCaches();
        QVERIFY(TestSupport::writeFile(desktop.home.path() + "/.config/mimeapps.list",
                                       "[Default Applications]\nx-scheme-handler/webcal=tools-calculator.desktop\n"));
        QTRY_COMPARE(AppIcons::name(calendar, "Calendar"), QStringLiteral("Calculator"));
        DesktopUrlOpener::clearCache();
    }

    void appsInstalledLaterAreFound()
    {
        Desktop desktop;
        QVERIFY(AppIcons::image(Source::app("Discord")).isNull());
        desktop.entry("com.discordapp.Discord", "Name=Discord\nIcon=discord\n");
        desktop.icon("discord", Qt::cyan);
        QVERIFY(desktop.settle());
        QCOMPARE(colourOf(AppIcons::image(Source::app("Discord"))), QColor(Qt::cyan));

        // An icon that comes after its entry is found once its theme's cache
        // is renewed in the theme's folder, as an install ends.
        desktop.entry("late", "Name=Late\nIcon=late\n");
        QVERIFY(desktop.settle());
        QVERIFY(!AppIcons::hasImage(Source::app("Late")));
        desktop.icon("late", Qt::darkRed);
        const QString theme = desktop.data + "/icons/hicolor";
        QVERIFY(TestSupport::writeFile(theme + "/icon-theme.cache", "renewed"));
        const timespec when[2] = {{1'800'000'000, 0}, {1'800'000'000, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(theme).constData(), when, 0);
        QTRY_VERIFY_WITH_TIMEOUT(AppIcons::hasImage(Source::app("Late")), 10000);
        QCOMPARE(colourOf(AppIcons::image(Source::app("Late"))), QColor(Qt::darkRed));
    }

    // A view that asks for an app's icon reads no desktop entry on the main
    // thread: it shows the app's tile until the look at the installed apps,
    // made on a worker, is in, and is then told to ask again.
    void installedAppsAreLookedAtOnAWorker()
    {
        Desktop desktop;
        desktop.entry("com.discordapp.Discord", "Name=Discord\nIcon=discord\n");
        desktop.icon("discord", Qt::cyan);
        auto &icons = AppIconsQml::shared();
        QSignalSpy told(&icons, &AppIconsQml::revisionChanged);
        auto mainReads = std::make_shared<QStringList>();
        QThread *const main = QThread::currentThread();
        TextUtils::setReadObserver([mainReads, main](const QString &path) {
            if (QThread::currentThread() == main)
                *mainReads << path;
        });
        const QString first = icons.look("app:Discord", icons.revision()).value("kind").toString();
        const QString named = icons.name("app:Discord", "Discord app", icons.revision());
        const bool toldAtOnce = !told.isEmpty();
        QTRY_VERIFY(!told.isEmpty());
        TextUtils::setReadObserver({});
        QVERIFY2(mainReads->filter(".desktop").isEmpty(), qPrintable(mainReads->join(", ")));
        QCOMPARE(first, QStringLiteral("tile"));
        QCOMPARE(named, QStringLiteral("Discord app"));
        QVERIFY(!toldAtOnce);
        QCOMPARE(icons.look("app:Discord", icons.revision()).value("kind").toString(), QStringLiteral("image"));
        QCOMPARE(icons.name("app:Discord", "Discord app", icons.revision()), QStringLiteral("Discord"));
    }

    // The installed apps follow their folders: a change there (an app, a
    // folder of apps or an icon file come, the calendar app chosen) is looked
    // at on the worker and told, with no call asking for it; calls alone
    // start no look. Each wait first waits for the tell, so that the calls
    // that read the result cannot be what brought it.
    void installedAppsFollowTheirFolders_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("an app added") << "app";
        QTest::newRow("an app in a folder of apps that came later") << "folder";
        QTest::newRow("an icon file named by path that came later") << "icon";
        QTest::newRow("the calendar app chosen") << "calendar";
    }
    void installedAppsFollowTheirFolders()
    {
        QFETCH(QString, change);
        Desktop desktop;
        const QString painter = desktop.home.path() + "/pictures/painter.png";
        desktop.entry("org.example.Painter", "Name=Painter\nIcon=" + painter + "\n");
        QVERIFY(desktop.settle());
        NoteDocumentModel doc;
        QCOMPARE(doc.remindersIcon(), QString());
        for (int i = 0; i < 3; ++i) {
            DesktopEntries::installed();
            DesktopEntries::calendarApp();
            QVERIFY2(DesktopEntries::current(), "a call started a look");
        }

        QSignalSpy told(&DesktopEntries::notifier(), &DesktopEntries::Notifier::changed);
        QSignalSpy docChanged(&doc, &NoteDocumentModel::changed);
        std::function<bool()> shows;
        const auto installed = [](const QString &id) {
            const auto &entries = DesktopEntries::installed();
            return std::any_of(entries.cbegin(), entries.cend(), [&](const DesktopEntry &e) { return e.id == id; });
        };
        if (change == "app") {
            desktop.entry("org.example.Added", "Name=Added\n");
            shows = [&] { return installed("org.example.Added"); };
        } else if (change == "folder") {
            QVERIFY(TestSupport::writeFile(desktop.system.path() + "/applications/org.example.Late.desktop",
                                           "[Desktop Entry]\nType=Application\nName=Late\n"));
            shows = [&] { return installed("org.example.Late"); };
        } else if (change == "icon") {
            QDir().mkpath(QFileInfo(painter).path());
            QImage image(32, 32, QImage::Format_ARGB32);
            image.fill(Qt::red);
            QVERIFY(image.save(painter));
            shows = [] { return colourOf(AppIcons::image(Source::app("Painter"))) == QColor(Qt::red); };
        } else {
            desktop.handlers->handlers["text/calendar"] = "us.zoom.Zoom.desktop";
            QVERIFY(TestSupport::writeFile(desktop.home.path() + "/.config/mimeapps.list",
                                           "[Default Applications]\ntext/calendar=us.zoom.Zoom.desktop\n"));
            shows = [&] { return !docChanged.isEmpty() && doc.remindersIcon() == "bundle:us.zoom.Zoom"; };
        }
        QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty() && shows(), 30000);
    }

    void meetingApps_data()
    {
        QTest::addColumn<QString>("name");       // "-": none
        QTest::addColumn<QString>("bundleID");   // "-": none
        QTest::addColumn<QString>("token");      // empty: no source
        QTest::newRow("known name wins") << "zoom" << "us.zoom.Zoom" << "app:zoom";
        QTest::newRow("the logo's service") << "Google Meet" << "com.google.Chrome" << "app:Google Meet";
        QTest::newRow("unknown name, identity") << "Frobnicate" << "org.frob.App" << "bundle:org.frob.App";
        QTest::newRow("unknown name, empty identity") << "Frobnicate" << "" << "app:Frobnicate";
        QTest::newRow("unknown name, no identity") << "Frobnicate" << "-" << "app:Frobnicate";
        QTest::newRow("identity only") << "-" << "zoom" << "bundle:zoom";
        QTest::newRow("neither") << "-" << "-" << "";
    }
    void meetingApps()
    {
        QFETCH(QString, name);
        QFETCH(QString, bundleID);
        QFETCH(QString, token);
        auto optional = [](const QString &v) { return v == "-" ? std::nullopt : std::optional<QString>(v); };
        const auto source = AppIcons::meeting(optional(name), optional(bundleID));
        QCOMPARE(source ? source->token() : QString(), token);
        if (source)
            QCOMPARE(Source::fromToken(token), source);
    }

    void defaultMailApp()
    {
        Desktop desktop;
        const auto mail = AppIcons::forTarget(AskTarget{AskTarget::Kind::mail, std::nullopt});
        QVERIFY(mail);
        QCOMPARE(*mail, Source::defaultApp("mailto", "mail"));
        // No mail program chosen: an installed mail app of the table.
        QCOMPARE(colourOf(AppIcons::image(*mail)), QColor(Qt::yellow));  // its absolute icon file
        QCOMPARE(AppIcons::name(*mail, "Mail"), QStringLiteral("Thunderbird"));
        // Words name only the program that takes mailto: links.
        QCOMPARE(AppIcons::defaultAppName("mailto"), QString());
        QCOMPARE(AppIcons::withMailApp("Draft opened in", "your mail app"), QStringLiteral("Draft opened in your mail app"));
        desktop.handlers->handlers["mailto"] = "thunderbird.desktop";
        QCOMPARE(AppIcons::withMailApp("Draft opened in", "your mail app"), QStringLiteral("Draft opened in Thunderbird"));
        // The chosen one wins.
        AppIcons::clearCaches();
        desktop.handlers->handlers["mailto"] = "tools-calculator.desktop";
        QCOMPARE(colourOf(AppIcons::image(*mail)), QColor(Qt::gray));
        // Neither chosen nor installed: the row's tile.
        const Look look = AppIcons::look(Source::defaultApp("webcal", "calendar"));
        QCOMPARE(look.kind, Look::Kind::tile);
        QCOMPARE(look.symbol, QStringLiteral("calendar"));
        QCOMPARE(look.symbolColor, QColor(Qt::black));
        QCOMPARE(AppIcons::name(Source::defaultApp("webcal", "calendar"), "Calendar"), QStringLiteral("Calendar"));

        QCOMPARE(AppIcons::forTarget(AskTarget{AskTarget::Kind::reminders, std::nullopt}), Source::app("Reminders"));
        QCOMPARE(AppIcons::forTarget(AskTarget{AskTarget::Kind::calendar, std::nullopt}),
                 Source::defaultApp("webcal", "calendar"));
        Connector linear;
        linear.app = "Linear";
        QCOMPARE(AppIcons::forTarget(AskTarget{AskTarget::Kind::connector, linear}), Source::app("Linear"));
        Connector unknown;
        unknown.app = "Nowhere Tool";
        QVERIFY(!AppIcons::forTarget(AskTarget{AskTarget::Kind::connector, unknown}));
    }

    void tokens()
    {
        for (const Source &source : {Source::app("Zoom: Rooms"), Source::bundle("us.zoom.Zoom"),
                                     Source::path("/opt/a:b.desktop"), Source::defaultApp("mailto", "mail"),
                                     Source::pelko()})
            QCOMPARE(Source::fromToken(source.token()), source);
        QVERIFY(!Source::fromToken("app:"));
        QVERIFY(!Source::fromToken("nonsense"));
    }

    // The provider, which reads on the image loader's threads without Qt's
    // icon loader, draws an installed app's icon as that loader would at
    // each size: the file whose folder holds the size, else the nearest, a
    // larger picture made smaller, a smaller one as it is, a scalable one
    // drawn at the size; an icon it cannot find is a transparent square.
    void theProviderDrawsAsTheIconThemeWould()
    {
        Desktop desktop;
        const QString theme = desktop.data + "/icons/hicolor";
        QVERIFY(TestSupport::writeFile(theme + "/index.theme",
                                       "[Icon Theme]\nName=Hicolor\n"
                                       "Directories=16x16/apps,32x32/apps,48x48/apps,scalable/apps\n\n"
                                       "[16x16/apps]\nSize=16\nType=Fixed\n\n"
                                       "[32x32/apps]\nSize=32\nType=Threshold\n\n"
                                       "[48x48/apps]\nSize=48\nType=Fixed\n\n"
                                       "[scalable/apps]\nSize=48\nMinSize=8\nMaxSize=512\nType=Scalable\n"));
        const auto png = [&](const QString &folder, const QString &name, int side, Qt::GlobalColor color) {
            QImage image(side, side, QImage::Format_ARGB32);
            image.fill(color);
            return QDir().mkpath(theme + "/" + folder) && image.save(theme + "/" + folder + "/" + name + ".png");
        };
        QVERIFY(png("16x16/apps", "sized", 16, Qt::red));
        QVERIFY(png("32x32/apps", "sized", 32, Qt::yellow));
        QVERIFY(png("48x48/apps", "sized", 48, Qt::blue));
        QVERIFY(QDir().mkpath(theme + "/scalable/apps"));
        QVERIFY(TestSupport::writeFile(theme + "/scalable/apps/drawn.svg",
                                       "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='12'>"
                                       "<rect width='24' height='12' fill='#00ff00'/></svg>"));
        desktop.entry("sized", "Name=Sized\nIcon=sized\n");
        desktop.entry("drawn", "Name=Drawn\nIcon=drawn-beta\n");  // found by its shorter name
        QVERIFY(desktop.settle());

        // Qt's own loader, on the same folders, says what the icon looks like.
        const QStringList oldPaths = QIcon::themeSearchPaths();
        const QString oldTheme = QIcon::themeName();
        QIcon::setThemeSearchPaths({desktop.data + "/icons"});
        QIcon::setThemeName("hicolor");
        const auto restore = qScopeGuard([&] {
            QIcon::setThemeSearchPaths(oldPaths);
            QIcon::setThemeName(oldTheme);
        });
        AppIconImageProvider provider;
        for (const QString &name : {QStringLiteral("sized"), QStringLiteral("drawn")}) {
            const QString token = "app:" + name;
            QCOMPARE(AppIconsQml::shared().look(token).value("kind").toString(), QStringLiteral("image"));
            const QIcon expected = QIcon::fromTheme(name == "drawn" ? "drawn-beta" : name);
            for (const int side : {12, 16, 24, 31, 34, 40, 48, 64, 100}) {
                QSize size;
                const QImage drawn = provider.requestImage(QUrl::toPercentEncoding(token), &size, QSize(side, side));
                const int least = std::max(side, 16);  // the provider's smallest square
                const QImage wanted = expected.pixmap(QSize(least, least)).toImage();
                const QString at = name + " at " + QString::number(side);
                QVERIFY2(drawn.size() == wanted.size() && size == drawn.size(),
                         qPrintable(at + QStringLiteral(": %1x%2, the theme's %3x%4")
                                             .arg(drawn.width()).arg(drawn.height())
                                             .arg(wanted.width()).arg(wanted.height())));
                const QPoint middle(drawn.width() / 2, drawn.height() / 2);
                QVERIFY2(drawn.pixelColor(middle) == wanted.pixelColor(middle), qPrintable(at));
            }
        }
        QSize size;
        const QImage none = provider.requestImage("app%3ANothing", &size, QSize(20, 20));
        QCOMPARE(size, QSize(20, 20));
        QCOMPARE(none.pixelColor(10, 10).alpha(), 0);
    }
};

QTEST_MAIN(AppIconsTest)
#include "test_app_icons.moc"
