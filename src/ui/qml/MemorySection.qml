import QtQuick
import Pelko

// A section header of the memory pages, padded 26 above and 6 below.
Text {
    width: parent ? parent.width : implicitWidth
    topPadding: 26
    bottomPadding: 6
    font.pixelSize: 12
    font.weight: Font.DemiBold
    color: Theme.inkFaint
}
