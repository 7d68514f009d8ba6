import QtQuick
import Pelko

// A capture's icon: the app it came from at `size` (`source`, an app-icon
// token), else the symbol of its kind at `symbolSize` in the dim ink.
Item {
    id: icon
    property string source
    property real size: 16
    property string symbol
    property real symbolSize: 13

    implicitWidth: source !== "" ? size : glyph.implicitWidth
    implicitHeight: source !== "" ? size : glyph.implicitHeight

    AppIcon {
        anchors.centerIn: parent
        visible: icon.source !== ""
        source: icon.source
        size: icon.size
    }
    Symbol {
        id: glyph
        anchors.centerIn: parent
        visible: icon.source === ""
        name: icon.symbol
        size: icon.symbolSize
        color: Theme.inkDim
    }
}
