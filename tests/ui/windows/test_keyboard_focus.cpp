// The keyboard inside whatever a window opens over its view: a dialog, a
// popup or a menu lives in the window's overlay, not under its
// view, and its controls answer the keys as the view's own do. Every kind of
// popup the views declare is walked, so a kind added later needs its row.
#include "qml_smoke.h"
#include "source_files.h"
#include "ui/windows/keyboard_focus.h"

#include <QFileInfo>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// The kinds of popup rows are written for; each is opened with a focused
// "first" button, a "second" one and a "field" in it.
const QStringList kPopupKinds = {"Dialog", "Popup", "Menu"};

QString popupSnippet(const QString &kind)
{
    // A menu holds menu items, a button of its own kind.
    const bool menu = kind == QLatin1String("Menu");
    const QString button = menu ? QStringLiteral("MenuItem") : QStringLiteral("Button");
    const QString layout = menu ? QString() : QStringLiteral("contentItem: Column {");
    return QString(R"(
import QtQuick.Controls
Item {
    id: root
    width: 400; height: 300
    property int pressed: 0
    property int secondPressed: 0
    property alias opened: popup.visible
    Button { objectName: "outside"; text: "Outside"; onClicked: root.pressed += 100 }
    %1 {
        id: popup
        objectName: "popup"
        x: 40; y: 40; width: 240; height: 200
        modal: true
        closePolicy: Popup.CloseOnEscape
        %2
        %3 { objectName: "first"; text: "First"; focus: true; onClicked: root.pressed++ }
        %3 { objectName: "second"; text: "Second"; onClicked: root.secondPressed++ }
        %4
        %5
    }
}
)")
        .arg(kind, layout, button, menu ? QString() : QStringLiteral("TextField { objectName: \"field\"; width: 200 }"),
             menu ? QString() : QStringLiteral("}"));
}

// Gives the loaded view's window the keyboard, its keys followed as the
// app's windows' are (Escape closes it); the test stops when it failed.
void activate(const QmlSmoke::LoadedView &view)
{
    QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
    KeyboardFocus::follow(view.window.get(), KeyboardFocus::Closing::escapeOrCtrlW);
    view.window->requestActivate();
    QTRY_VERIFY(view.window->isActive());
}

struct Opened
{
    QmlSmoke::LoadedView view;
    QObject *popup = nullptr;
    QQuickItem *item(const QString &name) const
    {
        // A popup's items live in the window's overlay, outside the view's root.
        return QmlSmoke::findItem(view.window->contentItem(), name);
    }
    int pressed() const { return view.root()->property("pressed").toInt(); }
};

// Loads the kind's snippet in a window that closes on Escape, opens the
// popup and gives `focused` the keyboard.
void open(Opened &o, const QString &kind, const QString &focused)
{
    o.view = QmlSmoke::loadSnippet("popup" + kind, popupSnippet(kind));
    activate(o.view);
    if (QTest::currentTestFailed())
        return;
    o.popup = o.view.root()->findChild<QObject *>("popup");
    QVERIFY(o.popup);
    QMetaObject::invokeMethod(o.popup, "open");
    QTRY_VERIFY(o.popup->property("opened").toBool());
    QQuickItem *target = o.item(focused);
    QVERIFY(target);
    QTRY_VERIFY(target->isVisible());
    target->forceActiveFocus(Qt::TabFocusReason);
    QTRY_COMPARE(o.view.window->activeFocusItem(), target);
}

} // namespace

