#pragma once
// Programs the tests start: bounded in time, and never outliving the test.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace TestSupport {

// Makes a process started by the test end with the test: one left behind
// by a test that was killed (a time limit) would keep the display's hot keys
// and take the next test's key presses. Call before start().
void endWithTest(QProcess &process);

// Runs a program to its end, at most `ms`; its exit code, or -1 when it did
// not end in time (then it is killed) or could not start.
int runFor(const QString &program, const QStringList &arguments, int ms = 30000);

// A call app holding the test desk's microphone (a recording of it that says
// it is a known meeting app) until the end of the scope.
class CallApp
{
public:
    CallApp();
    ~CallApp();
    CallApp(const CallApp &) = delete;
    CallApp &operator=(const CallApp &) = delete;
    bool started() const { return started_; }

private:
    QProcess process_;
    bool started_ = false;
};

} // namespace TestSupport
