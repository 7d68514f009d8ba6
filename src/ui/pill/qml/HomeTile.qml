import QtQuick
import QtQuick.Controls
import Pelko

// The square at the start of a home row, 24 × 24: the glyph on its tint at
// 20 % (an app's icon on a clear ground) and an optional status dot ringed in
// the pill's colour on the lower right corner. `tile` is a row's tile map.
Item {
    id: box
    required property var tile
    readonly property string glyph: box.tile.glyph
    readonly property color tint: box.tile.tint
    implicitWidth: 24
    implicitHeight: 24

    Rectangle {
        anchors.fill: parent
        radius: 6.5
        antialiasing: true
        color: box.glyph === "app" ? "transparent" : Qt.rgba(box.tint.r, box.tint.g, box.tint.b, 0.2)
    }
    Symbol {
        anchors.centerIn: parent
        visible: box.glyph === "symbol" && url !== ""
        name: box.glyph === "symbol" ? box.tile.symbol : ""
        color: box.tint
        size: 11
    }
    AppIcon {
        anchors.centerIn: parent
        visible: box.glyph === "app"
        source: visible ? box.tile.app : ""
        size: 22
    }
    PelkoMark {
        anchors.centerIn: parent
        visible: box.glyph === "mark"
        size: 10
        color: box.tint
    }
    Loader {
        anchors.centerIn: parent
        active: box.glyph === "record"
        sourceComponent: RecordDot { size: 7 }
    }
    Loader {
        anchors.centerIn: parent
        active: box.glyph === "spinner"
        sourceComponent: Spinner {
            running: true
            implicitWidth: 24
            implicitHeight: 24
            scale: 0.6
            palette.dark: box.tint
        }
    }
    Rectangle {
        objectName: "statusDot"
        visible: box.tile.hasStatus
        x: box.width - width + 3 + 1.5
        y: box.height - height + 3 + 1.5
        width: 7 + 3
        height: width
        radius: width / 2
        color: Theme.pill
        antialiasing: true
        Rectangle {
            anchors.centerIn: parent
            width: 7
            height: 7
            radius: 3.5
            color: box.tile.status
            antialiasing: true
        }
    }
}
