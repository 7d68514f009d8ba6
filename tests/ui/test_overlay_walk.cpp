// The click audit walks every overlay of the app's views: this reads every
// QML source for the overlays it declares (menus, popups, dialogs, drawers,
// the app's own views built on one, and views drawn over others that keep
// their presses with a press guard), and every source of the app, QML or
// C++, for the views it names by a string (a loader's source, a URL, the
// name a model hands a loader): an overlay view of the app's own, and each
// view a file loads into one of its overlays (the sheets a popup's loader
// shows). It fails for each that the walk's table neither names as walked
// nor says why the walk cannot open. So a menu or sheet added later fails
// here until the click audit opens it. Every view loaded by a name not
// written where it is loaded (put together at run time, or held in a
// variable), in an overlay or not, must be in the walk's table of such
// places. It also holds every menu to rows put in the supported way: no
// Repeater or Instantiator of its own.
#include "allow_table.h"
#include "overlay_walk.h"
#include "source_files.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QSet>
#include <QtTest>

namespace {

QString srcRoot()
{
    return SourceFiles::srcRoot();
}

// An object declared in a QML file: "Type { … }".
struct Block
{
    QString type;
    QString id;
    QString name;  // its object name
    QString component;  // the name it defines, for "component Name: Type { … }"
    int parent = -1;  // the object it is declared in
    int line = 0;
};

bool identifierChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// The objects a QML text declares, outermost first; braces of code (a
// function, a handler, an object literal) are passed over.
QList<Block> declared(const QString &text)
{
    QList<Block> found;
    QList<int> open;  // the object each open brace starts, or -1 for code
    int line = 1;
    const auto innermost = [&open] {
        for (qsizetype k = open.size() - 1; k >= 0; --k)
            if (open[k] >= 0)
                return open[k];
        return -1;
    };
    const auto word = [&text](qsizetype from) {
        qsizetype end = from;
        while (end < text.size() && identifierChar(text[end]))
            ++end;
        return text.mid(from, end - from);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n')) {
            ++line;
        } else if (text.mid(i, 2) == QLatin1String("//")) {
            const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
            i = (end < 0 ? text.size() : end) - 1;
        } else if (text.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? text.size() : end + 1;
            line += int(text.mid(i, stop - i).count(QLatin1Char('\n')));
            i = stop;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
            qsizetype k = i + 1;
            while (k < text.size() && text[k] != c) {
                if (text[k] == QLatin1Char('\\'))
                    ++k;
                else if (text[k] == QLatin1Char('\n'))
                    ++line;
                ++k;
            }
            i = k;
        } else if (c == QLatin1Char('{')) {
            qsizetype k = i - 1;
            while (k >= 0 && text[k].isSpace())
                --k;
            const qsizetype end = k + 1;
            while (k >= 0 && (identifierChar(text[k]) || text[k] == QLatin1Char('.')))
                --k;
            const QString type = text.mid(k + 1, end - k - 1).section(QLatin1Char('.'), -1);
            if (!type.isEmpty() && type[0].isUpper()) {
                static const QRegularExpression inlineComponent(QStringLiteral("component\\s+(\\w+)\\s*:\\s*$"));
                const auto defines = inlineComponent.match(text.left(k + 1).right(200));
                found << Block{type, {}, {}, defines.captured(1), innermost(), line};
                open << int(found.size() - 1);
            } else {
                open << -1;
            }
        } else if (c == QLatin1Char('}')) {
            if (!open.isEmpty())
                open.removeLast();
        } else if (!open.isEmpty() && open.last() >= 0 && (i == 0 || !identifierChar(text[i - 1]))) {
            // "id: name" and "objectName: "name"" of the object itself.
            Block &block = found[open.last()];
            static const QRegularExpression id(QStringLiteral("\\Gid\\s*:\\s*"));
            static const QRegularExpression objectName(QStringLiteral("\\GobjectName\\s*:\\s*\"(\\w+)\""));
            if (const auto m = id.match(text, i); m.hasMatch() && block.id.isEmpty())
                block.id = word(m.capturedEnd());
            else if (const auto n = objectName.match(text, i); n.hasMatch() && block.name.isEmpty())
                block.name = n.captured(1);
        }
    }
    return found;
}

