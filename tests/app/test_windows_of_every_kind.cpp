// Every top-level window the app can make, in C++ or in a view, is in the
// table below: made ahead at rest (see test_windows_made_ahead), or left out
// with why. A window made the first time it is asked for makes its views on
// the main thread at that moment, for as long as a big library makes them
// take; one put on the table is seen to when it is added, not after a user
// feels it.
//
// A window is made in C++ by making a window class of Qt's (a QQuickView, a
// QWindow, a widget shown as a window, a dialog, a menu) or a class of the
// app derived from one; in a view by declaring a Window or an
// ApplicationWindow, a dialog of QtQuick.Dialogs (a window of the desktop's
// own where the platform gives one), a type of Qt.labs.platform, a popup
// asked to be a window of its own (popupType), or a view whose root is one
// of these.
#include "allow_table.h"
#include "source_files.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// The classes of Qt that are, or make, a window of their own.
const QStringList qtWindowClasses = {
    "QWindow", "QQuickWindow", "QQuickView", "QOpenGLWindow", "QRasterWindow", "QPaintDeviceWindow",
    "QWidget", "QMainWindow", "QDialog", "QMenu", "QMessageBox", "QFileDialog", "QInputDialog",
    "QColorDialog", "QFontDialog", "QProgressDialog", "QSplashScreen", "QQuickWidget", "QSystemTrayIcon",
};

// The types of views that are, or make, a window of their own.
const QStringList qmlWindowTypes = {
    "Window", "ApplicationWindow", "FileDialog", "FolderDialog", "MessageDialog", "ColorDialog", "FontDialog",
    "SystemTrayIcon", "MenuBar",
};

// Each place that makes a window ("file: Class"), and what becomes of it.
const QHash<QString, QString> &windowsAllowed()
{
    static const QHash<QString, QString> table = {
        {"app/window_host.cpp: QQuickView",
         "the window hosts: made ahead at rest (WindowHost::madeAtRest()), or left out there with why"},
        {"ui/windows/pill_controller.cpp: QQuickView", "the pill: made and shown at start"},
        {"app/meeting_notes_window.cpp: QQuickView",
         "the meeting's notepad: made ahead at rest (MeetingNotesWindow::makeAhead), see test_windows_made_ahead"},
        {"ui/windows/text_action_window.cpp: PanelView",
         "the rewrite panel: made ahead at rest (TextActionWindow::makeAhead), see test_windows_made_ahead"},
        {"app/dialog_file_chooser.cpp: QFileDialog",
         "the file chooser, made for each choice the user asks for and gone with it; it lists its folder on a "
         "thread of its own"},
        {"app/status_item.cpp: QMenu", "the tray's menu: made with the tray icon at start, its rows made as it opens"},
        {"app/status_item.cpp: QSystemTrayIcon", "the tray icon: made at start"},
        {"ui/handoffs/qml/ProfilePhotoRow.qml: FileDialog",
         "the desktop's own file chooser, where the platform gives one (else a popup in the window): made by "
         "the platform as it opens"},
        {"ui/handoffs/qml/SlideStrip.qml: FolderDialog",
         "the desktop's own folder chooser, where the platform gives one (else a popup in the window): made by "
         "the platform as it opens"},
    };
    return table;
}

// The classes of `classes` and those the sources derive from them, over and
// over, with the places that make each: "file: Class" for each file that
// makes one (make_unique, make_shared, new, or a value of it declared).
QStringList windowsMadeInCode()
{
    const QList<SourceFiles::File> sources = SourceFiles::files(SourceFiles::srcRoot(), {".cpp", ".h"});
    QStringList classes = qtWindowClasses;
    static const QRegularExpression derived(
        R"(\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?:\s*([^{;]*)\{)");
    for (bool grew = true; grew;) {
        grew = false;
        for (const SourceFiles::File &file : sources) {
            for (auto it = derived.globalMatch(file.code); it.hasNext();) {
                const auto match = it.next();
                if (classes.contains(match.captured(1)))
                    continue;
                static const QRegularExpression base(R"(\b(\w+)\b)");
                for (auto b = base.globalMatch(match.captured(2)); b.hasNext();) {
                    if (classes.contains(b.next().captured(1))) {
                        classes << match.captured(1);
                        grew = true;
                        break;
                    }
                }
            }
        }
    }
    const QString names = classes.join(u'|');
    const QRegularExpression makes(QStringLiteral(R"(\bmake_(?:unique|shared)\s*<\s*(%1)\s*>|\bnew\s+(%1)\b)"
                                                  R"(|(?:^|[;{}]|\n)\s*(%1)\s+[a-z_]\w*\s*[({;])")
                                       .arg(names));
    QSet<QString> found;
    for (const SourceFiles::File &file : sources) {
        for (auto it = makes.globalMatch(file.code); it.hasNext();) {
            const auto match = it.next();
            const QString made = !match.captured(1).isEmpty()   ? match.captured(1)
                                 : !match.captured(2).isEmpty() ? match.captured(2)
                                                                : match.captured(3);
            found.insert(file.name + QStringLiteral(": ") + made);
        }
    }
    return QStringList(found.cbegin(), found.cend());
}

// "file: Type" for each view that declares a window: of the types that are
// windows, views whose root is one, or a popup made a window of its own.
QStringList windowsMadeInViews()
{
    const QList<SourceFiles::File> views = SourceFiles::files(SourceFiles::srcRoot(), {".qml"});
    QStringList types = qmlWindowTypes;
    static const QRegularExpression root(R"(^\s*(?:import[^\n]*\n|\s|pragma[^\n]*\n)*([A-Z][\w.]*)\s*\{)");
    for (bool grew = true; grew;) {
        grew = false;
        for (const SourceFiles::File &view : views) {
            const QString type = QFileInfo(view.path).completeBaseName();
            const auto match = root.match(view.code);
            if (!types.contains(type) && match.hasMatch()
                && types.contains(match.captured(1).section(u'.', -1))) {
                types << type;
                grew = true;
            }
        }
    }
    const QRegularExpression declares(
        QStringLiteral(R"((?<![\w.])(?:\w+\.)?(%1)\s*\{|\bpopupType\s*:)").arg(types.join(u'|')));
    QSet<QString> found;
    for (const SourceFiles::File &view : views) {
        const QString &name = view.name;
        for (auto it = declares.globalMatch(view.code); it.hasNext();) {
            const auto match = it.next();
            found.insert(name + QStringLiteral(": ")
                         + (match.captured(1).isEmpty() ? QStringLiteral("popupType") : match.captured(1)));
        }
    }
    return QStringList(found.cbegin(), found.cend());
}

} // namespace

class WindowsOfEveryKindTest : public QObject
{
    Q_OBJECT
private slots:
    // The walks find what they look for where it is written.
    void findsEachKindOfWindow()
    {
        QVERIFY(windowsMadeInCode().contains("ui/windows/text_action_window.cpp: PanelView"));
        QVERIFY(windowsMadeInViews().contains("ui/handoffs/qml/SlideStrip.qml: FolderDialog"));
    }

    void everyWindowIsMadeAheadOrSaysWhyNot()
    {
        const QString mismatch = SourceFiles::tableMismatch(
            windowsMadeInCode() + windowsMadeInViews(), windowsAllowed(),
            QStringLiteral("Windows the table does not list (make them ahead at rest through a WindowHost, or "
                           "put them in the table with why not):"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
};

QTEST_GUILESS_MAIN(WindowsOfEveryKindTest)
#include "test_windows_of_every_kind.moc"
