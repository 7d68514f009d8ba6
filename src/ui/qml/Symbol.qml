import QtQuick
import Pelko

// A system symbol from the app's icon table, drawn in one colour. An unknown
// name draws nothing and takes no room.
Image {
    id: symbol
    property string name
    property color color: Theme.ink
    property real size: 14

    readonly property string url: SharedViews.symbol(name, color)
    source: url
    visible: url !== ""
    width: visible ? size : 0
    height: visible ? size : 0
    sourceSize: Qt.size(Math.ceil(size * 2), Math.ceil(size * 2))
    fillMode: Image.PreserveAspectFit
    smooth: true
}
