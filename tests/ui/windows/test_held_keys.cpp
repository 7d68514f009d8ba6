// A key held down while a view comes up does not act there: its repeats are
// held back until a fresh press, in every kind of view that acts on a key,
// while a key held in a field still types. And a walk over every view's key
// handlers: each acts only on keys that are held back this way, or on keys
// that only move (arrows, Tab), so a handler added later is walked too.
#include "allow_table.h"
#include "qml_smoke.h"
#include "source_files.h"
#include "testsupport.h"
#include "ui/windows/held_keys.h"
#include "ui/windows/keyboard_focus.h"

#include <QElapsedTimer>
#include <QKeySequence>
#include <QMenu>
#include <QMetaEnum>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QtTest>

namespace {

// As the X server sends a held key: a release and a press, both repeats.
void repeat(QWindow *window, int key, Qt::KeyboardModifiers modifiers, const QString &text, int times)
{
    for (int i = 0; i < times; ++i) {
        QTest::simulateEvent(window, false, key, modifiers, text, true);
        QTest::simulateEvent(window, true, key, modifiers, text, true);
    }
}

// A fresh press, a moment after whatever came before: a press at the very
// moment of the key's release is how a held key repeats.
void pressAnew(QWindow *window, int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    QElapsedTimer moment;
    moment.start();
    while (moment.elapsed() < 2) {
    }
    QTest::simulateEvent(window, true, key, modifiers, text, false);
}

} // namespace

class HeldKeysTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { HeldKeys::install(qApp); }

    // One place of each kind that acts on a key: a handler on the view's
    // root, one for every key, one on release, keys forwarded to another
    // item; a focused button (Space, and Return through the window's
    // keyboard handling); a line field's accepted and editing finished; a
    // dialog's button and Escape; a menu's item reached with the arrows;
    // window shortcuts written, standard, on a key that does not act by
    // itself (Delete, F2), given by a property, and an Action's; a handler
    // and a shortcut connected in JavaScript.
    void heldKeyWaitsForAFreshPress_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("root Return") << "root" << int(Qt::Key_Return) << 0;
        QTest::newRow("root Enter") << "root" << int(Qt::Key_Enter) << 0;
        QTest::newRow("root Escape") << "root" << int(Qt::Key_Escape) << 0;
        QTest::newRow("every key Return") << "every" << int(Qt::Key_Return) << 0;
        QTest::newRow("every key Ctrl+E") << "every" << int(Qt::Key_E) << int(Qt::ControlModifier);
        QTest::newRow("release Return") << "release" << int(Qt::Key_Return) << 0;
        QTest::newRow("release Escape") << "release" << int(Qt::Key_Escape) << 0;
        QTest::newRow("forwarded Return") << "forwarding" << int(Qt::Key_Return) << 0;
        QTest::newRow("button Space") << "button" << int(Qt::Key_Space) << 0;
        QTest::newRow("button Return") << "button" << int(Qt::Key_Return) << 0;
        QTest::newRow("line field Return") << "line" << int(Qt::Key_Return) << 0;
        QTest::newRow("line field Enter") << "line" << int(Qt::Key_Enter) << 0;
        QTest::newRow("editing finished Return") << "finished" << int(Qt::Key_Return) << 0;
        QTest::newRow("dialog button Space") << "dialog" << int(Qt::Key_Space) << 0;
        QTest::newRow("dialog button Return") << "dialog" << int(Qt::Key_Return) << 0;
        QTest::newRow("dialog Escape") << "dialog" << int(Qt::Key_Escape) << 0;
        QTest::newRow("popup Escape") << "popup" << int(Qt::Key_Escape) << 0;
        QTest::newRow("shortcut Return") << "shortcut" << int(Qt::Key_Return) << 0;
        QTest::newRow("shortcut Ctrl+S") << "shortcut" << int(Qt::Key_S) << int(Qt::ControlModifier);
        QTest::newRow("standard Save") << "standard" << int(Qt::Key_S) << int(Qt::ControlModifier);
        QTest::newRow("shortcut Delete") << "plainKey" << int(Qt::Key_Delete) << 0;
        QTest::newRow("shortcut F2") << "plainKey" << int(Qt::Key_F2) << 0;
        QTest::newRow("action Ctrl+D") << "action" << int(Qt::Key_D) << int(Qt::ControlModifier);
        QTest::newRow("menu item Return") << "menu" << int(Qt::Key_Return) << 0;
        QTest::newRow("menu item Space") << "menu" << int(Qt::Key_Space) << 0;
        QTest::newRow("shortcut from a property") << "variable" << int(Qt::Key_K) << int(Qt::ControlModifier);
        QTest::newRow("connected Return") << "connected" << int(Qt::Key_Return) << 0;
        QTest::newRow("connected shortcut") << "connectedShortcut" << int(Qt::Key_J) << int(Qt::ControlModifier);
    }
    void heldKeyWaitsForAFreshPress()
    {
        QFETCH(QString, kind);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        const auto mods = Qt::KeyboardModifiers(modifiers);
        const QString text = key == Qt::Key_Space    ? " "
                             : key == Qt::Key_Escape ? "\x1b"
                             : key == Qt::Key_Return || key == Qt::Key_Enter ? "\r"
                                                                              : "";
        auto view = QmlSmoke::loadSnippet("held", QString(R"(
import QtQuick.Controls
Item {
    width: 400; height: 300
    property int acted: 0
    readonly property string kind: "%1"
    Item {
        objectName: "root"; anchors.fill: parent
        Keys.onReturnPressed: acted++
        Keys.onEnterPressed: acted++
        Keys.onEscapePressed: acted++
    }
    Item { objectName: "plain"; width: 10; height: 10 }
    Item {
        objectName: "every"; width: 10; height: 10
        Keys.onPressed: event => { if (event.key === Qt.Key_Return || event.key === Qt.Key_E) acted++ }
    }
    Item {
        objectName: "release"; width: 10; height: 10
        Keys.onReleased: event => { if (event.key === Qt.Key_Return || event.key === Qt.Key_Escape) acted++ }
    }
    Item { objectName: "forwarding"; width: 10; height: 10; Keys.forwardTo: [forwardedTo] }
    Item { id: forwardedTo; width: 10; height: 10; Keys.onReturnPressed: acted++ }
    Button { objectName: "button"; text: "Go"; onClicked: acted++ }
    TextField { objectName: "line"; y: 60; width: 200; onAccepted: acted++ }
    TextField { objectName: "finished"; y: 100; width: 200; onEditingFinished: acted++ }
    Dialog {
        id: dialog
        visible: kind === "dialog"
        footer: DialogButtonBox {
            Button { objectName: "dialog"; text: "OK"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: acted++
        onRejected: acted++
        onClosed: open()
    }
    Popup {
        visible: kind === "popup"; focus: true; closePolicy: Popup.CloseOnEscape
        Item { objectName: "popup"; width: 10; height: 10; focus: true }
        onClosed: { acted++; open() }
    }
    Shortcut { sequences: ["Return", "Enter", "Ctrl+S"]; enabled: kind === "shortcut"; onActivated: acted++ }
    Shortcut { sequence: StandardKey.Save; enabled: kind === "standard"; onActivated: acted++ }
    Shortcut { sequences: ["Delete", "F2"]; enabled: kind === "plainKey"; onActivated: acted++ }
    Button { y: 140; text: "Do"; action: Action { shortcut: "Ctrl+D"; enabled: kind === "action"; onTriggered: acted++ } }
    Menu {
        visible: kind === "menu"
        MenuItem { objectName: "menuFirst"; text: "First" }
        MenuItem { objectName: "menu"; text: "Second"; onTriggered: acted++ }
        onClosed: open()
    }
    property string keysOfAProperty: "Ctrl+K"
    Shortcut { sequence: keysOfAProperty; enabled: kind === "variable"; onActivated: acted++ }
    Item {
        objectName: "connected"; width: 10; height: 10
        Component.onCompleted: Keys.returnPressed.connect(() => acted++)
    }
    Shortcut {
        sequence: "Ctrl+J"; enabled: kind === "connectedShortcut"
        Component.onCompleted: activated.connect(() => acted++)
    }
})").arg(kind));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        KeyboardFocus::follow(view.window.get(), KeyboardFocus::Closing::never);
        view.window->requestActivate();
        QTRY_VERIFY(view.window->isActive());
        static const QStringList windowShortcuts = {"shortcut", "standard", "plainKey", "action", "variable",
                                                    "connectedShortcut"};
        const QString focused = windowShortcuts.contains(kind) ? "plain" : kind;
        QWindow *window = view.window.get();
        // What has the keyboard: a dialog or popup gives it back to the
        // same item each time it opens again.
        // A menu's item is reached as a user reaches it: from the first,
        // with an arrow.
        const auto focus = [&] {
            QQuickItem *target = QmlSmoke::findItem(view.window->contentItem(), focused);
            QVERIFY(target);
            QTRY_VERIFY(target->isVisible());
            QQuickItem *first = kind == "menu" ? QmlSmoke::findItem(view.window->contentItem(), "menuFirst") : target;
            first->forceActiveFocus(Qt::TabFocusReason);
            QTRY_COMPARE(view.window->activeFocusItem(), first);
            if (first != target)
                QTest::keyClick(view.window.get(), Qt::Key_Down);
            QTRY_COMPARE(view.window->activeFocusItem(), target);
        };
        focus();
        const auto acted = [&] { return view.root()->property("acted").toInt(); };

        // Held down from before the view came up: its repeats, then its release.
        repeat(window, key, mods, text, 3);
        QTest::simulateEvent(window, false, key, mods, text, false);
        QCOMPARE(acted(), 0);

        // A fresh press acts once, however long it is then held.
        pressAnew(window, key, mods, text);
        repeat(window, key, mods, text, 3);
        QTest::simulateEvent(window, false, key, mods, text, false);
        QCOMPARE(acted(), 1);
        focus();
        pressAnew(window, key, mods, text);
        QTest::simulateEvent(window, false, key, mods, text, false);
        QCOMPARE(acted(), 2);
    }

    // The tray's menu is a menu of widgets, not of the views: it acts on the
    // press of Return and closes. Held on, the key neither chooses again
    // nor presses the focused button of the window the item opened.
    void heldReturnInAWidgetMenuActsOnce()
    {
        auto opened = QmlSmoke::loadSnippet("opened", R"(
import QtQuick.Controls
Item {
    width: 200; height: 100
    property int acted: 0
    Button { objectName: "button"; text: "Go"; focus: true; onClicked: acted++ }
})");
        QVERIFY2(opened.errors.isEmpty(), qPrintable(opened.errors.join('\n')));
        QQuickView *window = opened.window.get();
        KeyboardFocus::follow(window, KeyboardFocus::Closing::never);
        window->hide();
        QMenu menu;
        int chosen = 0;
        menu.addAction("First");
        menu.addAction("Open", [&] {
            ++chosen;
            window->show();
            window->requestActivate();
        });
        menu.popup(QPoint(400, 300));
        QTRY_VERIFY(menu.isVisible() && menu.windowHandle() && menu.windowHandle()->isExposed());
        QWindow *menuWindow = menu.windowHandle();
        QTest::keyClick(menuWindow, Qt::Key_Down);
        QTest::keyClick(menuWindow, Qt::Key_Down);
        QTRY_COMPARE(menu.activeAction(), menu.actions().at(1));

        pressAnew(menuWindow, Qt::Key_Return, {}, "\r");
        QTRY_COMPARE(chosen, 1);
        QTRY_VERIFY(window->isActive());
        QQuickItem *button = QmlSmoke::findItem(window->contentItem(), "button");
        QTRY_COMPARE(window->activeFocusItem(), button);
        // The X server sends the repeats to the window that now has the keyboard.
        repeat(window, Qt::Key_Return, {}, "\r", 3);
        QTest::simulateEvent(window, false, Qt::Key_Return, {}, "\r", false);
        QCOMPARE(chosen, 1);
        QCOMPARE(opened.root()->property("acted").toInt(), 0);
        // A fresh press there presses the button.
        pressAnew(window, Qt::Key_Return, {}, "\r");
        QTest::simulateEvent(window, false, Qt::Key_Return, {}, "\r", false);
        QCOMPARE(opened.root()->property("acted").toInt(), 1);
    }

    // Where holding a key is meant to go on: a list's arrows, a field's
    // Backspace and typed letters, a handler of arrows, a shortcut on a key
    // that moves. A fresh press and three repeats act four times.
    void heldKeyGoesOn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("list Down") << "list" << int(Qt::Key_Down) << QString();
        QTest::newRow("handler Down") << "arrows" << int(Qt::Key_Down) << QString();
        QTest::newRow("field Backspace") << "field" << int(Qt::Key_Backspace) << QString("\b");
        QTest::newRow("field letter") << "field" << int(Qt::Key_A) << QString("a");
        QTest::newRow("shortcut Page Down") << "plain" << int(Qt::Key_PageDown) << QString();
    }
    void heldKeyGoesOn()
    {
        QFETCH(QString, kind);
        QFETCH(int, key);
        QFETCH(QString, text);
        auto view = QmlSmoke::loadSnippet("goesOn", QString(R"(
import QtQuick.Controls
Item {
    width: 300; height: 300
    readonly property string kind: "%1"
    property int acted: kind === "list" ? list.currentIndex
                      : kind === "field" ? Math.abs(field.text.length - 8) : moved
    property int moved: 0
    ListView {
        id: list; objectName: "list"; width: 100; height: 200
        model: 20; delegate: Text { text: index; height: 10 }
        keyNavigationEnabled: true
    }
    Item { objectName: "arrows"; width: 10; height: 10; Keys.onDownPressed: moved++ }
    Item { objectName: "plain"; width: 10; height: 10 }
    TextField { id: field; objectName: "field"; x: 120; width: 150; text: "abcdefgh"; Component.onCompleted: cursorPosition = text.length }
    Shortcut { sequence: "PgDown"; enabled: kind === "plain"; onActivated: moved++ }
})").arg(kind));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        view.window->requestActivate();
        QTRY_VERIFY(view.window->isActive());
        QQuickItem *target = QmlSmoke::findItem(view.root(), kind);
        target->forceActiveFocus(Qt::OtherFocusReason);  // no text selected
        QTRY_VERIFY(target->hasActiveFocus());  // a list gives it on to its current row
        QWindow *window = view.window.get();
        pressAnew(window, key, {}, text);
        repeat(window, key, {}, text, 3);
        QTest::simulateEvent(window, false, key, {}, text, false);
        QCOMPARE(view.root()->property("acted").toInt(), 4);
    }

    // A key pressed in a field and held types on; one held from before the
    // field had the keyboard does not.
    void heldKeyTypesWhereItWasPressed()
    {
        auto view = QmlSmoke::loadSnippet("typing", R"(
import QtQuick.Controls
Item {
    width: 300; height: 220
    TextArea { objectName: "area"; width: 200; height: 100 }
})");
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        view.window->requestActivate();
        QTRY_VERIFY(view.window->isActive());
        QQuickItem *area = QmlSmoke::findItem(view.root(), "area");
        area->forceActiveFocus();
        QTRY_COMPARE(view.window->activeFocusItem(), area);
        QWindow *window = view.window.get();

        repeat(window, Qt::Key_Space, {}, " ", 2);
        QTest::simulateEvent(window, false, Qt::Key_Space, {}, " ", false);
        QCOMPARE(area->property("text").toString(), QString());

        for (const auto &[key, text] : {std::pair{int(Qt::Key_Space), QString(" ")}, {int(Qt::Key_Return), QString("\r")}}) {
            pressAnew(window, key, {}, text);
            repeat(window, key, {}, text, 2);
            QTest::simulateEvent(window, false, key, {}, text, false);
        }
        QCOMPARE(area->property("text").toString(), QString("   \n\n\n"));
    }

    // Every place a view of the app acts on a key, kind by kind, and the
    // keys that reach it: a Keys handler (by its name, or the Qt.Key_ it
    // compares), one for every key or forwarding them (named in a table that
    // says what its repeats do), a field's or dialog's accepted handler (the
    // keys that fire it), the same connected in JavaScript or through a
    // Connections to an item's Keys, a Shortcut's sequence, an Action's or
    // menu item's shortcut (written, standard, or in a property of its file;
    // one given at run time is counted, as a shortcut runs once per press
    // whatever its key), a key sequence or Qt::Key_ in C++. Each key is held
    // back while held from before, or only moves.
    void everyKeyHandlerIsHeldBack()
    {
        // Handlers that see every key, and what a held key does there.
        static const QHash<QString, QString> everyKey = {
            {"ask/qml/AskDock.qml", "acts only on the keys it compares"},
            {"ask/qml/ChatView.qml", "acts only on the keys it compares"},
            {"pill/qml/HomeView.qml", "any other key stops voice asking and types on into the field"},
            {"pill/qml/AskBand.qml", "any other key stops voice asking and types on into the field"},
        };
        // The keys that make an element announce accepted, editing finished
        // or rejected: a line field's Return, a dialog's focused button
        // pressed, its Escape.
        static const QHash<QString, QStringList> firedBy = {
            {"TextField", {"Return", "Enter"}},
            {"TextInput", {"Return", "Enter"}},
            {"Dialog", {"Return", "Enter", "Space", "Escape"}},
            {"FileDialog", {"Return", "Enter", "Space", "Escape"}},
            {"FolderDialog", {"Return", "Enter", "Space", "Escape"}},
        };
        // Connections whose target is not written where they are.
        static const QHash<QString, QString> connectedTo = {
            {"kit/qml/CommitOnLeave.qml", "TextField"},  // a field that keeps a value
        };

        QStringList outside;
        QMap<QString, int> walked;
        QList<SourceFiles::Found> everyKeySeen;
        const auto place = [](const QString &path, const QString &text, qsizetype at) {
            return QString("%1:%2").arg(path).arg(SourceFiles::lineAt(text, at));
        };
        // A shortcut runs once per press whatever its key (the guard holds
        // back its repeats); any other place must act only on keys the
        // guard holds back, or on keys that move.
        bool shortcut = false;
        const auto checkKeys = [&](const QString &where, const QKeySequence &keys, int modifiers = 0) {
            if (keys.isEmpty()) {
                outside << where + ": no key";
                return;
            }
            const QKeyCombination first = keys[0];
            if (shortcut)
                return;
            if (!HeldKeys::acts(first.key(), int(first.keyboardModifiers()) | modifiers) &&
                !HeldKeys::moves(first.key()))
                outside << where + ": " + keys.toString(QKeySequence::PortableText);
        };
        const auto check = [&](const QString &where, const QString &sequence, int modifiers = 0) {
            static const QRegularExpression standard(R"(^(?:QKeySequence::|StandardKey\.)(\w+)$)");
            const auto named = standard.match(sequence.trimmed());
            if (!named.hasMatch()) {
                const QKeySequence keys = QKeySequence::fromString(sequence, QKeySequence::PortableText);
                if (keys.isEmpty() || keys[0].key() == Qt::Key_unknown)
                    outside << where + ": unknown key " + sequence;
                else
                    checkKeys(where, keys, modifiers);
                return;
            }
            bool known = false;
            const int value = QMetaEnum::fromType<QKeySequence::StandardKey>().keyToValue(
                named.captured(1).toLatin1().constData(), &known);
            const auto bindings = known ? QKeySequence::keyBindings(QKeySequence::StandardKey(value))
                                        : QList<QKeySequence>{};
            if (bindings.isEmpty())
                outside << where + ": unknown standard key " + sequence;
            for (const QKeySequence &keys : bindings)
                checkKeys(where, keys, modifiers);
        };
        // The modifier a compared key is asked with, on the same line.
        const auto modifiersOnLine = [](const QString &code, qsizetype at) {
            const qsizetype start = code.lastIndexOf('\n', at) + 1;
            const qsizetype end = code.indexOf('\n', at);
            const QString line = code.mid(start, end < 0 ? -1 : end - start);
            int modifiers = 0;
            if (line.contains("ControlModifier"))
                modifiers |= Qt::ControlModifier;
            if (line.contains("AltModifier"))
                modifiers |= Qt::AltModifier;
            if (line.contains("MetaModifier"))
                modifiers |= Qt::MetaModifier;
            return modifiers;
        };
        // The type of the QML element whose body holds `at`.
        const auto elementAt = [](const QString &code, qsizetype at) {
            int depth = 0;
            for (qsizetype i = at - 1; i >= 0; --i) {
                if (code[i] == '}')
                    ++depth;
                else if (code[i] == '{' && depth-- == 0) {
                    static const QRegularExpression type(R"(([\w.]+)\s*$)");
                    return type.match(code.left(i)).captured(1);
                }
            }
            return QString();
        };
        // The literal texts of a sequence, a list of them, or a standard key.
        static const QRegularExpression written("^\\s*(\\[[^\\]]*\\]|\"[^\"]*\"|StandardKey\\.\\w+)");
        static const QRegularExpression oneWritten("\"([^\"]*)\"|StandardKey\\.\\w+");
        const auto writtenAt = [&](const QString &text, qsizetype at) {
            QStringList found;
            const auto value = written.match(text.mid(at, 400));
            for (auto q = oneWritten.globalMatch(value.captured(1)); value.hasMatch() && q.hasNext();) {
                const auto one = q.next();
                found << (one.capturedStart(1) >= 0 ? one.captured(1) : one.captured(0));
            }
            return found;
        };

        static const QRegularExpression keysHandler(R"(\bKeys\.on(\w*)(Pressed|Released)\s*:)");
        static const QRegularExpression forwarded(R"(\bKeys\.forwardTo\s*:)");
        static const QRegularExpression keyName(R"(\bQt[.:]{1,2}Key_(\w+))");
        static const QRegularExpression shortcutItem(R"(\bShortcut\s*\{)");
        static const QRegularExpression sequences(R"(\bsequences?\s*:)");
        static const QRegularExpression shortcutProperty(R"(\bshortcut\s*:)");
        static const QRegularExpression accepted(
            R"(\bon(Accepted|EditingFinished|Rejected)\s*:|\bfunction\s+on(Accepted|EditingFinished|Rejected)\s*\()");
        static const QRegularExpression connected(R"(\b((?:\w+\.)*)(\w+)\.connect\s*\()");
        static const QRegularExpression keysConnections(R"(\bConnections\s*\{)");
        static const QRegularExpression keysFunction(R"(\bfunction\s+on(\w*)(?:Pressed|Released)\s*\()");
        static const QRegularExpression cppSequence(
            "\\bQKeySequence\\s*\\(\\s*(?:QStringLiteral\\s*\\()?\\s*(\"[^\"]*\"|QKeySequence::\\w+)");
        QList<SourceFiles::File> files = SourceFiles::filesIn({"ui"}, {".qml", ".cpp"});
        files += SourceFiles::filesIn({"app"}, {".cpp"});  // the tray menu
        for (const SourceFiles::File &file : std::as_const(files)) {
            const QString &path = file.path;
            if (path.endsWith("/held_keys.cpp"))
                continue;  // the guard itself
            const QString &text = file.text;
            const QString &code = file.code;
            const QString name = QString(file.name).remove(QRegularExpression("^ui/"));
            // A place that sees every key must be in the table above.
            const auto seesEveryKey = [&](const QString &where, const QString &what) {
                everyKeySeen.append({name, where + ": " + what});
            };
            if (path.endsWith(".cpp")) {
                for (auto m = cppSequence.globalMatch(code); m.hasNext();) {
                    const auto match = m.next();
                    ++walked["C++ key sequence"];
                    const QString written = text.mid(match.capturedStart(1), match.capturedLength(1));
                    shortcut = true;
                    check(place(name, text, match.capturedStart()), written.startsWith('"') ? written.mid(1).chopped(1) : written);
                    shortcut = false;
                }
                // A C++ file that handles key presses names the keys it takes.
                if (!code.contains("QEvent::KeyPress") && !code.contains("keyPressEvent"))
                    continue;
            }
            for (auto m = keysHandler.globalMatch(code); m.hasNext();) {
                const auto match = m.next();
                if (match.captured(1).isEmpty()) {
                    // Keys.onPressed, Keys.onReleased: its compared keys are walked below.
                    ++walked["Keys handler for every key"];
                    seesEveryKey(place(name, text, match.capturedStart()), "a handler for every key");
                } else {
                    ++walked["Keys handler by name"];
                    check(place(name, text, match.capturedStart()), match.captured(1));
                }
            }
            for (auto m = forwarded.globalMatch(code); m.hasNext();) {
                const auto match = m.next();
                ++walked["Keys forwarded"];
                seesEveryKey(place(name, text, match.capturedStart()), "keys forwarded");
            }
            for (auto m = keyName.globalMatch(code); m.hasNext();) {
                const auto match = m.next();
                ++walked["compared key"];
                check(place(name, text, match.capturedStart()), match.captured(1),
                      modifiersOnLine(code, match.capturedStart()));
            }
            // The keys of a shortcut whose sequence begins at `at`: written
            // there, or in the property of this file it names. A shortcut
            // given at run time runs once per press whatever its key (a row
            // of the table above), so it is only counted.
            const auto shortcutKeys = [&](const QString &where, qsizetype at) {
                QStringList keys = writtenAt(text, at);
                if (keys.isEmpty()) {
                    static const QRegularExpression named(R"(^\s*(?:\w+\.)*(\w+)\s*(?:[;\n}]|$))");
                    const auto name = named.match(code.mid(at, 200));
                    const auto property = name.hasMatch()
                        ? QRegularExpression("\\bproperty\\s+[\\w<>]+\\s+" + name.captured(1) + "\\s*:").match(code)
                        : QRegularExpressionMatch();
                    if (property.hasMatch())
                        keys = writtenAt(text, property.capturedEnd());
                    if (keys.isEmpty()) {
                        ++walked["shortcut given at run time"];
                        return;
                    }
                    ++walked["shortcut from a property"];
                }
                shortcut = true;
                for (const QString &key : keys)
                    check(where, key);
                shortcut = false;
            };
            for (auto m = shortcutItem.globalMatch(code); m.hasNext();) {
                const auto match = m.next();
                ++walked["Shortcut"];
                // The sequences are written out: read from the text itself.
                const qsizetype open = match.capturedEnd() - 1;
                const QString body = code.mid(open, SourceFiles::enclosedAt(code, open).size() + 2);
                const auto found = sequences.match(body);
                if (!found.hasMatch())
                    outside << place(name, text, match.capturedStart()) + ": a shortcut without a sequence";
                else
                    shortcutKeys(place(name, text, match.capturedStart()), open + found.capturedEnd());
            }
            for (auto m = shortcutProperty.globalMatch(code); m.hasNext();) {
                const auto match = m.next();
                ++walked["shortcut of an Action or menu item"];
                shortcutKeys(place(name, text, match.capturedStart()), match.capturedEnd());
            }
            // Handlers connected in JavaScript, by the signal they connect to:
            // a key of the Keys, accepted and the like (the element the
            // handler's target is, from the table), a shortcut's or an
            // action's (once per press whatever its key).
            for (auto m = connected.globalMatch(code); m.hasNext();) {
                const auto match = m.next();
                const QString where = place(name, text, match.capturedStart());
                const QString signal = match.captured(2);
                static const QRegularExpression keySignal(R"(^(\w*)(?:Pressed|Released)$)");
                const auto key = keySignal.match(signal);
                if (match.captured(1).endsWith("Keys.") && key.hasMatch()) {
                    ++walked["connected to a key"];
                    if (key.captured(1).isEmpty())
                        seesEveryKey(where, "connected to every key");
                    else
                        check(where, key.captured(1).left(1).toUpper() + key.captured(1).mid(1));
                } else if (signal == "accepted" || signal == "editingFinished" || signal == "rejected") {
                    ++walked["connected to accepted, editing finished or rejected"];
                    const QString element = connectedTo.value(name);
                    if (!firedBy.contains(element))
                        outside << where + ": keys that fire " + signal + " here are not known";
                    for (const QString &fired : firedBy.value(element))
                        check(where + " " + element, fired);
                } else if (signal == "activated" || signal == "activatedAmbiguously" || signal == "triggered") {
                    ++walked["connected to a shortcut or action"];
                }
            }
            // A Connections to an item's Keys handles the keys it names.
            for (auto m = keysConnections.globalMatch(code); m.hasNext();) {
                const auto match = m.next();
                const QString body = SourceFiles::enclosedAt(code, match.capturedEnd() - 1);
                if (!QRegularExpression(R"(\btarget\s*:\s*[\w.]*\bKeys\b)").match(body).hasMatch())
                    continue;
                for (auto h = keysFunction.globalMatch(body); h.hasNext();) {
                    const auto handler = h.next();
                    const QString where = place(name, text, match.capturedEnd() + handler.capturedStart());
                    ++walked["connected to a key"];
                    if (handler.captured(1).isEmpty())
                        seesEveryKey(where, "connected to every key");
                    else
                        check(where, handler.captured(1));
                }
            }
            for (auto m = accepted.globalMatch(code); m.hasNext();) {
                const auto match = m.next();
                ++walked["accepted, editing finished or rejected"];
                QString element = elementAt(code, match.capturedStart());
                if (element == "Connections")
                    element = connectedTo.value(name, element);
                if (!firedBy.contains(element)) {
                    outside << place(name, text, match.capturedStart()) + ": keys that fire a " + element +
                                   "'s " + match.captured(0).trimmed() + " are not known";
                    continue;
                }
                for (const QString &key : firedBy.value(element))
                    check(place(name, text, match.capturedStart()) + " " + element, key);
            }
        }
        const QString everyKeyMismatch = SourceFiles::tableMismatch(
            everyKeySeen, everyKey, QStringLiteral("places that see every key; say what its repeats do:"));
        qInfo() << "walked:" << walked;
        QVERIFY(walked.value("Keys handler by name") > 5);  // the walk found the views' handlers
        QVERIFY(walked.value("Shortcut") > 5);
        QVERIFY(walked.value("accepted, editing finished or rejected") > 3);
        QVERIFY2(outside.isEmpty(), qPrintable("keys that act while held from before:\n" + outside.join('\n')));
        QVERIFY2(everyKeyMismatch.isEmpty(), qPrintable(everyKeyMismatch));
    }
};

QTEST_MAIN(HeldKeysTest)
#include "test_held_keys.moc"
