import QtQuick
import Pelko

// A system symbol from the app's icon table, drawn in one colour. An unknown
// name draws nothing and takes no room. Its size is `size`, also for layouts.
// A symbol not drawn before is drawn off the main thread: a window full of
// new symbols shows at once and its symbols come in a frame later.
Item {
    id: symbol
    property string name
    property color color: Theme.ink
    property real size: 14

    readonly property string url: SharedViews.symbol(name, color)
    visible: url !== ""
    implicitWidth: visible ? size : 0
    implicitHeight: visible ? size : 0
    width: implicitWidth
    height: implicitHeight

    Image {
        anchors.fill: parent
        source: symbol.url
        sourceSize: Qt.size(Math.ceil(symbol.size * 2), Math.ceil(symbol.size * 2))
        fillMode: Image.PreserveAspectFit
        smooth: true
        asynchronous: true
    }
}
