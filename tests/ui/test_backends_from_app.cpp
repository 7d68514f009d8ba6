#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

// The views use platform backends only through what the app hands in: no
// source of the interface includes a platform header, so none can build a
// backend itself.
class BackendsFromAppTest : public QObject
{
    Q_OBJECT
private slots:
    void noViewIncludesAPlatformHeader()
    {
        const QString root = QStringLiteral(PELKO_TEST_FIXTURES "/../../src/ui");
        static const QRegularExpression platform(QStringLiteral("^\\s*#\\s*include\\s*[\"<]platform/"),
                                                 QRegularExpression::MultilineOption);
        QStringList offenders;
        int read = 0;
        QDirIterator it(root, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
            ++read;
            if (platform.match(QString::fromUtf8(file.readAll())).hasMatch())
                offenders << QDir(root).relativeFilePath(file.fileName());
        }
        QVERIFY2(read > 100, "the interface's sources were not found");
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(QLatin1Char('\n'))));
    }
};

QTEST_APPLESS_MAIN(BackendsFromAppTest)
#include "test_backends_from_app.moc"
