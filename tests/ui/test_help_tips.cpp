// Every help tip of the views goes through the one shared tip
// (ToolTipText.qml): styled as the app's, placed clear of its control, put
// away at a press and while its control is hidden. Read as source, so a view
// added later is walked too: an attached ToolTip (ToolTip.text, .visible,
// .delay, .show) or a ToolTip of the style's own made anywhere else fails.
#include "source_files.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

class HelpTipsTest : public QObject
{
    Q_OBJECT
private slots:
    void everyTipIsTheSharedOne()
    {
        static const QRegularExpression attached(R"(\bToolTip\s*\.\s*\w+)");
        static const QRegularExpression made(R"(\bToolTip\s*\{)");
        static const QRegularExpression shared(R"(\bToolTipText\s*\{)");
        QStringList found;
        int tips = 0;
        const QList<SourceFiles::File> files = SourceFiles::filesIn({"ui"}, {".qml"});
        for (const SourceFiles::File &file : files) {
            const QString name = QFileInfo(file.path).fileName();
            const QStringList lines = file.text.split('\n');
            for (int i = 0; i < lines.size(); ++i) {
                const QString line = lines[i].section("//", 0, 0);
                tips += int(line.count(shared));
                if (line.contains(attached) || (line.contains(made) && name != "ToolTipText.qml"))
                    found << QStringLiteral("%1:%2 %3").arg(name).arg(i + 1).arg(lines[i].trimmed());
            }
        }
        QVERIFY(files.size() > 150);
        QVERIFY(tips > 70);
        for (const QString &place : found)
            qWarning("a tip not made by ToolTipText: %s", qPrintable(place));
        QVERIFY2(found.isEmpty(), qPrintable(QString::number(found.size()) + " help tips not made by ToolTipText"));
    }
};

QTEST_GUILESS_MAIN(HelpTipsTest)
#include "test_help_tips.moc"
