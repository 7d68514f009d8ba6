#include "app/application.h"

#include "app/app_model.h"
#include "app/hot_key.h"
#include "app/status_item.h"
#include "app/window_host.h"
#include "library/app_log.h"
#include "library/context_library.h"
#include "library/settings.h"
#include "agents/action_links.h"
#include "agents/action_runner.h"
#include "agents/calendar_export.h"
#include "agents/connectors.h"
#include "platform/vdir_calendar.h"

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>

#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &byte, 1);
}

QString instanceName()
{
    return QStringLiteral("corvalint-bar-%1").arg(::getuid());
}

// Everything launch creates that must live as long as the process.
struct Shell
{
    std::unique_ptr<HotKey> hotKey, askHotKey, noteHotKey, screenshotHotKey;
    QLocalServer *instanceServer = nullptr;
    bool quitting = false;
};

Shell &shell()
{
    static auto *s = new Shell();
    return *s;
}

// Asking a running instance to show its Library; true when one answered.
bool handOffToRunningInstance()
{
    QLocalSocket socket;
    socket.connectToServer(instanceName());
    if (!socket.waitForConnected(500))
        return false;
    socket.write("open-library\n");
    socket.waitForBytesWritten(500);
    socket.disconnectFromServer();
    return true;
}

void listenForReopen()
{
    QLocalServer::removeServer(instanceName());
    auto *server = new QLocalServer(qApp);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(instanceName())) {
        AppLog::write(QStringLiteral("ERROR"), QStringLiteral("app"),
                      QStringLiteral("cannot listen for a second start: ") + server->errorString());
        return;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                if (socket->readAll().startsWith("open-library"))
                    AppModel::shared().openLibrary();
                socket->deleteLater();
            });
        }
    });
    shell().instanceServer = server;
}

void installSignalHandlers()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte;
        [[maybe_unused]] auto n = ::read(signalPipe[0], &byte, 1);
        AppLog::write(QStringLiteral("INFO"), QStringLiteral("app"), QStringLiteral("quit requested by signal"));
        Application::requestQuit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void registerHotKeys()
{
    auto &s = shell();
    s.hotKey = std::make_unique<HotKey>(HotKey::keyB, HotKey::controlAlt, [] { AppModel::shared().toggleCapture(); });
    s.askHotKey = std::make_unique<HotKey>(HotKey::keyA, HotKey::controlAlt, [] { AppModel::shared().openAsk(); });
    s.noteHotKey = std::make_unique<HotKey>(HotKey::keyN, HotKey::controlAlt, [] { AppModel::shared().toggleNote(); });
    s.screenshotHotKey =
        std::make_unique<HotKey>(HotKey::keyS, HotKey::controlAlt, [] { AppModel::shared().captureScreenshot(); });
}

void launch(bool dock)
{
    WindowHost::setDockMode(dock);
    CalendarExport::setSource(std::make_shared<VdirCalendar>());
    ContextLibrary::shared().bootstrap();
    AppModel::shared().hooks.showLibraryWindow = [] { LibraryWindowController::shared().host.show(); };
    AppModel::shared().hooks.openRunResult = [](const QString &runID) {
        if (const auto run = ActionRunner::shared().run(runID))
            ActionLinks::open(*run);
    };
    Connectors::shared().refresh();
    ActionRunner::shared().load();
    registerHotKeys();
    StatusItem::shared().setUp();
    if (!Settings::shared().flag(QStringLiteral("onboarded")))
        OnboardingWindowController::shared().host.show();
}

} // namespace

namespace Application {

void requestQuit()
{
    auto &s = shell();
    if (s.quitting)
        return;  // a stop is already finishing; the process ends after it
    s.quitting = true;
    // A running recording is stopped and saved before the process ends.
    AppModel::shared().stopCapture([] { QApplication::quit(); });
}

int run(int argc, char **argv)
{
    QApplication::setApplicationName(QStringLiteral("Corvalint Bar"));
    QApplication::setOrganizationName(QStringLiteral("Pelko"));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    if (handOffToRunningInstance())
        return 0;
    listenForReopen();
    installSignalHandlers();

    const bool dock = app.arguments().contains(QStringLiteral("--dock"));
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("app"), QStringLiteral("launch"));
    launch(dock);

    const int code = app.exec();
    ContextLibrary::shared().waitForPacking();
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("app"), QStringLiteral("quit"));
    AppLog::flush();
    return code;
}

} // namespace Application
