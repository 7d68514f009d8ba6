import QtQuick
import Pelko

// A segmented choice: `options` are {value, label}, all sharing the width;
// `disabled` lists values shown faded that take no click. `chosen` reports a
// click on an enabled segment.
Rectangle {
    id: track
    property var options: []
    property var selection
    property var disabled: []
    signal chosen(var value)

    implicitHeight: 34
    implicitWidth: 300
    radius: 10
    color: Qt.rgba(0, 0, 0, 0.045)

    Row {
        id: row
        anchors.fill: parent
        anchors.margins: 3
        spacing: 2
        Repeater {
            model: track.options
            delegate: Item {
                id: segment
                activeFocusOnTab: true
                required property var modelData
                required property int index
                readonly property bool selected: modelData.value === track.selection
                readonly property bool off: track.disabled.indexOf(modelData.value) >= 0
                objectName: "segment-" + modelData.value
                width: (row.width - row.spacing * (track.options.length - 1)) / Math.max(1, track.options.length)
                height: 28
                opacity: off ? 0.4 : 1
                Rectangle {
                    anchors.fill: parent
                    visible: segment.selected
                    radius: 8
                    color: "white"
                    border.width: 0
                    Rectangle {  // the 1-point shadow under the chosen segment
                        z: -1
                        anchors.fill: parent
                        anchors.topMargin: 1
                        anchors.bottomMargin: -1
                        radius: 8
                        color: Qt.rgba(0, 0, 0, 0.12)
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    width: parent.width - 8
                    horizontalAlignment: Text.AlignHCenter
                    text: segment.modelData.label
                    color: segment.selected ? Theme.ink : Theme.inkDim
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 10
                    elide: Text.ElideRight
                }
                TapHandler {
                    enabled: !segment.off
                    onTapped: track.chosen(segment.modelData.value)
                }
            }
        }
    }
}
