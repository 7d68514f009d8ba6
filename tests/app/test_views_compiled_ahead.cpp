// A view loaded by its file's name at once (a Loader given a file that is
// not asynchronous, a QQuickView given its source, a component made from a
// file or from text) compiles that file on the main thread the first time,
// and the window holds for as long as the file and the views it uses take
// to compile: hundreds of milliseconds on a busy machine. Views declared in
// another view compile with it; a view named only in a string does not. This
// reads every source and names each place that names a view file to load,
// and each that makes a component or loads a view at once from what a
// script decides: each view so named is compiled ahead (one of the views
// loaded late the app compiles at rest, or one of the pill's pages compiled
// as it shows), or the place is in the table below with why.
#include "allow_table.h"
#include "source_files.h"
#include "testsupport.h"
#include "ui/pill/pill_view_model.h"
#include "ui/windows/qml_runtime.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// Each place by "file: view" (or what it calls), and why it may load at once.
const QHash<QString, QString> &loadsAllowed()
{
    static const QHash<QString, QString> table = {
        {"ui/windows/pill_controller.cpp: PillView",
         "the pill: compiled on the loader thread at start, the pill made once it is (whenPrepared)"},
        {"ui/windows/pill_controller.cpp: setSource", "the pill, given its view once compiled (whenPrepared)"},
        {"ui/windows/pill_controller.cpp: (a name made by a script)",
         "the pill's pages, each of PillViewModel::bandViews(), compiled on the loader thread as the pill shows"},
        {"ui/pill/qml/PillView.qml: (a name made by a script)",
         "the pill's pages, each of PillViewModel::bandViews(), compiled ahead as the pill shows"},
        {"ui/windows/keyboard_focus.cpp: FocusRing", "the focus ring: compiled as each window is followed"},
        {"ui/windows/keyboard_focus.cpp: QQmlComponent",
         "the focus ring made from its file only when a key moves it before it is compiled"},
        {"ui/windows/qml_runtime.cpp: AppEnding", "not a view: a mark the app's end compiles to wait for the loader thread"},
        {"ui/windows/qml_runtime.cpp: QQmlComponent", "the same mark, as the app ends"},
        {"ui/windows/qml_runtime.cpp: (a name made by a script)", "the views loaded late, named in their list"},
        {"app/window_host.h: LibraryView",
         "a window host's view: compiled on the loader thread and made a piece per frame (ViewAhead)"},
        {"app/window_host.h: SettingsWindow", "the same"},
        {"app/window_host.h: OnboardingWindow", "the same"},
        {"ui/windows/view_ahead.cpp: setSource",
         "a window's view (ViewAhead: a window host's, the notepad's, the rewrite panel's), once compiled, made at "
         "once only when it could not be made a piece at a time or is shown before it is made"},
        {"ui/actions/qml/ActionBar.qml: setSource", "one of the sheets named above it, each a view loaded late"},
        {"ui/ask/qml/DoItMenu.qml: setSource", "one of the sheets named above it, each a view loaded late"},
    };
    return table;
}

struct Load
{
    QString place;  // "file: view" or "file: call"
    QString view;   // the view named, if any
};

// The places of one file that load a view by name or make a component at once.
QList<Load> loadsOf(const QString &name, const QString &text, const QString &code)
{
    QList<Load> found;
    // A view file named in a string (its quote is kept in the code where a
    // comment's is not).
    static const QRegularExpression named(R"re("(?:qrc:/qml/)?(\w*)\.qml")re");
    for (auto it = named.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        if (code.at(match.capturedStart()) != u'"')
            continue;
        const QString view = match.captured(1);
        found.append({name + QStringLiteral(": ")
                          + (view.isEmpty() ? QStringLiteral("(a name made by a script)") : view),
                      view});
    }
    // A source set from what a script holds (a name in a string is named
    // above): a view's or a Loader's, not a model's of its own name.
    static const QRegularExpression setSource(R"((?:\.|->)\s*setSource\s*\()");
    static const QRegularExpression setSourceInView(R"(\bsetSource\s*\()");
    const bool view = name.endsWith(QLatin1String(".qml"));
    for (auto it = (view ? setSourceInView : setSource).globalMatch(code); it.hasNext();) {
        const auto match = it.next();
        const QStringList arguments = SourceFiles::argumentsAt(code, match.capturedEnd() - 1);
        if (arguments.isEmpty() || !arguments.first().contains(u'"'))
            found.append({name + QStringLiteral(": setSource"), {}});
    }
    // A component made at once, from a file or from text.
    static const QRegularExpression made(
        R"((\bQt\.createComponent|\bQt\.createQmlObject|\bloadData|\bloadFromModule|\bQQmlApplicationEngine)\s*\()"
        R"(|\b(?:new\s+QQmlComponent|QQmlComponent\s+\w+|optional\s*<\s*QQmlComponent\s*>\s*\w+)\s*[({;])");
    for (auto it = made.globalMatch(code); it.hasNext();) {
        const auto match = it.next();
        const QString call = match.captured(1).isEmpty() ? QStringLiteral("QQmlComponent")
                                                          : match.captured(1).section(u'.', -1);
        // Asynchronous: compiled on the loader thread.
        const qsizetype open = code.indexOf(u'(', match.capturedStart());
        if (open >= 0 && open < match.capturedEnd() + 1
            && SourceFiles::argumentsAt(code, open).join(u',').contains(QLatin1String("Asynchronous")))
            continue;
        found.append({name + QStringLiteral(": ") + call, {}});
    }
    return found;
}

