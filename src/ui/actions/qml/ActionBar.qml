import QtQuick
import QtQuick.Controls
import Pelko

// The hand-off row under one section of an engine's result: a mail draft,
// reminders, a calendar event, a work app; the short confirmation after a
// hand-off; the newest run made from the section. The sheets open modal over
// the window. Everything shown comes from ActionBarModel.
Column {
    id: bar
    property string sectionTitle
    property string sectionBody
    property string captureID
    readonly property alias model: actions
    spacing: 8

    ActionBarModel {
        id: actions
        objectName: "actionBar"
        sectionTitle: bar.sectionTitle
        sectionBody: bar.sectionBody
        captureID: bar.captureID
        onSheetKindChanged: bar.presentSheet()
    }
    Component.onCompleted: { actions.appear(); syncMoreApps() }

    // "More apps" is listed only while some usable apps are not featured.
    property bool moreAppsListed: true
    function syncMoreApps() {
        const wanted = actions.others.length > 0
        if (wanted === moreAppsListed)
            return
        if (wanted)
            sendMenu.addMenu(moreApps)
        else
            sendMenu.takeMenu(sendMenu.count - 1)
        moreAppsListed = wanted
    }
    Connections {
        target: actions
        function onChanged() { bar.syncMoreApps() }
    }

    component BarButton: Rectangle {
        id: button
        activeFocusOnTab: true
        property string title
        property string source
        property string symbol
        property string help
        signal clicked()
        implicitHeight: 26
        implicitWidth: label.implicitWidth + 20
        radius: 13
        color: tap.pressed ? Qt.rgba(0, 0, 0, 0.1) : Qt.rgba(0, 0, 0, 0.05)
        AppMenuLabel {
            id: label
            anchors.centerIn: parent
            title: button.title
            source: button.source
            symbol: button.symbol
        }
        TapHandler {
            id: tap
            onTapped: button.clicked()
        }
        HoverHandler { id: hover }
        ToolTipText { shown: hover.hovered && help !== ""; text: help; delay: 600 }
    }

    Row {
        spacing: 8
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Do it"
            color: Theme.inkFaint
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
        BarButton {
            objectName: "openInMail"
            visible: actions.showsMail
            title: actions.mailTitle
            source: actions.mailIcon
            symbol: "envelope"
            help: "Opens a draft in your mail app. Nothing is sent until you press Send."
            onClicked: actions.openMail()
        }
        BarButton {
            objectName: "addToReminders"
            visible: actions.showsReminders
            title: "Add to Reminders"
            source: actions.remindersIcon
            symbol: "checklist"
            help: "Pick which action items become reminders"
            onClicked: actions.addToReminders()
        }
        BarButton {
            objectName: "addToCalendar"
            visible: actions.showsCalendar
            title: "Add to Calendar"
            source: actions.calendarIcon
            symbol: "calendar.badge.plus"
            help: "Check the time, then Corvalint Bar adds it to your calendar"
            onClicked: actions.addToCalendar()
        }
        BarButton {
            id: sendTo
            objectName: "sendTo"
            title: "Send to…"
            symbol: "arrow.up.forward.app"
            help: "Hand this to a work app connected in Claude Code"
            onClicked: sendMenu.popup(sendTo, 0, sendTo.height + 2)

            Menu {
                id: sendMenu
                MenuRows {
                    into: sendMenu
                    model: actions.menuNotes
                    MenuItem {
                        required property string modelData
                        text: modelData
                        enabled: false
                    }
                }
                MenuRows {
                    into: sendMenu
                    first: actions.menuNotes.length
                    model: actions.featured
                    MenuItem {
                        id: appRow
                        required property var modelData
                        text: modelData.title
                        enabled: modelData.enabled
                        onTriggered: actions.sendTo(modelData.id)
                        contentItem: AppMenuLabel {
                            title: appRow.modelData.title
                            source: appRow.modelData.iconSource
                            symbol: appRow.modelData.symbol
                            opacity: appRow.enabled ? 1 : 0.4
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
                        MenuItem {
                            id: moreRow
                            required property var modelData
                            text: modelData.title
                            enabled: modelData.enabled
                            onTriggered: actions.sendTo(modelData.id)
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
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 5
            opacity: actions.flash !== "" ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: actions.flashFailed ? "exclamationmark.triangle.fill" : "checkmark.circle.fill"
                color: actions.flashFailed ? Theme.warnText : Theme.readyText
                size: 12
            }
            Text {
                textFormat: Text.PlainText
                objectName: "flash"
                anchors.verticalCenter: parent.verticalCenter
                text: actions.flash
                color: actions.flashFailed ? Theme.warnText : Theme.readyText
                font.pixelSize: 12
            }
        }
    }
    ActionRunStatus {
        visible: actions.latestRunID !== "" && found
        readonly property bool found: model.found
        width: bar.width
        runID: actions.latestRunID
    }

    // ----- The sheet over the window --------------------------------------------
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
        objectName: "sheetPopup"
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
        contentItem: Loader {
            id: sheetLoader
            objectName: "sheetLoader"
        }
    }
}
