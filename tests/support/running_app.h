#pragma once
#include "child_process.h"
#include "testsupport.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace TestSupport {

// The Library window's pages as the app logged them, in order ("today",
// "captureNote <folder>", …), and the last of them.
inline QStringList libraryPages(const TempHome &home)
{
    QStringList shown;
    for (const QString &line : home.logLines()) {
        const qsizetype at = line.indexOf(QStringLiteral("INFO [library] page "));
        if (at >= 0)
            shown << line.mid(at + 20);
    }
    return shown;
}
inline QString lastLibraryPage(const TempHome &home)
{
    const QStringList shown = libraryPages(home);
    return shown.isEmpty() ? QString() : shown.last();
}

// The real app started on the test's X display, in the home the test made
// (the environment as it stands), its error output into `errorFile` when one
// is named (else into the test's); killed when the object goes.
struct RunningApp
{
    QProcess process;
    explicit RunningApp(const TempHome &, const QString &errorFile = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(errorFile.isEmpty() ? QProcess::ForwardedErrorChannel
                                                          : QProcess::ForwardedOutputChannel);
        if (!errorFile.isEmpty())
            process.setStandardErrorFile(errorFile);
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

// Starts the app a second time in the running app's environment: it hands
// over to the running one and ends. Its exit code, -1 when it did not end
// within 10 s.
inline int secondStart(const RunningApp &app)
{
    QProcess again;
    endWithTest(again);
    again.setProcessEnvironment(app.process.processEnvironment());
    again.start(PELKO_APP_BINARY, {});
    if (!again.waitForFinished(10000))
        return -1;
    return again.exitStatus() == QProcess::NormalExit ? again.exitCode() : -1;
}

} // namespace TestSupport
