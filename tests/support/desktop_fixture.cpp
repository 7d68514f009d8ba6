#include "desktop_fixture.h"

#include "library/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace TestSupport {

namespace {
const QString libraryTitle = QStringLiteral("Corvalint Bar Library");
}

bool clickAt(const QPoint &p)
{
    return xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
}

DesktopFixture::DesktopFixture(const QByteArray &settings, bool onboarded)
{
    QByteArray text = "[General]\n";
    if (onboarded)
        text += "onboarded=true\n";
    text += settings;
    if (!settings.isEmpty() && !settings.endsWith('\n'))
        text += '\n';
    if (onboarded || !settings.isEmpty()) {
        QDir().mkpath(QFileInfo(Settings::defaultPath()).path());
        if (!writeFile(Settings::defaultPath(), text))
            qWarning("could not write the settings file %s", qPrintable(Settings::defaultPath()));
    }
}

DesktopFixture::~DesktopFixture()
{
    app.reset();
    if (QTest::currentTestFailed())
        qWarning().noquote() << "The app's log ended with:\n" + home.logTail(30);
    xdotool({"mousemove", "5", "5"});
    for (auto it = saved_.crbegin(); it != saved_.crend(); ++it) {
        if (it->second.isNull())
            qunsetenv(it->first.constData());
        else
            qputenv(it->first.constData(), it->second);
    }
}

void DesktopFixture::setEnv(const char *name, const QByteArray &value)
{
    saved_.append({QByteArray(name), qgetenv(name)});
    qputenv(name, value);
}

QString DesktopFixture::useFakeAgent(const QString &name, const QByteArray &before)
{
    const QString bin = home.path() + "/.local/bin";
    const QString fake = QDir::cleanPath(fixture("../agents/fake/" + name));
    const QString program = bin + '/' + name;
    const QByteArray script = "#!/bin/sh\n" + before + (before.endsWith('\n') || before.isEmpty() ? "" : "\n")
                              + "exec '" + fake.toUtf8() + "' \"$@\"\n";
    if (!writeFile(program, script))
        return {};
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    if (!path.startsWith(bin.toUtf8() + ':'))
        setEnv("PATH", bin.toUtf8() + ':' + path);
    return bin;
}

bool DesktopFixture::start()
{
    xdotool({"mousemove", "5", "5"});
    app = std::make_unique<RunningApp>(home);
    return QTest::qWaitFor([this] { return count(QStringLiteral("INFO [app] ready")) == 1; }, 30000);
}

bool DesktopFixture::startWithPill()
{
    return start() && QTest::qWaitFor([this] { return screen.pills().size() == 1; }, 15000);
}

bool DesktopFixture::startWithLibrary()
{
    if (!start() || again() != 0)  // a second start shows the Library
        return false;
    return QTest::qWaitFor([this] { return libraryFrame().width() > 900; }, 15000);
}

int DesktopFixture::again(const QStringList &arguments) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    endWithTest(process);
    process.start(PELKO_APP_BINARY, arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QRect DesktopFixture::libraryFrame() const
{
    const QList<Window> windows = screen.windows(libraryTitle);
    return windows.size() == 1 ? screen.geometry(windows.first()) : QRect();
}

int DesktopFixture::count(const QString &text) const
{
    return int(home.logLines().filter(text).size());
}

} // namespace TestSupport
