import QtQuick
import Pelko

// The app's mark turning once every 1.1 s: work in progress.
Item {
    implicitWidth: 14
    implicitHeight: 11
    PelkoMark {
        anchors.centerIn: parent
        size: 11
        color: "white"
        spinning: true
    }
}
