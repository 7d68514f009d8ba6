import QtQuick
import QtQuick.Controls
import Pelko

// "Do it" under an answer: hands it to Reminders, an email, Calendar or a work
// app (TurnActionsModel), and shows the sheet a row opens over the window.
// `icon` draws the compact label.
Item {
    id: doIt
    activeFocusOnTab: true
    property alias turns: actions.turns
    property alias index: actions.index
    property bool icon: false
    readonly property alias model: actions
    // The menu, made the first time it opens: a long conversation builds
    // its turns much faster without one each.
    property Menu menu: null

    implicitWidth: icon ? 26 : label.implicitWidth
    implicitHeight: icon ? 26 : label.implicitHeight

    TurnActionsModel {
        id: actions
        onSheetKindChanged: doIt.presentSheet()
        onChanged: doIt.syncMoreApps()
    }

    Symbol {
        visible: doIt.icon
        anchors.centerIn: parent
        name: "arrow.up.forward.app"
        color: tap.hovered ? Theme.ink : Theme.inkDim
        size: 12
    }
    Text {
        id: label
        visible: !doIt.icon
        text: "Do it"
        color: tap.hovered ? Theme.ink : Theme.inkDim
        font.pixelSize: 12
    }
    HoverHandler { id: tap }
    ToolTipText { shown: tap.hovered; text: "Send this answer to Reminders, an email draft, or a work app connected in Claude Code"; delay: 600 }
    TapHandler { onTapped: doIt.openMenu() }

    function openMenu() {
        if (!menu) {
            menu = menuMaker.createObject(doIt)
            moreAppsListed = true
            syncMoreApps()
        }
        menu.popup(doIt, 0, doIt.height + 2)
    }

    property bool moreAppsListed: true
    function syncMoreApps() {
        if (!menu)
            return
        const wanted = actions.others.length > 0
        if (wanted === moreAppsListed)
            return
        if (wanted)
            menu.addMenu(menu.moreApps)
        else
            menu.takeMenu(menu.count - 1)
        moreAppsListed = wanted
    }

    Component {
        id: menuMaker
        Menu {
            id: doMenu
            property alias moreApps: moreApps
            objectName: "doItMenu"
            MenuRows {
                into: doMenu
                model: actions.rows
                delegate: MenuItem {
                    id: row
                    required property var modelData
                    text: modelData.title || ""
                    enabled: modelData.kind !== "divider" && modelData.enabled
                    height: modelData.kind === "divider" ? 9 : implicitHeight
                    onTriggered: actions.perform(modelData.kind === "connector" ? "connector-" + modelData.id
                                                                                : modelData.kind)
                    contentItem: Item {
                        implicitWidth: rowLabel.implicitWidth
                        implicitHeight: row.modelData.kind === "divider" ? 1 : rowLabel.implicitHeight
                        Rectangle {
                            visible: row.modelData.kind === "divider"
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width
                            height: 1
                            color: Theme.inkLine
                        }
                        AppMenuLabel {
                            id: rowLabel
                            visible: row.modelData.kind !== "divider"
                            title: row.modelData.title || ""
                            source: row.modelData.iconSource || ""
                            symbol: row.modelData.symbol || ""
                            opacity: row.enabled ? 1 : 0.4
                        }
                    }
                }
            }
            Menu {
                id: moreApps
                objectName: "moreAppsMenu"
                title: "More apps"
                MenuRows {
                    into: moreApps
                    model: actions.others
                    delegate: MenuItem {
                        id: moreRow
                        required property var modelData
                        text: modelData.title
                        enabled: modelData.enabled
                        onTriggered: actions.perform("connector-" + modelData.id)
                        contentItem: AppMenuLabel {
                            title: moreRow.modelData.title
                            source: moreRow.modelData.iconSource
                            symbol: moreRow.modelData.symbol
                            opacity: moreRow.enabled ? 1 : 0.4
                        }
                    }
                }
            }
        }
    }

    function presentSheet() {
        const kind = actions.sheetKind
        if (kind === "") {
            sheetPopup.close()
            sheetLoader.source = ""
            return
        }
        const file = kind === "reminders" ? "RemindersSheet.qml"
                   : kind === "calendar" ? "CalendarSheet.qml" : "ConnectorSheet.qml"
        sheetLoader.setSource(file, {model: actions.sheet})
        sheetPopup.open()
    }

    Popup {
        id: sheetPopup
        objectName: "turnSheet"
        parent: Overlay.overlay
        modal: true
        padding: 0
        closePolicy: Popup.NoAutoClose
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: parent ? Math.max(0, Math.round((parent.height - height) / 3)) : 0
        background: Rectangle {
            radius: 12
            color: Theme.paper
            PressGuard {}
        }
        contentItem: Loader { id: sheetLoader }
    }
}
