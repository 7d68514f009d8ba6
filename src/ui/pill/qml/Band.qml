import QtQuick
import QtQuick.Layouts

// The container of a one-line pill band: its items in a row 30 high, 8
// apart, 12 in from the leading edge and 4 from the trailing one. No
// background: the surface is the pill's.
Item {
    id: band
    default property alias content: row.data
    implicitHeight: 30
    implicitWidth: row.implicitWidth + 16

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 4
        spacing: 8
    }
}
