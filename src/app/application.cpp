#include "app/application.h"

#include "library/app_log.h"
#include "library/context_library.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &byte, 1);
}

void installSignalHandlers(QApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte;
        [[maybe_unused]] auto n = ::read(signalPipe[0], &byte, 1);
        AppLog::write(QStringLiteral("INFO"), QStringLiteral("app"), QStringLiteral("quit requested by signal"));
        app.quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

namespace Application {

int run(int argc, char **argv)
{
    QApplication::setApplicationName(QStringLiteral("Corvalint Bar"));
    QApplication::setOrganizationName(QStringLiteral("Pelko"));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    installSignalHandlers(app);

    AppLog::write(QStringLiteral("INFO"), QStringLiteral("app"), QStringLiteral("launch"));
    ContextLibrary::shared().bootstrap();

    const int code = app.exec();
    ContextLibrary::shared().waitForPacking();
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("app"), QStringLiteral("quit"));
    AppLog::flush();
    return code;
}

} // namespace Application
