import QtQuick
import Pelko

// A small level meter: one capsule per level, `maxHeight` tall at level 1,
// never under a 2-point dot. The meter is always `maxHeight` high.
Item {
    id: bars
    property var levels: []
    property color color: Theme.ink
    property real barWidth: 3
    property real maxHeight: 16

    implicitWidth: row.implicitWidth
    implicitHeight: maxHeight

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        spacing: bars.barWidth
        Repeater {
            model: bars.levels.length
            Rectangle {
                required property int index
                anchors.verticalCenter: parent.verticalCenter
                width: bars.barWidth
                height: SharedViews.barHeight(bars.levels[index] || 0, bars.maxHeight)
                radius: width / 2
                antialiasing: true
                color: bars.color
                Behavior on height { NumberAnimation { duration: 80; easing.type: Easing.Linear } }
            }
        }
    }
}
