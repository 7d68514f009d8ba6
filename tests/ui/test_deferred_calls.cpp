// Qt.callLater runs what it is given on a later turn of the event loop,
// whether or not the item that asked is still there. A method of an item
// (`field.forceActiveFocus`, `bar.hold`) the engine drops when its item is
// gone; an inline function it runs all the same, and the ids in it then read
// null ("TypeError: Value is null"): a view taken down between the call and
// its turn writes warnings into whatever runs next. This reads every view of
// the app and the QML texts of the tests and names each deferred call given
// an inline function.
#include "source_files.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

namespace {

// "file:line" for each deferred call in `code` given an inline function.
QStringList inlineDeferredCalls(const QString &file, const QString &code)
{
    static const QRegularExpression inlined(
        QStringLiteral("\\bQt\\s*\\.\\s*callLater\\s*\\(\\s*(?:function\\b|\\([^()]*\\)\\s*=>|\\w+\\s*=>)"));
    QStringList found;
    for (auto it = inlined.globalMatch(code); it.hasNext();)
        found << QStringLiteral("%1:%2").arg(file).arg(SourceFiles::lineAt(code, it.next().capturedStart()));
    return found;
}

} // namespace

class TestDeferredCalls : public QObject
{
    Q_OBJECT
private slots:
    void theReaderFindsEachKind_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("found");
        QTest::newRow("an arrow") << "Component.onCompleted: Qt.callLater(() => field.forceActiveFocus())" << 1;
        QTest::newRow("an arrow of one argument") << "Qt.callLater(x => row.settled = x, true)" << 1;
        QTest::newRow("an arrow over lines") << "Qt.callLater((a, b) => {\n    list.move(a, b)\n})" << 1;
        QTest::newRow("a function") << "Qt.callLater(function() { if (loader.item) loader.item.focusField() })" << 1;
        QTest::newRow("a method") << "Qt.callLater(field.forceActiveFocus)" << 0;
        QTest::newRow("a method with arguments") << "onScrollToLine: id => Qt.callLater(flick.centre, id)" << 0;
    }

    void theReaderFindsEachKind()
    {
        QFETCH(QString, code);
        QFETCH(int, found);
        QCOMPARE(inlineDeferredCalls("a", code).size(), found);
    }

    void noDeferredCallOutlivesItsItem()
    {
        QStringList found;
        const QList<SourceFiles::File> views = SourceFiles::files(SourceFiles::srcRoot(), {".qml"});
        QVERIFY2(views.size() > 50, qPrintable(SourceFiles::srcRoot()));
        for (const SourceFiles::File &view : views)
            found << inlineDeferredCalls(view.name, view.code);
        // The tests' QML is in their strings; this file names the kinds it
        // looks for in its own.
        for (const SourceFiles::File &file : SourceFiles::files(SourceFiles::testsRoot(), {".cpp", ".h"}))
            if (!file.path.endsWith(QStringLiteral("/test_deferred_calls.cpp")))
                found << inlineDeferredCalls(file.name, file.text);
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("deferred calls given an inline function; give them a "
                                                            "method of the item:\n")
                                             + found.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestDeferredCalls)
#include "test_deferred_calls.moc"
