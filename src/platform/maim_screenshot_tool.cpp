/*
 * Runs maim as a child process and passes its exit code to the callback, or -1 when it crashed or
 * did not start.
 */
#include "platform/maim_screenshot_tool.h"

#include <QProcess>

void MaimScreenshotTool::capture(const QString &path, std::function<void(int status)> done)
{
    auto *process = new QProcess;
    // Shared by the copies of report in both connections, so that done runs once at most.
    auto reported = std::make_shared<bool>(false);
    auto report = [process, done, reported](int status) {
        if (*reported)
            return;
        *reported = true;
        process->deleteLater();
        done(status);
    };
    QObject::connect(process, &QProcess::finished, process, [process, report](int code, QProcess::ExitStatus how) {
        report(how == QProcess::NormalExit ? code : -1);
        Q_UNUSED(process);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [report](QProcess::ProcessError error) {
        // After other errors, such as a crash, finished() does the reporting.
        if (error == QProcess::FailedToStart)
            report(-1);
    });
    process->start(QStringLiteral("maim"), {QStringLiteral("-s"), QStringLiteral("-u"), path});
}
