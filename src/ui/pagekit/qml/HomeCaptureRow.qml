import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelko

// One capture in the Today page's day lists: icon, title, summary, tags and
// time; on hover a hand-off menu and a menu with Show in Folder and Move to
// Trash (never for the capture being recorded), also as its context menu.
HomeRowFrame {
    id: row
    required property var capture
    property var engines: []
    signal open()
    signal handOff(string engineID)
    signal showInFolder()
    signal trash()
    objectName: "capture-" + capture.id
    property bool buttonsMade: false
    onHoverChanged: if (hover) buttonsMade = true

    RowLayout {
        width: row.width
        spacing: 12
        Item {
            Layout.fillWidth: true
            implicitHeight: main.implicitHeight
            RowLayout {
                id: main
                width: parent.width
                spacing: 12
                HomeLetterIcon { visible: row.capture.letter !== ""; name: row.capture.letter }
                Item {
                    visible: row.capture.letter === "" && row.capture.appIcon !== ""
                    implicitWidth: 30
                    implicitHeight: 30
                    AppIcon { anchors.centerIn: parent; source: parent.visible ? row.capture.appIcon : ""; size: 28 }
                }
                HomeRowIcon { visible: row.capture.letter === "" && row.capture.appIcon === ""; symbol: row.capture.symbol }
                Column {
                    Layout.fillWidth: true
                    spacing: 1
                    Text { width: parent.width; text: row.capture.title; textFormat: Text.PlainText; font.pixelSize: 14; font.weight: Font.Medium; color: Theme.ink; elide: Text.ElideRight }
                    Text { width: parent.width; text: row.capture.subtitle; textFormat: Text.PlainText; font.pixelSize: 12; color: Theme.inkDim; elide: Text.ElideRight }
                }
            }
            MouseArea {
                activeFocusOnTab: true
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                cursorShape: Qt.PointingHandCursor
                onClicked: (mouse) => mouse.button === Qt.RightButton ? moreMenu.popup() : row.open()
            }
        }
        // The hover buttons are made the first time the pointer or the
        // keyboard comes to the row, and kept: a page of rows coming on
        // screen at once makes none of them. Until then the place keeps
        // their size.
        Loader {
            visible: !row.capture.live
            Layout.preferredWidth: 48
            Layout.preferredHeight: 22
            active: row.buttonsMade
            sourceComponent: Row {
                opacity: row.hover ? 1 : 0
                enabled: row.hover
                spacing: 4
                Item {
                    width: 22; height: 22
                    Symbol { anchors.centerIn: parent; name: "arrowshape.turn.up.right"; size: 12; color: Theme.inkDim }
                    MouseArea { activeFocusOnTab: true; id: handArea; objectName: "handOffButton"; anchors.fill: parent; hoverEnabled: true; onClicked: handMenu.popup() }
                    ToolTipText { shown: handArea.containsMouse; text: row.capture.handOffHelp }
                    // Each engine with its icon, as the other engine menus draw it.
                    LazyMenu {
                        id: handMenu
                        Menu {
                            id: handMenuBody
                            objectName: "handOffMenu"
                            MenuRows {
                                into: handMenuBody
                                model: row.engines
                                delegate: MenuItem {
                                    id: engineItem
                                    required property var modelData
                                    objectName: "handOff-" + modelData.id
                                    text: modelData.name
                                    onTriggered: row.handOff(modelData.id)
                                    contentItem: AppMenuLabel { title: engineItem.modelData.name; symbol: engineItem.modelData.icon }
                                }
                            }
                        }
                    }
                }
                Item {
                    width: 22; height: 22
                    Symbol { anchors.centerIn: parent; name: "ellipsis"; size: 12; color: Theme.inkDim }
                    MouseArea { activeFocusOnTab: true; anchors.fill: parent; onClicked: moreMenu.popup() }
                }
            }
        }
        Row {
            spacing: 8
            Repeater {
                model: row.capture.tags
                HomeTag { required property var modelData; text: modelData.text; tone: modelData.tone; anchors.verticalCenter: parent.verticalCenter }
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: row.capture.time
                font.pixelSize: 12
                font.family: "monospace"
                color: Theme.inkFaint
            }
        }
    }
    LazyMenu {
        id: moreMenu
        Menu {
            objectName: "captureMenu"
            MenuItem { text: "Show in Folder"; onTriggered: row.showInFolder() }
            MenuSeparator {}
            MenuItem { objectName: "trashItem"; text: "Move to Trash"; enabled: row.capture.canTrash; onTriggered: row.trash() }
        }
    }
}
