import QtQuick
import Pelko

// The icon at the head of a hand-off sheet: the app's own icon at 40 when it
// is installed, otherwise the symbol on a 40 by 40 tinted tile.
Item {
    id: head
    property string source
    property string symbol
    readonly property bool hasImage: AppIcons.look(source, AppIcons.revision).kind === "image"
    implicitWidth: 40
    implicitHeight: 40

    AppIcon {
        visible: head.hasImage
        anchors.fill: parent
        source: head.hasImage ? head.source : ""
        size: 40
    }
    Rectangle {
        visible: !head.hasImage
        anchors.fill: parent
        radius: 10
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.12)
        antialiasing: true
        Symbol {
            anchors.centerIn: parent
            name: head.symbol
            color: Theme.accent
            size: 20
        }
    }
}