class KeyboardFocusTest : public QObject
{
    Q_OBJECT
private slots:
    // Return, Enter and Space press the focused button of every kind of
    // popup once, and the popup's view behind it not at all.
    void keysPressTheFocusedButtonInAPopup_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("key");
        for (const QString &kind : kPopupKinds) {
            for (const auto &[name, key] : {std::pair{"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}, {"Space", Qt::Key_Space}})
                QTest::newRow(qPrintable(kind + " " + name)) << kind << int(key);
        }
    }
    void keysPressTheFocusedButtonInAPopup()
    {
        QFETCH(QString, kind);
        QFETCH(int, key);
        Opened o;
        open(o, kind, "first");
        if (QTest::currentTestFailed())
            return;
        const QString text = key == Qt::Key_Space ? " " : "\r";
        QTest::simulateEvent(o.view.window.get(), true, key, {}, text, false);
        QTest::simulateEvent(o.view.window.get(), false, key, {}, text, false);
        QTRY_COMPARE(o.pressed(), 1);
        QVERIFY(o.view.window->isVisible());
    }

    // Return and Enter on a focused control of the view do what a click on
    // it does, as Space does: a button says clicked, a button bound to an
    // Action triggers the Action, a box, a switch or a radio button toggles.
    void keysPressAFocusedControlAsAClickDoes_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        for (const char *control : {"button", "action", "box", "switch", "radio"}) {
            for (const auto &[name, key] : {std::pair{"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}, {"Space", Qt::Key_Space}})
                QTest::newRow(qPrintable(QString(control) + " " + name)) << QString(control) << int(key);
        }
    }
    void keysPressAFocusedControlAsAClickDoes()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        auto view = QmlSmoke::loadSnippet("controls", R"(
import QtQuick.Controls
Column {
    id: root
    width: 300; height: 300
    property int acted: 0
    Button { objectName: "button"; text: "Go"; onClicked: root.acted++ }
    Button { objectName: "action"; action: Action { text: "Do"; onTriggered: root.acted++ } }
    CheckBox { objectName: "box"; text: "Box"; onToggled: root.acted++ }
    Switch { objectName: "switch"; text: "Switch"; onToggled: root.acted++ }
    RadioButton { objectName: "radio"; text: "Radio"; onToggled: root.acted++ }
}
)");
        activate(view);
        if (QTest::currentTestFailed())
            return;
        QQuickWindow *window = view.window.get();
        QQuickItem *target = QmlSmoke::findItem(view.root(), control);
        QVERIFY(target);
        target->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(window->activeFocusItem(), target);
        const QString text = key == Qt::Key_Space ? " " : "\r";
        QTest::simulateEvent(window, true, key, {}, text, false);
        QTest::simulateEvent(window, false, key, {}, text, false);
        QTRY_COMPARE(view.root()->property("acted").toInt(), 1);
        if (target->property("checkable").toBool())
            QVERIFY2(target->property("checked").toBool(), "the control is checked, as a click checks it");
        QVERIFY(window->isVisible());
    }

    // Escape closes the popup and leaves its window open (one that closes
    // on Escape itself); Up and Down move between the popup's controls; a
    // field in it keeps its own keys; the ring goes around the focused
    // control inside the popup.
    void otherKeysInAPopup_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &kind : kPopupKinds)
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void otherKeysInAPopup()
    {
        QFETCH(QString, kind);
        Opened o;
        open(o, kind, "first");
        if (QTest::currentTestFailed())
            return;
        QQuickWindow *window = o.view.window.get();
        QQuickItem *first = o.item("first");

        auto *ring = window->findChild<QQuickItem *>("focusRing");
        QVERIFY(ring);
        const QRectF around = first->mapRectToScene(QRectF(0, 0, first->width(), first->height()));
        QTRY_VERIFY(ring->isVisible());
        QTRY_VERIFY2(QRectF(ring->position(), ring->size()).contains(around), "the ring goes around the button");

        QTest::keyClick(window, Qt::Key_Down);
        QTRY_COMPARE(window->activeFocusItem(), o.item("second"));
        QTest::keyClick(window, Qt::Key_Up);
        QTRY_COMPARE(window->activeFocusItem(), first);

        if (QQuickItem *field = o.item("field")) {
            field->forceActiveFocus(Qt::TabFocusReason);
            QTRY_COMPARE(window->activeFocusItem(), field);
            for (const char c : {'a', ' ', 'b'})
                QTest::keyClick(window, c);
            QTest::keyClick(window, Qt::Key_Return);
            QCOMPARE(field->property("text").toString(), QString("a b"));
            QCOMPARE(o.pressed(), 0);
            first->forceActiveFocus(Qt::TabFocusReason);
        }

        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!o.popup->property("opened").toBool());
        QVERIFY2(window->isVisible(), "Escape closes the popup, not its window");
        QCOMPARE(o.pressed(), 0);
        // With the popup gone, Escape closes the window.
        QQuickItem *outside = o.item("outside");
        outside->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(window->activeFocusItem(), outside);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!window->isVisible());
    }

