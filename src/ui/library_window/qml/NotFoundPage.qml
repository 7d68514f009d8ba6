import QtQuick
import Pelko

// A capture, person or project that is not in the library (any more).
Item {
    Column {
        anchors.centerIn: parent
        spacing: 8
        Symbol {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "questionmark.folder"
            size: 40
            color: Theme.inkFaint
        }
        Text {
            objectName: "notFoundTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Not found"
            font.pixelSize: 17
            font.weight: Font.Bold
            color: Theme.ink
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "It may have been moved or deleted."
            font.pixelSize: 13
            color: Theme.inkDim
        }
    }
}
