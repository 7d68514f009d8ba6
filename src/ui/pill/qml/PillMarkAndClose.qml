import QtQuick
import Pelko

// The trailing end of a pill page's header: the app's mark, then the close
// button, which dismisses the pill.
Row {
    id: trail
    required property PillViewModel pill
    spacing: 2

    Item {
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: mark.implicitWidth + 6
        implicitHeight: mark.implicitHeight
        PelkoMark { id: mark; size: 10; color: Theme.pillTextFaint }
    }
    PillIconButton {
        objectName: "closeButton"
        anchors.verticalCenter: parent.verticalCenter
        symbol: "xmark"
        help: "Close"
        closesOnEscape: true
        onClicked: trail.pill.dismiss()
    }
}
