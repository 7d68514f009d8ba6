#include "child_process.h"

#include <QDebug>

#include <csignal>
#include <sys/prctl.h>

namespace TestSupport {

void endWithTest(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

int runFor(const QString &program, const QStringList &arguments, int ms)
{
    QProcess process;
    endWithTest(process);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(ms))
        return -1;
    if (!process.waitForFinished(ms)) {
        qWarning().noquote() << program << arguments.join(' ') << "did not end within" << ms << "ms";
        process.kill();
        process.waitForFinished(5000);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace TestSupport
