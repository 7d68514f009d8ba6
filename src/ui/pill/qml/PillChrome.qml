import QtQuick
import Pelko

// The chrome of an expanded pill page: the mark, the home button (with
// `home`) and the close button.
Row {
    id: chrome
    required property PillViewModel pill
    property bool home: false
    spacing: 2

    Item {
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: mark.implicitWidth + 6
        implicitHeight: mark.implicitHeight
        PelkoMark { id: mark; size: 10; color: Theme.pillTextFaint }
    }
    PillIconButton {
        anchors.verticalCenter: parent.verticalCenter
        visible: chrome.home
        symbol: "house"
        help: "Home"
        onClicked: chrome.pill.openHome()
    }
    PillIconButton {
        anchors.verticalCenter: parent.verticalCenter
        symbol: "xmark"
        help: "Close (esc)"
        closesOnEscape: true
        onClicked: chrome.pill.closeAsk()
    }
}
