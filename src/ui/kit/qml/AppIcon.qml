import QtQuick
import Pelko

// An app's icon at `size`: its own icon when it is installed, else a tile in
// the app's colour with its symbol; the meeting service's logo and the app's
// own mark on white tiles. `source` is an app-icon token ("app:Zoom", …).
Item {
    id: icon
    property string source
    property real size: 16

    readonly property var look: AppIcons.look(source, AppIcons.revision)
    implicitWidth: size
    implicitHeight: size

    Image {
        anchors.fill: parent
        visible: icon.look.kind === "image"
        source: visible ? icon.look.image : ""
        sourceSize: Qt.size(Math.ceil(icon.size * 2), Math.ceil(icon.size * 2))
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
        asynchronous: true
    }
    Rectangle {
        id: tile
        anchors.fill: parent
        visible: icon.look.kind !== "image"
        radius: 0.235 * icon.size
        color: icon.look.tile
        border.width: 0.5
        border.color: icon.look.edge
        antialiasing: true

        Symbol {
            anchors.centerIn: parent
            visible: icon.look.kind === "tile"
            name: visible ? icon.look.symbol : ""
            color: icon.look.symbolColor
            size: 0.5 * icon.size
        }
        Image {
            anchors.centerIn: parent
            visible: icon.look.kind === "meet"
            width: 0.64 * icon.size
            height: width * 72 / 87.5
            source: visible ? "qrc:/icons/meet-logo.svg" : ""
            sourceSize: Qt.size(Math.ceil(width * 2), Math.ceil(height * 2))
            smooth: true
            asynchronous: true
        }
        PelkoMark {
            anchors.centerIn: parent
            visible: icon.look.kind === "mark"
            size: 0.5 * icon.size
            color: "black"
        }
    }
}