QList<Load> loads()
{
    QList<Load> found;
    for (const SourceFiles::File &file : SourceFiles::files(SourceFiles::srcRoot(), {".qml", ".cpp", ".h"}))
        found << loadsOf(file.name, file.text, file.code);
    return found;
}

bool compiledAhead(const QString &view)
{
    const QUrl url(QStringLiteral("qrc:/qml/") + view + QStringLiteral(".qml"));
    return QmlRuntime::viewsLoadedLate().contains(url) || PillViewModel::bandViews().contains(view);
}

} // namespace

class ViewsCompiledAheadTest : public QObject
{
    Q_OBJECT
private slots:
    // Each way of loading a view at once is found; one compiled on the
    // loader thread, or named in a comment, is not.
    void findsEachLoadAtOnce_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("a Loader's file") << "Loader { source: \"Sheet.qml\" }" << QStringList{"x: Sheet"};
        QTest::newRow("a view's source")
            << "view->setSource(QUrl(QStringLiteral(\"qrc:/qml/Panel.qml\")));" << QStringList{"x: Panel"};
        QTest::newRow("a name made") << "setSource(\"qrc:/qml/\" + page + \".qml\")"
                                     << QStringList{"x: (a name made by a script)"};
        QTest::newRow("a source held") << "loader.setSource(file, {})" << QStringList{"x: setSource"};
        QTest::newRow("a component of a file") << "var c = Qt.createComponent(\"Card.qml\")"
                                               << QStringList{"x: Card", "x: createComponent"};
        QTest::newRow("a component made at once") << "QQmlComponent made(&engine, url);"
                                                  << QStringList{"x: QQmlComponent"};
        QTest::newRow("compiled on the loader thread")
            << "new QQmlComponent(&engine, url, QQmlComponent::Asynchronous, this);" << QStringList{};
        QTest::newRow("named in a comment") << "// made like \"Sheet.qml\"" << QStringList{};
    }
    void findsEachLoadAtOnce()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        QStringList places;
        for (const Load &load : loadsOf(QStringLiteral("x"), text, SourceFiles::codeOf(text)))
            places << load.place;
        places.sort();
        QCOMPARE(places, found);
    }

    void everyViewLoadedByNameIsCompiledAheadOrSaysWhy()
    {
        // A place loading a view compiled ahead needs no entry; every other
        // place is in the table with why.
        QStringList found;
        for (const Load &load : loads())
            if (load.view.isEmpty() || !compiledAhead(load.view))
                found << load.place;
        const QString mismatch = SourceFiles::tableMismatch(
            found, loadsAllowed(),
            QStringLiteral("Views loaded by name at once, compiled on the main thread at their first load (add "
                           "the view to QmlRuntime::viewsLoadedLate(), load it asynchronously, or put the place in "
                           "the table with why):"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // Each view of the list compiles: a name that is wrong, or a view that
    // does not compile, would be found only at the user's first load.
    void everyViewLoadedLateCompiles()
    {
        TestSupport::TempHome home;
        for (const QUrl &view : QmlRuntime::viewsLoadedLate())
            QmlRuntime::prepare(view);
        bool done = false;
        QObject context;
        QmlRuntime::whenPrepared(QmlRuntime::viewsLoadedLate(), &context, [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        for (const QUrl &view : QmlRuntime::viewsLoadedLate()) {
            QQmlComponent *component = QmlRuntime::component(view);
            QVERIFY2(component->isReady(), qPrintable(view.toString() + ": " + component->errorString()));
        }
    }
};

QTEST_MAIN(ViewsCompiledAheadTest)
#include "test_views_compiled_ahead.moc"
