import QtQuick
import Pelko

// The dark capsule shown while a capture's enhanced notes are being written:
// the turning mark beside "Enhancing notes…".
Item {
    id: pill
    implicitWidth: row.implicitWidth + 12 + 16
    implicitHeight: 36

    SoftShadow {
        anchors.fill: parent
        radius: height / 2
        blur: 12
        offsetY: 6
        strength: 0.2
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: "black"
    }
    // The hairline just inside the edge.
    Rectangle {
        anchors.fill: parent
        anchors.margins: 0.5
        radius: height / 2
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.12)
    }
    Row {
        id: row
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 9
        Item {
            width: 14
            height: 14
            anchors.verticalCenter: parent.verticalCenter
            PelkoMark {
                objectName: "enhancingMark"
                anchors.centerIn: parent
                size: 11
                color: "white"
                spinning: true
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Enhancing notes…"
            font.pixelSize: 13
            font.weight: Font.Medium
            color: "white"
        }
    }
}
