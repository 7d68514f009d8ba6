#pragma once
#include "child_process.h"
#include "testsupport.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace TestSupport {

// The real app started on the test's X display, in the home the test made
// (the environment as it stands); killed when the object goes.
struct RunningApp
{
    QProcess process;
    explicit RunningApp(const TempHome &)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        endWithTest(process);
        process.start(PELKO_APP_BINARY, {});
    }
    ~RunningApp()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

} // namespace TestSupport
