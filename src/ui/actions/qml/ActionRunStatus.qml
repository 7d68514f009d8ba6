import QtQuick
import QtQuick.Controls
import Pelko

// One work-app run on one line: how it stands, Stop or Open, and Details.
// Follows the runner by itself (ActionRunStatusModel).
Rectangle {
    id: line
    property string runID
    readonly property alias model: status
    visible: status.found
    implicitHeight: row.implicitHeight + 20
    implicitWidth: row.implicitWidth + 20
    radius: 10
    color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.04)

    ActionRunStatusModel {
        id: status
        runID: line.runID
    }

    function tinted(tint) {
        return tint === "ready" ? Theme.ready : tint === "record" ? Theme.record : "#ff9f0a"
    }

    Row {
        id: row
        x: 10
        y: 10
        width: line.width - 20
        spacing: 8
        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            visible: status.active
            running: visible
            implicitWidth: 16
            implicitHeight: 16
        }
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            visible: !status.active
            name: status.symbol
            color: line.tinted(status.tint)
            size: 14
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(60, row.width - 260))
            text: status.title
            color: Theme.ink
            font.pixelSize: 13
            font.weight: Font.Medium
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: status.word
            color: Theme.inkDim
            font.pixelSize: 12
        }
        Item { width: 6; height: 1 }
        EngineButton {
            anchors.verticalCenter: parent.verticalCenter
            visible: status.buttonTitle !== ""
            kind: "quiet"
            small: true
            text: status.buttonTitle
            onClicked: status.pressButton()
        }
        Text {
            activeFocusOnTab: true
            anchors.verticalCenter: parent.verticalCenter
            text: "Details"
            color: Theme.accent
            font.pixelSize: 12
            TapHandler { onTapped: status.details() }
        }
    }
}
