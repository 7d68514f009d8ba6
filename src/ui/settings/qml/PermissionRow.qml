import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelko

// One readiness item of the setup checks with the control its state calls
// for: ask, progress, allowed, or, when denied, what is wrong and what fixes
// it, its action again and the sound settings when the desktop has them.
Item {
    id: row
    property string icon
    property string title
    property string detail
    property string permission: "unknown"     // working, unknown, allowed, denied
    property real progress: -1           // while working; -1: not known
    property string actionTitle
    property string deniedReason         // what is wrong and what fixes it, shown when denied
    property bool retryDenied: false     // denied still offers `actionTitle`
    property string settingsTitle: "Open Settings"  // empty: denied offers no settings to open
    property string allowedTitle: "Allowed"
    signal action()
    signal openSettings()

    implicitHeight: line.implicitHeight + 24
    implicitWidth: 560

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 16

        Rectangle {
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            radius: 10
            color: Qt.rgba(0, 0, 0, 0.05)
            Symbol { anchors.centerIn: parent; name: row.icon; size: 20 }
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Text { textFormat: Text.PlainText; text: row.title; font.pixelSize: 16; font.weight: Font.DemiBold; color: Theme.ink }
            // Selectable: it may hold a command to copy into a terminal.
            TextEdit {
                objectName: "permissionDetail"
                text: row.permission === "denied" && row.deniedReason !== "" ? row.deniedReason : row.detail
                readOnly: true; selectByMouse: true; textFormat: TextEdit.PlainText
                font.pixelSize: 13; color: Theme.inkDim
                Layout.fillWidth: true; wrapMode: TextEdit.Wrap
            }
        }
        ProgressBar {
            objectName: "permissionProgress"
            visible: row.permission === "working" && row.progress >= 0
            from: 0; to: 1; value: Math.max(0, row.progress)
            Layout.preferredWidth: 90
        }
        Spinner {
            objectName: "permissionSpinner"
            visible: row.permission === "working" && row.progress < 0
            running: visible
            Layout.preferredWidth: 20; Layout.preferredHeight: 20
        }
        Button {
            objectName: "permissionAction"
            visible: row.permission === "unknown" || (row.permission === "denied" && row.retryDenied)
            text: row.actionTitle
            onClicked: row.action()
        }
        Row {
            visible: row.permission === "allowed"
            spacing: 4
            Symbol { name: "checkmark.circle.fill"; color: Theme.readyText; size: 14; anchors.verticalCenter: parent.verticalCenter }
            Text { textFormat: Text.PlainText; text: row.allowedTitle; color: Theme.readyText; font.pixelSize: 14; font.weight: Font.Medium }
        }
        Button {
            objectName: "permissionSettings"
            visible: row.permission === "denied" && row.settingsTitle !== ""
            text: row.settingsTitle
            onClicked: row.openSettings()
        }
    }
}
