import QtQuick
import Pelko

// A small capsule tag: tone "plain", "ok" or "warn".
Rectangle {
    property alias text: label.text
    property string tone: "plain"
    width: label.implicitWidth + 16
    height: 20
    radius: 10
    color: tone === "ok" ? Qt.rgba(0.19, 0.82, 0.35, 0.12) : tone === "warn" ? Qt.rgba(0.85, 0.51, 0.17, 0.13)
                                                             : Qt.rgba(0, 0, 0, 0.045)
    Text {
        id: label
        anchors.centerIn: parent
        font.pixelSize: 11
        font.weight: Font.Medium
        color: parent.tone === "ok" ? Qt.rgba(0.12, 0.54, 0.23, 1) : parent.tone === "warn" ? Qt.rgba(0.69, 0.39, 0.08, 1)
                                                                                           : Theme.inkDim
    }
}
