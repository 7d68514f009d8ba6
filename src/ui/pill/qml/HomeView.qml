import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelko

// The pill's home page, a small keyboard launcher: a command field, a banner
// about dictation when it runs or cannot, the entries that need the user now
// under their headings, and a footer with two tools and the primary action of
// the moment. Typing turns the page into an Ask box (the list hides and the
// footer offers "Ask"); the arrows move the selection, Return runs it,
// Escape clears the field or closes the page.
Item {
    id: view
    required property PillViewModel pill
    required property var band
    readonly property HomePageModel page: pill.home

    implicitWidth: 560
    implicitHeight: stack.implicitHeight

    Component.onCompleted: {
        page.open()
        // Focus on the next turn, once the page is on screen, with what was
        // typed since it was asked for.
        Qt.callLater(view.takeKeyboard)
    }
    function takeKeyboard() { TypeAhead.handTo(field) }

    Column {
        id: stack
        width: view.width

        // --- The command field ------------------------------------------------------
        Item {
            width: stack.width
            implicitHeight: 48
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 10
                spacing: 10
                TextField {
                    id: field
                    objectName: "homeField"
                    Layout.fillWidth: true
                    background: null
                    leftPadding: 0
                    rightPadding: 0
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: Theme.pillText
                    placeholderText: view.page.placeholder
                    placeholderTextColor: Theme.pillTextDim
                    selectByMouse: true
                    text: view.page.draft
                    onTextEdited: view.page.draft = text
                    Keys.onPressed: event => {
                        switch (event.key) {
                        case Qt.Key_Return:
                        case Qt.Key_Enter:
                            view.page.submit()
                            event.accepted = true
                            break
                        case Qt.Key_Escape:
                            view.page.escape()
                            event.accepted = true
                            break
                        case Qt.Key_Up:
                            view.page.move(-1)
                            event.accepted = true
                            break
                        case Qt.Key_Down:
                            view.page.move(1)
                            event.accepted = true
                            break
                        default:
                            // Voice asking stops; the key still reaches the field.
                            view.page.otherKey()
                            event.accepted = false
                        }
                    }
                }
                PillIconButton {
                    objectName: "voiceButton"
                    symbol: view.page.listening ? "waveform" : "mic"
                    tint: view.page.listening ? Theme.record : "transparent"
                    help: "Ask by voice"
                    onClicked: view.page.voiceButton()
                }
                MicrophonePicker { compact: true }
            }
            PillHairline { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom }
        }

        // --- The dictation banner ------------------------------------------------------
        Item {
            objectName: "dictationBanner"
            visible: view.page.banner !== ""
            width: stack.width
            implicitHeight: visible ? bannerRow.implicitHeight + 24 : 0
            RowLayout {
                id: bannerRow
                anchors.fill: parent
                anchors.margins: 12
                spacing: 8
                Text {
                    text: view.page.bannerText
                    textFormat: Text.PlainText
                    font: PillFont.caption
                    color: Theme.pillText
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                PillButton {
                    visible: view.page.banner === "dictating"
                    text: "Stop"
                    small: true
                    onClicked: view.page.stopDictation()
                }
                PillButton {
                    visible: view.page.banner === "dictating"
                    text: "Cancel"
                    small: true
                    onClicked: view.page.cancelDictation()
                }
            }
        }

        // --- The list --------------------------------------------------------------------
        Item {
            objectName: "homeList"
            visible: !view.page.asking
            width: stack.width
            implicitHeight: visible ? list.implicitHeight + 16 : 0
            Column {
                id: list
                x: 8
                y: 8
                width: parent.width - 16
                spacing: 2
                Repeater {
                    // Kept by entry: a change redraws the rows it touched.
                    model: view.page.rows
                    Column {
                        id: slot
                        required property string key
                        required property var row
                        width: list.width
                        Item {
                            visible: slot.row.heading !== ""
                            width: slot.width
                            implicitHeight: visible ? heading.implicitHeight + 13 : 0
                            Text {
                                id: heading
                                objectName: "heading"
                                x: 8
                                y: 10
                                text: slot.row.heading
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                font.weight: Font.Medium
                                color: Theme.pillTextDim
                            }
                        }
                        HomeRow {
                            objectName: "row:" + slot.row.id
                            width: slot.width
                            entry: slot.row
                            page: view.page
                            selected: view.page.currentID === slot.row.id
                            onMenuRequested: (x, y) => menu.openFor(slot.row, mapToItem(view, x, y))
                        }
                    }
                }
                Item {
                    visible: view.page.nothingNeedsYou
                    width: list.width
                    implicitHeight: visible ? nothing.implicitHeight + 12 : 0
                    Text {
                        id: nothing
                        objectName: "nothingLine"
                        x: 8
                        y: 8
                        text: "Nothing needs you right now."
                        font.pixelSize: 12
                        color: Theme.pillTextDim
                    }
                }
            }
        }

        // --- The footer ------------------------------------------------------------------
        Item {
            width: stack.width
            implicitHeight: 40
            PillHairline { anchors.left: parent.left; anchors.right: parent.right; anchors.top: parent.top }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 9
                spacing: 6
                PelkoMark { size: 10; color: Theme.pillTextDim }
                Text {
                    Layout.leftMargin: 2
                    text: "Corvalint Bar"
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Theme.pillTextDim
                }
                Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                PillIconButton {
                    objectName: "screenshotButton"
                    symbol: "text.viewfinder"
                    help: "Screenshot (Ctrl+Alt+S)"
                    onClicked: view.page.screenshot()
                }
                PillButton {
                    objectName: "libraryButton"
                    text: "Library"
                    kind: "ghost"
                    small: true
                    help: "Open the Library window"
                    onClicked: view.page.openLibrary()
                }
                Item {
                    id: primary
                    objectName: "footerPrimary"
                    visible: view.page.footerLabel !== ""
                    implicitWidth: primaryLabel.implicitWidth + 18
                    implicitHeight: 22
                    Accessible.role: Accessible.Button
                    Accessible.name: view.page.footerLabel
                    Accessible.onPressAction: view.page.runFooter()
                    Rectangle {
                        anchors.fill: parent
                        radius: height / 2
                        antialiasing: true
                        color: primaryArea.pressed ? Qt.rgba(1, 1, 1, 0.8)
                             : primaryArea.containsMouse ? Qt.rgba(1, 1, 1, 0.92) : "white"
                    }
                    FooterAction {
                        id: primaryLabel
                        objectName: "footerLabel"
                        anchors.centerIn: parent
                        label: view.page.footerLabel
                    }
                    MouseArea {
                        id: primaryArea
                        activeFocusOnTab: true
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: view.page.runFooter()
                    }
                }
            }
        }
    }

    // The secondary-click menu of a row, kept inside the pill so that it
    // stays where the panel takes clicks.
    Popup {
        id: menu
        objectName: "rowMenu"
        property var entry: null
        property var items: []
        padding: 4
        width: Math.max(140, menuColumn.implicitWidth + 8)
        background: Rectangle {
            radius: 8
            color: Theme.pill
            border.width: 1
            border.color: Theme.pillStroke
            PressGuard {}
        }
        function openFor(entry, at) {
            const list = []
            if (entry.hasAction)
                list.push({ kind: "primary", title: entry.primary !== "" ? entry.primary : "Open" })
            for (let i = 0; i < entry.extras.length; ++i)
                list.push({ kind: "extra", title: entry.extras[i], index: i })
            if (entry.canDismiss) {
                list.push({ kind: "divider", title: "" })
                list.push({ kind: "dismiss", title: "Dismiss" })
            }
            if (list.length === 0)
                return
            menu.entry = entry
            menu.items = list
            const h = menuColumn.implicitHeight + 8
            menu.x = Math.max(0, Math.min(at.x, view.width - menu.width))
            menu.y = Math.max(0, Math.min(at.y, view.height - h))
            menu.open()
        }
        function choose(item) {
            const id = menu.entry.id
            menu.close()
            if (item.kind === "primary")
                view.page.activate(id)
            else if (item.kind === "extra")
                view.page.runExtra(id, item.index)
            else if (item.kind === "dismiss")
                view.page.dismiss(id)
        }
        Column {
            id: menuColumn
            width: menu.availableWidth
            Repeater {
                model: menu.items
                Item {
                    id: menuItem
                    required property var modelData
                    objectName: "menuItem:" + modelData.title
                    width: menuColumn.width
                    implicitWidth: itemText.implicitWidth + 20
                    implicitHeight: modelData.kind === "divider" ? 9 : 26
                    Accessible.role: modelData.kind === "divider" ? Accessible.Separator : Accessible.MenuItem
                    Accessible.name: modelData.title
                    Accessible.onPressAction: menu.choose(modelData)
                    Rectangle {
                        visible: menuItem.modelData.kind === "divider"
                        anchors.centerIn: parent
                        width: parent.width - 8
                        height: 1
                        color: Theme.pillStroke
                    }
                    Rectangle {
                        visible: menuItem.modelData.kind !== "divider"
                        anchors.fill: parent
                        radius: 5
                        color: itemArea.containsMouse ? Theme.pillCard : "transparent"
                    }
                    Text {
                        id: itemText
                        visible: menuItem.modelData.kind !== "divider"
                        anchors.verticalCenter: parent.verticalCenter
                        x: 10
                        text: menuItem.modelData.title
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        color: Theme.pillText
                    }
                    MouseArea {
                        id: itemArea
                        activeFocusOnTab: true
                        anchors.fill: parent
                        enabled: menuItem.modelData.kind !== "divider"
                        hoverEnabled: true
                        onClicked: menu.choose(menuItem.modelData)
                    }
                }
            }
        }
    }
}
