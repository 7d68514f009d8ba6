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

// The name of what has the keyboard in the window.
QString focusedIn(const QQuickWindow *window)
{
    return window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString();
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
        const auto focusedName = [window] { return focusedIn(window); };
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

    // A control that brings more rows (MoreRows), pressed from the
    // keyboard, hands it to the first new row once the rows have come (a
    // turn later here, as a search or a refresh on a worker brings them),
    // whatever becomes of the control: a button under the list that goes
    // with the last page, a row of the list that moves below the new rows,
    // a button after a repeater's chips. Down goes on through the new rows.
    void moreRowsHandTheKeyboardToTheFirstNewRow_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QStringList>("then");
        // Rows a0..a9, each with a control "row-<key>"; `grow()` adds b0..b4.
        const QString rows = QStringLiteral(R"(
    property bool grown: false
    ListModel {
        id: names
        Component.onCompleted: { for (let i = 0; i < 10; ++i) append({ key: "a" + i }) }
    }
    function grow() {
        for (let i = 0; i < 5; ++i) names.insert(%1, { key: "b" + i })
        grown = true
    }
    component More: Item {
        signal clicked()
        objectName: "more"
        activeFocusOnTab: true
        width: 300; height: 30
    }
)");
        const QString rowDelegate = QStringLiteral(R"(
    delegate: Item {
        required property string key
        width: 300; height: 60
        Component.onCompleted: ListView.view.settle(this)
        Item { objectName: "row-" + parent.key; activeFocusOnTab: true; visible: parent.key !== "more"; y: 4; width: 300; height: 20 }
        More {
            objectName: parent.key === "more" ? "more" : ""
            visible: parent.key === "more"
            MoreRows { view: list; onMore: Qt.callLater(grow) }
        }
    }
)");
        QTest::newRow("under the list, gone with the last page")
            << QString(R"(
import QtQuick
import Pelko
RowList {
    id: list
    width: 300; height: 200
    %1
    rows: names
    %2
    footer: More { visible: !list.grown; MoreRows { view: list; onMore: Qt.callLater(grow) } }
}
)").arg(rows.arg("names.count"), rowDelegate)
            << QStringList{"row-b0", "row-b1", "row-b2"};
        QTest::newRow("a row of the list, moved below the new rows")
            << QString(R"(
import QtQuick
import Pelko
RowList {
    id: list
    width: 300; height: 200
    %1
    Component.onCompleted: names.append({ key: "more" })
    rows: names
    %2
}
)").arg(rows.arg("names.count - 1"), rowDelegate)
            << QStringList{"row-b0", "row-b1", "row-b2"};
        QTest::newRow("after a repeater's chips in the list's header")
            << QString(R"(
import QtQuick
import Pelko
RowList {
    id: list
    width: 300; height: 200
    %1
    rows: ListModel { ListElement { key: "x" } }
    delegate: Item { width: 300; height: 60 }
    header: Flow {
        width: 300
        Repeater {
            id: chips
            model: names
            Item { required property string key; objectName: "row-" + key; activeFocusOnTab: true; width: 140; height: 30 }
        }
        More { MoreRows { view: chips; onMore: Qt.callLater(grow) } }
    }
}
)").arg(rows.arg("names.count"))
            << QStringList{"row-b0", "row-b1", "row-b2"};
    }
    void moreRowsHandTheKeyboardToTheFirstNewRow()
    {
        QFETCH(QString, qml);
        QFETCH(QStringList, then);
        auto view = QmlSmoke::loadSnippet("moreRows", qml);
        activate(view);
        if (QTest::currentTestFailed())
            return;
        QQuickWindow *window = view.window.get();
        const auto focusedName = [window] { return focusedIn(window); };
        // The keyboard on the control, as Tab and Down bring it there.
        auto *list = qobject_cast<QQuickItem *>(view.root());
        QTRY_VERIFY(QmlSmoke::findItem(view.root(), "row-a0"));
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QQuickItem *more = nullptr;
        QTRY_VERIFY((more = QmlSmoke::findItem(view.root(), "more")) && more->isVisible());
        more->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focusedName(), QString("more"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(view.root()->property("grown").toBool());
        QTRY_COMPARE(focusedName(), then.first());
        // Shown, and Down goes on through the new rows.
        QQuickItem *first = window->activeFocusItem();
        const QRectF shown = first->mapRectToScene(QRectF(0, 0, first->width(), first->height()));
        QVERIFY(QRectF(0, 0, window->width(), window->height()).contains(shown));
        for (const QString &name : then.mid(1)) {
            QTest::keyClick(window, Qt::Key_Down);
            QTRY_COMPARE(focusedName(), name);
        }
    }

    // A list makes only the rows on screen: the row holding the keyboard
    // scrolled off (the wheel, the scroll bar) goes, and the keyboard with
    // it. The next key goes on from that row, brought back into view: Down
    // and Tab to what comes after the control it had, Up and Shift+Tab to
    // what comes before; the list scrolled back to the row gives it the
    // keyboard again, where it stands.
    void aRowScrolledOffKeepsItsPlaceForTheKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("Down") << int(Qt::Key_Down) << "row-3-b" << "row-4";
        QTest::newRow("Tab") << int(Qt::Key_Tab) << "row-3-b" << "row-4";
        QTest::newRow("Up") << int(Qt::Key_Up) << "row-3-b" << "row-3";
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << "row-3" << "row-2-b";
        QTest::newRow("scrolled back") << 0 << "row-3-b" << "row-3-b";
    }
    void aRowScrolledOffKeepsItsPlaceForTheKeys()
    {
        QFETCH(int, key);
        QFETCH(QString, from);
        QFETCH(QString, to);
        auto view = QmlSmoke::loadSnippet("rowScrolledOff", R"(
import QtQuick
import Pelko
RowList {
    width: 300; height: 200
    rows: ListModel {
        id: names
        Component.onCompleted: { for (let i = 0; i < 60; ++i) append({ key: "row-" + i }) }
    }
    delegate: Item {
        required property string key
        width: 300; height: 60
        Component.onCompleted: ListView.view.settle(this)
        Item { objectName: parent.key; activeFocusOnTab: true; y: 4; width: 140; height: 20 }
        Item { objectName: parent.key + "-b"; activeFocusOnTab: true; x: 150; y: 4; width: 140; height: 20 }
    }
}
)");
        activate(view);
        if (QTest::currentTestFailed())
            return;
        QQuickWindow *window = view.window.get();
        auto *list = qobject_cast<QQuickItem *>(view.root());
        const auto focusedName = [window] { return focusedIn(window); };
        QTRY_VERIFY(QmlSmoke::findItem(view.root(), from));
        QmlSmoke::findItem(view.root(), from)->forceActiveFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focusedName(), from);
        // Scrolled far, as the wheel does: the row goes.
        list->setProperty("contentY", 40 * 60);
        QTRY_VERIFY(!QmlSmoke::findItem(view.root(), "row-3"));
        QTRY_VERIFY(focusedName() != from);
        if (key == 0) {
            list->setProperty("contentY", 0);
            QTRY_COMPARE(focusedName(), to);
            QCOMPARE(list->property("contentY").toReal(), 0.0);
            return;
        }
        QTest::keyClick(window, Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QTRY_COMPARE(focusedName(), to);
        QQuickItem *now = window->activeFocusItem();
        const QRectF shown = now->mapRectToScene(QRectF(0, 0, now->width(), now->height()));
        QVERIFY(QRectF(0, 0, window->width(), window->height()).contains(shown));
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