// The words a text names in its string literals ("RemindersSheet.qml",
// "qrc:/qml/HomeView.qml" and "HomeView" each give "HomeView"), with the
// file ending when it had one; comments are passed over.
QStringList namedInStrings(const QString &text)
{
    static const QRegularExpression literal(
        QStringLiteral("//[^\\n]*|/\\*.*?\\*/|\"((?:[^\"\\\\\\n]|\\\\.)*)\"|'((?:[^'\\\\\\n]|\\\\.)*)'"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression view(QStringLiteral("^(?:qrc:/qml/)?([A-Z]\\w*)(\\.qml)?$"));
    QStringList named;
    for (auto it = literal.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QString string = m.captured(1).isNull() ? m.captured(2) : m.captured(1);
        if (const auto v = view.match(string); v.hasMatch() && !named.contains(v.captured(1) + v.captured(2)))
            named << v.captured(1) + v.captured(2);
    }
    return named;
}

struct Source
{
    QString file;  // its name, as the views import it
    QList<Block> blocks;  // none for a C++ source
    QStringList named;  // the views it may name by a string (namedInStrings)
};

QList<Source> qmlSources()
{
    QList<Source> sources;
    for (const SourceFiles::File &view : SourceFiles::files(srcRoot() + QStringLiteral("/ui"), {".qml"})) {
        if (view.path.contains(QLatin1String("/qml/")))
            sources << Source{QFileInfo(view.path).fileName(), declared(view.text), namedInStrings(view.text)};
    }
    return sources;
}

// The app's C++ sources, for the views they name.
QList<Source> cppSources()
{
    QList<Source> sources;
    for (const SourceFiles::File &source : SourceFiles::files(srcRoot(), {".cpp", ".h"}))
        sources << Source{QFileInfo(source.path).fileName(), {}, namedInStrings(source.text)};
    return sources;
}

// The types given and the views of the sources made on them: each file
// whose outermost object is of one of them, and so on.
QSet<QString> kindsMadeOn(QSet<QString> kinds, const QList<Source> &sources)
{
    for (bool grew = true; grew;) {
        grew = false;
        for (const Source &source : sources) {
            const QString kind = source.file.section(QLatin1Char('.'), 0, 0);
            if (!source.blocks.isEmpty() && kinds.contains(source.blocks.first().type) && !kinds.contains(kind)) {
                kinds << kind;
                grew = true;
            }
        }
    }
    return kinds;
}

// Qt's overlays, and the app's own views whose outermost object is one.
QSet<QString> overlayKinds(const QList<Source> &sources)
{
    return kindsMadeOn({"Menu", "Popup", "Dialog", "Drawer", "FileDialog", "FolderDialog", "MessageDialog",
                        "ColorDialog", "FontDialog"},
                       sources);
}

QString nameOf(const Block &block) { return !block.id.isEmpty() ? block.id : !block.name.isEmpty() ? block.name : block.type; }

// "<file>/<name>" for every overlay the QML sources declare, and
// "<file>/<view>.qml" for every overlay view a source (QML or C++) names by a
// string: an overlay view of the app's own, named by its file or by its name
// (as a model hands a loader the name of the view to load); or any view of
// the app named by its file in a QML file whose overlay holds a loader, the
// view the loader shows in the overlay.
QStringList declaredOverlays(const QList<Source> &sources, const QList<Source> &cpp = {})
{
    const QSet<QString> kinds = overlayKinds(sources);
    const QSet<QString> loaders = kindsMadeOn({"Loader"}, sources);
    QSet<QString> views;  // the app's own
    for (const Source &source : sources)
        views << source.file.section(QLatin1Char('.'), 0, 0);
    QStringList overlays;
    for (const Source &source : sources + cpp) {
        bool loadsIntoOverlay = false;
        for (int b = 0; b < source.blocks.size() && !loadsIntoOverlay; ++b)
            for (int k = source.blocks[b].parent; k >= 0 && loaders.contains(source.blocks[b].type);
                 k = source.blocks[k].parent)
                loadsIntoOverlay |= kinds.contains(source.blocks[k].type);
        for (const QString &named : source.named) {
            const QString view = named.section(QLatin1Char('.'), 0, 0);
            if (views.contains(view) && view != source.file.section(QLatin1Char('.'), 0, 0)
                && (kinds.contains(view) || (loadsIntoOverlay && named.endsWith(QLatin1String(".qml")))))
                overlays << source.file + QLatin1Char('/') + view + QStringLiteral(".qml");
        }
    }
    for (const Source &source : sources) {
        const QString kind = source.file.section(QLatin1Char('.'), 0, 0);
        // The overlays the file defines for its own use.
        QSet<QString> ownKinds = kinds;
        for (const Block &block : source.blocks)
            if (!block.component.isEmpty() && kinds.contains(block.type))
                ownKinds << block.component;
        const auto inAnOverlay = [&](int index) {
            for (int k = source.blocks[index].parent; k >= 0; k = source.blocks[k].parent)
                if (ownKinds.contains(source.blocks[k].type))
                    return true;
            return false;
        };
        for (int b = 0; b < source.blocks.size(); ++b) {
            const Block &block = source.blocks[b];
            // (An overlay view of the app's own is counted where it is used.)
            if (ownKinds.contains(block.type) && block.component.isEmpty() && !(b == 0 && kinds.contains(kind)))
                overlays << source.file + QLatin1Char('/') + nameOf(block);
            // A guard makes the item it fills an overlay, unless it lies in one.
            else if (block.type == QLatin1String("PressGuard") && !inAnOverlay(b))
                overlays << source.file + QLatin1Char('/')
                                + (block.parent >= 0 ? nameOf(source.blocks[block.parent]) : nameOf(block));
        }
    }
    return overlays;
}

// Where a text loads a view by a name not written there: "<file>:
// <argument>" for each setSource(), component made from a URL and loader's
// source whose argument is not a string literal (a URL of a literal is one).
QStringList loadsByName(const QString &file, const QString &text)
{
    const QString code = SourceFiles::codeOf(text);
    const bool qml = file.endsWith(QLatin1String(".qml"));
    QStringList found;
    const auto add = [&](const QString &argument) {
        static const QRegularExpression literal(
            R"re(^(?:QUrl\s*\(\s*)?(?:QStringLiteral\s*\(\s*)?("[^"]*"|'[^']*')\s*\)*$)re");
        const QString written = argument.simplified();
        if (!written.isEmpty() && !literal.match(written).hasMatch())
            found << file + QStringLiteral(": ") + written;
    };
    // In C++ a call on an object (a view, a loader), not a function of that name.
    static const QRegularExpression qmlCall(QStringLiteral(R"(\bsetSource\s*\()"));
    static const QRegularExpression cppCall(QStringLiteral(R"((?:->|\.)setSource\s*\(|\bQQmlComponent\s*(?:\w+\s*)?\()"));
    for (auto m = (qml ? qmlCall : cppCall).globalMatch(code); m.hasNext();) {
        const auto match = m.next();
        const QStringList arguments = SourceFiles::argumentsAt(text, match.capturedEnd() - 1);
        const bool component = match.captured(0).startsWith(QLatin1String("QQmlComponent"));
        if (arguments.size() > (component ? 1 : 0))
            add(arguments.at(component ? 1 : 0));
    }
    if (!qml)
        return found;
    // A Loader, or a view made on one (AsyncLoader).
    static const QRegularExpression loader(QStringLiteral(R"(\b\w*Loader\s*\{)"));
    static const QRegularExpression source(QStringLiteral(R"((?:^|[\s;{])source\s*:\s*)"));
    for (auto m = loader.globalMatch(code); m.hasNext();) {
        const qsizetype open = m.next().capturedEnd() - 1;
        const QString body = SourceFiles::enclosedAt(code, open);
        for (auto v = source.globalMatch(body); v.hasNext();) {
            const auto value = v.next();
            // The loader's own, not an object's declared inside it.
            if (body.left(value.capturedStart()).count(QLatin1Char('{')) != body.left(value.capturedStart()).count(QLatin1Char('}')))
                continue;
            // The value runs to the end of its line or statement, or to the loader's end.
            const qsizetype at = open + 1 + value.capturedEnd();
            qsizetype end = at;
            for (int depth = 0; end < text.size();) {
                if (const qsizetype past = SourceFiles::pastLiteral(text, end); past != end) {
                    end = past;
                    continue;
                }
                const QChar c = text[end];
                if (c == QLatin1Char('\n') || c == QLatin1Char(';') || (c == QLatin1Char('}') && depth == 0))
                    break;
                depth += c == QLatin1Char('{') || c == QLatin1Char('(') || c == QLatin1Char('[');
                depth -= c == QLatin1Char('}') || c == QLatin1Char(')') || c == QLatin1Char(']');
                ++end;
            }
            add(text.mid(at, end - at));
        }
    }
    return found;
}

} // namespace

class OverlayWalkTest : public QObject
{
    Q_OBJECT
private slots:
    void readsTheDeclarations()
    {
        const QList<Block> blocks = declared(QStringLiteral(
            "import QtQuick\n"
            "Item {\n"
            "    id: page // a comment { with a brace\n"
            "    function popup() { if (made) { made.open() } }\n"
            "    property string text: \"a } brace\"\n"
            "    T.Menu {\n"
            "        objectName: \"shareMenu\"\n"
            "        MenuItem { text: 'x' }\n"
            "        /* Popup { */\n"
            "    }\n"
            "    Rectangle { PressGuard {} }\n"
            "    component Question: Dialog { id: dialog }\n"
            "}\n"));
        QStringList seen;
        for (const Block &b : blocks)
            seen << QStringLiteral("%1 %2 %3 %4 %5 %6").arg(b.type, b.id, b.name, b.component).arg(b.parent).arg(b.line);
        QCOMPARE(seen, (QStringList{"Item page   -1 2", "Menu  shareMenu  0 6", "MenuItem    1 8",
                                    "Rectangle    0 11", "PressGuard    3 11", "Dialog dialog  Question 0 12"}));
    }

    // Views named by strings: a sheet a popup's loader shows, named by its
    // file or its URL; an overlay view of the app's own named by its name
    // in C++; not a view a loader outside any overlay shows, nor a name in
    // a comment.
    void readsTheViewsNamedByStrings()
    {
        const auto qml = [](const char *file, const char *text) {
            return Source{file, declared(text), namedInStrings(text)};
        };
        const QList<Source> sources{
            qml("Sheet.qml", "Item {}"),
            qml("Other.qml", "Item {}"),
            qml("Question.qml", "Dialog {}"),
            qml("Bar.qml", "Item {\n"
                           "    function show(kind) { loader.setSource(kind === 'a' ? 'Sheet.qml' : \"qrc:/qml/Other.qml\") }\n"
                           "    Popup { contentItem: Loader { id: loader } }\n"
                           "}\n"),
            qml("Page.qml", "Item { Loader { source: \"Sheet.qml\" } }"),
        };
        const QString cpp = "band[\"view\"] = QStringLiteral(\"Question\"); // \"Other.qml\"\n";
        QStringList found = declaredOverlays(sources, {Source{"model.cpp", {}, namedInStrings(cpp)}});
        found.sort();
        QCOMPARE(found, (QStringList{"Bar.qml/Other.qml", "Bar.qml/Popup", "Bar.qml/Sheet.qml", "model.cpp/Question.qml"}));
    }

    void everyOverlayIsWalkedOrExcused()
    {
        const QList<Source> sources = qmlSources();
        QVERIFY2(sources.size() > 100, qPrintable(QStringLiteral("only %1 views under %2").arg(sources.size()).arg(srcRoot())));
        const QStringList overlays = declaredOverlays(sources, cppSources());
        QSet<QString> listed;
        QStringList faults;
        for (const WalkedOverlay &entry : walkedOverlays()) {
            listed << QString::fromUtf8(entry.overlay);
            if (!entry.view == !entry.why)
                faults << QStringLiteral("%1: give the walk's view or why it is not walked, one of them")
                              .arg(entry.overlay);
            if (!overlays.contains(QString::fromUtf8(entry.overlay)))
                faults << QStringLiteral("%1: listed, but no view declares it").arg(entry.overlay);
        }
        for (const QString &overlay : overlays) {
            if (overlays.count(overlay) > 1)
                faults << overlay + QStringLiteral(": declared twice under one name; give each an id");
            if (!listed.contains(overlay))
                faults << overlay + QStringLiteral(": the click audit does not open it, and it is not said why");
        }
        faults.removeDuplicates();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // Loads by a name held or put together at run time are found, in QML
    // and in C++; loads of a written name are not.
    void readsTheLoadsByName()
    {
        QStringList found = loadsByName("Bar.qml", "Item {\n"
                                                   "    Loader { id: a; source: \"Sheet.qml\" }\n"
                                                   "    Loader { id: b; source: root.kind + \".qml\"; Item { property url source: x } }\n"
                                                   "    Loader { Component.onCompleted: setSource(\"qrc:/qml/\" + view + \".qml\", {}) }\n"
                                                   "    function show() { a.setSource('Other.qml', {}); b.setSource(file) }\n"
                                                   "    // setSource(commented)\n"
                                                   "}\n");
        found += loadsByName("window.cpp", "view->setSource(QUrl(QStringLiteral(\"qrc:/qml/A.qml\")));\n"
                                           "view->setSource(source_);\n"
                                           "QQmlComponent made(&engine, QUrl(QStringLiteral(\"qrc:/qml/B.qml\")));\n"
                                           "new QQmlComponent(&engine, url, QQmlComponent::Asynchronous);\n"
                                           "QQmlComponent last(&engine);\n"
                                           "Calendar::setSource(calendars);\n");
        QCOMPARE(found, (QStringList{"Bar.qml: \"qrc:/qml/\" + view + \".qml\"", "Bar.qml: file",
                                     "Bar.qml: root.kind + \".qml\"", "window.cpp: source_", "window.cpp: url"}));
    }

    void everyLoadByNameIsListed()
    {
        QStringList found;
        for (const SourceFiles::File &file : SourceFiles::files(srcRoot(), {".qml", ".cpp", ".h"}))
            found += loadsByName(QFileInfo(file.path).fileName(), file.text);
        QVERIFY2(found.size() >= 4, qPrintable(found.join('\n')));
        QStringList listed;
        for (const LoadedByName &entry : loadedByName())
            listed << QString::fromUtf8(entry.place);
        const QString mismatch = SourceFiles::tableMismatch(
            found, listed,
            QStringLiteral("views loaded by a name given at run time; say what each loads and where the click audit "
                           "draws it:"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // A Repeater in a menu places each row it makes beside the others, but
    // the menu's list moves the rows it has laid out into a list of its own:
    // a row made later lands last, with a warning. Rows come from MenuRows.
    void menuRowsAreNotRepeated()
    {
        QStringList faults;
        for (const Source &source : qmlSources())
            for (const Block &block : source.blocks)
                if ((block.type == QLatin1String("Repeater") || block.type == QLatin1String("Instantiator"))
                    && block.parent >= 0 && source.blocks[block.parent].type == QLatin1String("Menu"))
                    faults << QStringLiteral("%1:%2: a %3 makes the rows of a menu; use MenuRows")
                                  .arg(source.file)
                                  .arg(block.line)
                                  .arg(block.type);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }
};

QTEST_GUILESS_MAIN(OverlayWalkTest)
#include "test_overlay_walk.moc"
