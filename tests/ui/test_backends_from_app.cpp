#include "source_files.h"

#include <QDir>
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
        static const QRegularExpression platform(QStringLiteral("^\\s*#\\s*include\\s*[\"<]platform/"),
                                                 QRegularExpression::MultilineOption);
        QStringList offenders;
        const QList<SourceFiles::File> files = SourceFiles::filesIn({"ui"}, {".cpp", ".h"});
        for (const SourceFiles::File &file : files)
            if (platform.match(file.text).hasMatch())
                offenders << file.name;
        QVERIFY2(files.size() > 100, "the interface's sources were not found");
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(QLatin1Char('\n'))));
    }
};

QTEST_APPLESS_MAIN(BackendsFromAppTest)
#include "test_backends_from_app.moc"
