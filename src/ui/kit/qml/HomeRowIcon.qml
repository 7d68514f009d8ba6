import QtQuick
import Pelko

// A system symbol on a small white tile.
Rectangle {
    property string symbol
    implicitWidth: 30
    implicitHeight: 30
    radius: 8
    color: Theme.paper
    border.width: 1
    border.color: Theme.inkLine
    Symbol { anchors.centerIn: parent; name: parent.symbol; size: 13; color: Theme.inkDim }
}
