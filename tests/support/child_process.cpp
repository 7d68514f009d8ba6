/*
 * Starts helper programs that the kernel kills when the test dies, and that runFor() and the
 * CallApp destructor kill themselves if they would run on.
 */
#include "child_process.h"

#include <QDebug>
#include <QProcessEnvironment>

#include <csignal>
#include <sys/prctl.h>

namespace TestSupport {

void endWithTest(QProcess &process)
{
    // The modifier runs in the child before exec. The kernel sends the signal when the thread that
    // started the child ends, so start it from one that lives as long as the test.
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
    // The exit code means nothing after a crash, so that gives -1 too, as a timeout does.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

CallApp::CallApp()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_PROP", "application.id=us.zoom.Zoom");
    process_.setProcessEnvironment(env);
    process_.setStandardOutputFile(QProcess::nullDevice());
    // Left running, it would be a call for every later test's app.
    endWithTest(process_);
    process_.start("parec", {"-d", "pelko_virtmic"});
    started_ = process_.waitForStarted();
}

CallApp::~CallApp()
{
    process_.kill();
    process_.waitForFinished(5000);
}

} // namespace TestSupport