    // In a list (every list of the views is a RowList) Tab and Down go from
    // a control of its header through its rows in their order down the
    // list, Shift+Tab and Up back: the list leaves the arrows to the
    // window, a row made after those below it (put in between them here,
    // or made again as the list scrolls back) still comes in its place,
    // and the rows below the screen, not made yet, are reached.
    void keysGoThroughAListInItsOrder()
    {
        auto view = QmlSmoke::loadSnippet("rowList", R"(
import QtQuick
import Pelko
RowList {
    width: 300; height: 200
    rows: ListModel {
        id: names
        ListElement { name: "a" } ListElement { name: "c" } ListElement { name: "d" }
        ListElement { name: "e" } ListElement { name: "f" } ListElement { name: "g" }
    }
    function putIn() { names.insert(1, { name: "b" }) }
    header: Item {
        width: 300; height: 40
        Item { objectName: "head"; activeFocusOnTab: true; width: 300; height: 30 }
    }
    // A row's control with room under it, as a card's last line has.
    delegate: Item {
        required property string name
        width: 300; height: 60
        Component.onCompleted: ListView.view.settle(this)
        Item { objectName: "row-" + parent.name; activeFocusOnTab: true; y: 4; width: 300; height: 20 }
    }
    footer: Item {
        width: 300; height: 40
        Item { objectName: "foot"; activeFocusOnTab: true; width: 300; height: 30 }
    }
}
)");
        activate(view);
        if (QTest::currentTestFailed())
            return;
        QQuickWindow *window = view.window.get();
        QTRY_VERIFY(QmlSmoke::findItem(view.root(), "row-c"));
        QMetaObject::invokeMethod(view.root(), "putIn");
        QTRY_VERIFY(QmlSmoke::findItem(view.root(), "row-b"));
        const QStringList order = {"head", "row-a", "row-b", "row-c", "row-d", "row-e", "row-f", "row-g", "foot"};
        const auto focusedName = [window] {
            return window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString();
        };
        for (const auto &[forward, back] : {std::pair{Qt::Key_Down, Qt::Key_Up}, {Qt::Key_Tab, Qt::Key_Backtab}}) {
            QmlSmoke::findItem(view.root(), "head")->forceActiveFocus(Qt::TabFocusReason);
            QTRY_COMPARE(focusedName(), QString("head"));
            for (qsizetype i = 1; i < order.size(); ++i) {
                QTest::keyClick(window, forward);
                QTRY_COMPARE(focusedName(), order.at(i));
            }
            for (qsizetype i = order.size() - 2; i >= 0; --i) {
                QTest::keyClick(window, back);
                QTRY_COMPARE(focusedName(), order.at(i));
            }
        }
    }

    // Every kind of popup the views declare has its rows above.
    void everyKindOfPopupIsWalked()
    {
        static const QRegularExpression declared(
            QStringLiteral(R"((?:^|[\s:])(\w*(?:Popup|Dialog|Menu|Drawer|ToolTip))\s*\{)"));
        // A tip has nothing to press; the file and folder choosers are the
        // system's own where it has them, else the Dialogs module's, a
        // Dialog in the overlay like those above.
        static const QSet<QString> notWalked = {"ToolTip", "FileDialog", "FolderDialog"};
        const QList<SourceFiles::File> files = SourceFiles::filesIn({"ui"}, {".qml"});
        // The app's own popups (a file of its views, "AddVaultDialog.qml")
        // are walked through the kind their file is made of.
        QSet<QString> own;
        for (const SourceFiles::File &file : files)
            own.insert(QFileInfo(file.path).baseName());
        QSet<QString> kinds;
        int seen = 0;
        for (const SourceFiles::File &file : files) {
            const QString &text = file.text;
            for (auto m = declared.globalMatch(text); m.hasNext();) {
                ++seen;
                kinds.insert(m.next().captured(1));
            }
        }
        QVERIFY2(seen > 20, "the popups were found");
        QStringList missing;
        for (const QString &kind : std::as_const(kinds)) {
            if (!kPopupKinds.contains(kind) && !notWalked.contains(kind) && !own.contains(kind))
                missing << kind;
        }
        missing.sort();
        QVERIFY2(missing.isEmpty(), qPrintable("kinds of popup without keyboard rows: " + missing.join(", ")));
    }
};

QTEST_MAIN(KeyboardFocusTest)
#include "test_keyboard_focus.moc"
