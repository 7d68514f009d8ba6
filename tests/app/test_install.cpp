// `cmake --install` into a fresh prefix: the program, a desktop entry the
// desktop's own checker accepts, naming that program and an installed icon.
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

// Runs the install step on an already built tree, then reads the results back from disk. Each
// check builds on the one before: the installed program's file name is what the menu entry must
// launch, and the entry's icon name leads to the icon file. A missing tool skips the test instead
// of failing it.
class InstallTest : public QObject
{
    Q_OBJECT
private slots:
    void installsTheAppWithItsMenuEntry()
    {
        const QString cmake = QStandardPaths::findExecutable("cmake");
        if (cmake.isEmpty())
            QSKIP("cmake is not on the PATH");
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        // The install needs the top of the build tree, one level above the test's directory:
        // "/b/tests" plus "/.." is cleaned to "/b".
        install.start(cmake, {"--install", QDir::cleanPath(QStringLiteral(PELKO_TEST_BINARY_DIR) + "/.."), "--prefix",
                              prefix.path()});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());

        const QFileInfo program(prefix.path() + "/bin/corvalint-bar");
        QVERIFY(program.isFile() && program.isExecutable());
        const QString entry = prefix.path() + "/share/applications/corvalint-bar.desktop";
        // Checked before parsing, because QSettings reads a missing file as merely empty.
        QVERIFY(QFileInfo(entry).isFile());
        QSettings desktop(entry, QSettings::IniFormat);
        desktop.beginGroup("Desktop Entry");
        QCOMPARE(desktop.value("Name").toString(), QString("Corvalint Bar"));
        QCOMPARE(desktop.value("Type").toString(), QString("Application"));
        // An exact match, so a directory or an argument after the program name fails.
        QCOMPARE(desktop.value("Exec").toString(), program.fileName());
        QVERIFY(!desktop.value("Categories").toString().isEmpty());
        const QString icon = desktop.value("Icon").toString();
        // Icon must be a bare name: a value "x.svg" would be looked for as "x.svg.svg".
        QVERIFY(QFileInfo(prefix.path() + "/share/icons/hicolor/scalable/apps/" + icon + ".svg").isFile());

        const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
        if (validate.isEmpty())
            QSKIP("desktop-file-validate is not installed (package desktop-file-utils)");
        QProcess check;
        check.setProcessChannelMode(QProcess::MergedChannels);
        check.start(validate, {entry});
        QVERIFY(check.waitForFinished(30000));
        const QByteArray said = check.readAll();
        // Warnings fail too, even with exit code 0: with the channels merged, any output but
        // whitespace counts.
        QVERIFY2(check.exitCode() == 0 && said.trimmed().isEmpty(), said.constData());
    }
};

QTEST_GUILESS_MAIN(InstallTest)
#include "test_install.moc"
