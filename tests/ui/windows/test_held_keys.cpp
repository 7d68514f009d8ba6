// A key held down while a view comes up does not act there: its repeats are
// held back until a fresh press, in every kind of view that acts on a key,
// while a key held in a field still types. And a walk over every view's key
// handlers: each acts only on keys that are held back this way, or on keys
// that only move (arrows, Tab), so a handler added later is walked too.
#include "qml_smoke.h"
#include "source_files.h"
#include "testsupport.h"
#include "ui/windows/held_keys.h"
#include "ui/windows/keyboard_focus.h"

#include <QElapsedTimer>
#include <QKeySequence>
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

// Keys that only move the focus, a row or the text cursor: holding them
// goes on moving, wherever it began.
bool onlyMoves(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

} // namespace

class HeldKeysTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { HeldKeys::install(qApp); }

    // One view of each kind: a handler on the view's root, a focused button
    // (Space, and Return through the window's keyboard handling), a line
    // field's Return, window shortcuts plain and with Ctrl.
    void heldKeyWaitsForAFreshPress_data()
    {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("root Return") << "root" << int(Qt::Key_Return) << 0;
        QTest::newRow("root Enter") << "root" << int(Qt::Key_Enter) << 0;
        QTest::newRow("root Escape") << "root" << int(Qt::Key_Escape) << 0;
        QTest::newRow("button Space") << "button" << int(Qt::Key_Space) << 0;
        QTest::newRow("button Return") << "button" << int(Qt::Key_Return) << 0;
        QTest::newRow("line field Return") << "line" << int(Qt::Key_Return) << 0;
        QTest::newRow("shortcut Return") << "shortcut" << int(Qt::Key_Return) << 0;
        QTest::newRow("shortcut Ctrl+S") << "shortcut" << int(Qt::Key_S) << int(Qt::ControlModifier);
    }
    void heldKeyWaitsForAFreshPress()
    {
        QFETCH(QString, focused);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        const auto mods = Qt::KeyboardModifiers(modifiers);
        const QString text = key == Qt::Key_Space ? " " : key == Qt::Key_Escape ? "\x1b" : "\r";
        auto view = QmlSmoke::loadSnippet("held", QString(R"(
import QtQuick.Controls
Item {
    width: 300; height: 220
    property int acted: 0
    readonly property string focused: "%1"
    Item {
        objectName: "root"; anchors.fill: parent
        Keys.onReturnPressed: acted++
        Keys.onEnterPressed: acted++
        Keys.onEscapePressed: acted++
    }
    Button { objectName: "button"; text: "Go"; onClicked: acted++ }
    TextField { objectName: "line"; y: 60; width: 200; onAccepted: acted++ }
    Shortcut { sequences: ["Return", "Enter", "Ctrl+S"]; enabled: focused === "shortcut"; onActivated: acted++ }
})").arg(focused));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        KeyboardFocus::follow(view.window.get(), KeyboardFocus::Closing::never);
        view.window->requestActivate();
        QTRY_VERIFY(view.window->isActive());
        QQuickItem *target = QmlSmoke::findItem(view.root(), focused == "shortcut" ? "root" : focused);
        target->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(view.window->activeFocusItem(), target);
        QWindow *window = view.window.get();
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
        pressAnew(window, key, mods, text);
        QTest::simulateEvent(window, false, key, mods, text, false);
        QCOMPARE(acted(), 2);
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

    // Every key a view of the app acts on: a Keys handler (by its name or
    // the Qt.Key_ it compares), a Shortcut's sequence, a C++ key handler's
    // Qt::Key_ in src/ui. Each is held back while held from before, or only
    // moves.
    void everyKeyHandlerIsHeldBack()
    {
        QStringList outside;
        const auto check = [&](const QString &path, const QString &text, qsizetype at, const QString &sequence,
                               int modifiers = 0) {
            const QKeySequence keys = QKeySequence::fromString(sequence, QKeySequence::PortableText);
            if (keys.isEmpty()) {
                outside << QString("%1:%2: unknown key %3").arg(path).arg(SourceFiles::lineAt(text, at)).arg(sequence);
                return;
            }
            const QKeyCombination first = keys[0];
            if (!HeldKeys::acts(first.key(), int(first.keyboardModifiers()) | modifiers) && !onlyMoves(first.key()))
                outside << QString("%1:%2: %3").arg(path).arg(SourceFiles::lineAt(text, at)).arg(sequence);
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
        static const QRegularExpression keysHandler(R"(\bKeys\.on(\w*)(Pressed|Released)\s*:)");
        static const QRegularExpression keyName(R"(\bQt[.:]{1,2}Key_(\w+))");
        static const QRegularExpression shortcut(R"(\bShortcut\s*\{)");
        static const QRegularExpression sequences("\\bsequences?\\s*:\\s*(\\[[^\\]]*\\]|\"[^\"]*\")");
        static const QRegularExpression quoted("\"([^\"]*)\"");
        int handlers = 0;
        for (const QString &path : SourceFiles::under(SourceFiles::srcRoot() + "/ui", {".qml", ".cpp"})) {
            if (path.endsWith("/held_keys.cpp"))
                continue;  // the guard itself
            const QString text = SourceFiles::read(path);
            const QString code = SourceFiles::codeOf(text);
            const bool qml = path.endsWith(".qml");
            // A C++ file that handles key presses names the keys it takes.
            if (!qml && !code.contains("QEvent::KeyPress") && !code.contains("keyPressEvent"))
                continue;
            for (auto m = keysHandler.globalMatch(code); m.hasNext();) {
                const auto match = m.next();
                ++handlers;
                // A release is not held back: a view acts on presses.
                if (match.captured(2) == "Released")
                    outside << QString("%1:%2: acts on a release")
                                   .arg(path)
                                   .arg(SourceFiles::lineAt(text, match.capturedStart()));
                else if (!match.captured(1).isEmpty())  // Keys.onPressed: its compared keys are walked below
                    check(path, text, match.capturedStart(), match.captured(1));
            }
            for (auto m = keyName.globalMatch(code); m.hasNext();) {
                const auto match = m.next();
                ++handlers;
                check(path, text, match.capturedStart(), match.captured(1), modifiersOnLine(code, match.capturedStart()));
            }
            for (auto m = shortcut.globalMatch(code); m.hasNext();) {
                const auto match = m.next();
                ++handlers;
                // The sequences are string literals: read from the text itself.
                const QString body = SourceFiles::enclosedAt(text, match.capturedEnd() - 1);
                const auto found = sequences.match(body);
                if (!found.hasMatch()) {
                    outside << QString("%1:%2: a Shortcut without a written sequence")
                                   .arg(path)
                                   .arg(SourceFiles::lineAt(text, match.capturedStart()));
                    continue;
                }
                for (auto q = quoted.globalMatch(found.captured(1)); q.hasNext();)
                    check(path, text, match.capturedStart(), q.next().captured(1));
            }
        }
        QVERIFY(handlers > 10);  // the walk found the views' handlers
        QVERIFY2(outside.isEmpty(), qPrintable("keys that act while held from before:\n" + outside.join('\n')));
    }
};

QTEST_MAIN(HeldKeysTest)
#include "test_held_keys.moc"
