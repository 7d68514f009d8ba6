// The interface's floors point down: a view of one floor uses only the QML
// views and the C++ types of its own floor and the floors under it. The
// compiler holds the C++ includes to that order (each floor has its own
// include folder); this reads the QML, which it does not see, and the
// includes once more so that one list of faults shows both. The order is the
// one src/CMakeLists.txt builds.
#include "source_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QtTest>

namespace {

QString uiRoot()
{
    return SourceFiles::srcRoot() + QStringLiteral("/ui");
}

// The floors bottom first, as the build lists them.
QStringList floors()
{
    const QString cmake = SourceFiles::read(uiRoot() + QStringLiteral("/../CMakeLists.txt"));
    const auto match = QRegularExpression(QStringLiteral("set\\(PELKO_UI_FLOORS([^)]*)\\)")).match(cmake);
    return match.captured(1).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The floor a file of src/ui sits on: its first folder.
QString floorOf(const QString &path)
{
    return QDir(uiRoot()).relativeFilePath(path).section(QLatin1Char('/'), 0, 0);
}

// A view's code without comments and with its strings emptied; the views a
// string names by file ("X.qml") are added as uses.
QString codeOf(const QString &qml, QStringList &namedFiles)
{
    QString code = qml;
    code.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    code.remove(QRegularExpression(QStringLiteral("//[^\\n]*")));
    static const QRegularExpression fileName(QStringLiteral("\"(\\w+)\\.qml\""));
    for (auto m = fileName.globalMatch(code); m.hasNext();)
        namedFiles << m.next().captured(1);
    code.replace(QRegularExpression(QStringLiteral("\"(?:[^\"\\\\]|\\\\.)*\"")), QStringLiteral("\"\""));
    code.replace(QRegularExpression(QStringLiteral("'(?:[^'\\\\]|\\\\.)*'")), QStringLiteral("''"));
    return code;
}

// Every name a view can use and the floor that defines it: the QML files by
// their folder, the C++ types the QML engine registers by the floor of the
// header that declares their class.
QHash<QString, QString> definedNames()
{
    QHash<QString, QString> floorOfClass;
    static const QRegularExpression declared(QStringLiteral("^(?:class|struct)\\s+(\\w+)"),
                                             QRegularExpression::MultilineOption);
    for (const SourceFiles::File &header : SourceFiles::filesIn({"ui"}, {".h"}))
        for (auto m = declared.globalMatch(header.text); m.hasNext();)
            floorOfClass.insert(m.next().captured(1), floorOf(header.path));

    QHash<QString, QString> names;
    for (const SourceFiles::File &view : SourceFiles::filesIn({"ui"}, {".qml"}))
        names.insert(QFileInfo(view.path).baseName(), floorOf(view.path));
    static const QRegularExpression registered(
        QStringLiteral("qmlRegister\\w*(?:<(\\w+)>)?\\(\"Pelko\", 1, 0, \"(\\w+)\"(?:, &(\\w+)::shared)?"));
    for (const SourceFiles::File &source : SourceFiles::filesIn({"ui"}, {".cpp"}))
        for (auto m = registered.globalMatch(source.text); m.hasNext();) {
            const auto match = m.next();
            const QString cls = match.captured(1).isEmpty() ? match.captured(3) : match.captured(1);
            if (floorOfClass.contains(cls))
                names.insert(match.captured(2), floorOfClass.value(cls));
        }
    return names;
}

} // namespace

class FloorsTest : public QObject
{
    Q_OBJECT
private slots:
    void everyFolderIsAFloor()
    {
        const QStringList order = floors();
        QVERIFY(order.size() > 3);
        QDirIterator it(uiRoot(), QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString folder = QFileInfo(path).fileName();
            // An emptied folder stays on disk after a move; git keeps none.
            if (folder != QStringLiteral("icons") && !QDir(path).isEmpty())
                QVERIFY2(order.contains(folder), qPrintable(folder + " is no floor of PELKO_UI_FLOORS"));
        }
    }

    void usesPointDown()
    {
        const QStringList order = floors();
        const QHash<QString, QString> names = definedNames();
        QStringList upward;
        int views = 0;
        for (const SourceFiles::File &view : SourceFiles::filesIn({"ui"}, {".qml"})) {
            ++views;
            const QString floor = floorOf(view.path);
            const QString self = QFileInfo(view.path).baseName();
            QStringList used;
            const QString code = codeOf(view.text, used);
            static const QRegularExpression typeName(QStringLiteral("\\b[A-Z]\\w*\\b"));
            for (auto m = typeName.globalMatch(code); m.hasNext();)
                used << m.next().captured(0);
            used.removeDuplicates();
            for (const QString &name : std::as_const(used))
                if (name != self && names.contains(name) && order.indexOf(names.value(name)) > order.indexOf(floor))
                    upward << QStringLiteral("%1 (%2) uses %3 (%4)").arg(self, floor, name, names.value(name));
        }
        int sources = 0;
        static const QRegularExpression include(QStringLiteral("#include \"ui/(\\w+)/"));
        for (const SourceFiles::File &source : SourceFiles::filesIn({"ui"}, {".h", ".cpp"})) {
            ++sources;
            const QString floor = floorOf(source.path);
            for (auto m = include.globalMatch(source.text); m.hasNext();) {
                const QString used = m.next().captured(1);
                if (order.indexOf(used) > order.indexOf(floor))
                    upward << QStringLiteral("%1 (%2) includes ui/%3").arg(QFileInfo(source.path).fileName(), floor, used);
            }
        }
        QVERIFY(views > 100);
        QVERIFY(sources > 100);
        QVERIFY2(upward.isEmpty(), qPrintable(upward.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(FloorsTest)
#include "test_floors.moc"
