import QtQuick
import Pelko

// Stand-in until the real capsule lands.
Rectangle {
    id: capsule
    property var note
    property bool cardOpen: false
    signal toggled()
    objectName: "audioControl"
    implicitWidth: 120
    implicitHeight: 52
    radius: 26
    color: Theme.paper
    border.width: 1
    border.color: Theme.inkLine
    Text { anchors.centerIn: parent; text: capsule.note ? capsule.note.lengthText : ""; color: Theme.inkDim }
    MouseArea { anchors.fill: parent; onClicked: capsule.toggled() }
}
