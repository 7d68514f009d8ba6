import QtQuick
import QtQuick.Controls
import Pelko

// The audio controls under a capture's transcript: play or pause, 15-second
// skips, the elapsed time, a scrubber, the length and the speed menu. It
// drives the app's one player; while that holds another capture (or is still
// loading this one) the bar rests on the capture's own times.
Item {
    id: bar
    property string folder
    property bool compact: false
    readonly property PlayerBarModel model: barModel

    implicitHeight: content.implicitHeight + (compact ? 0 : 24)
    implicitWidth: 420

    PlayerBarModel {
        id: barModel
        folder: bar.folder
    }
    Component.onCompleted: barModel.appeared()

    Column {
        id: content
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 4

        Row {
            id: row
            width: parent.width
            spacing: bar.compact ? 10 : 14

            AbstractButton {
                id: playButton
                objectName: "playButton"
                readonly property string tip: barModel.playTooltip
                anchors.verticalCenter: parent.verticalCenter
                width: bar.compact ? 26 : 32
                height: width
                hoverEnabled: true
                // Faded while the sound server opens the stream.
                opacity: barModel.starting ? 0.5 : 1
                background: Rectangle { radius: width / 2; color: Theme.accent }
                contentItem: Item {
                    Symbol {
                        anchors.centerIn: parent
                        name: barModel.playGlyph
                        color: "white"
                        size: bar.compact ? 11 : 14
                    }
                }
                ToolTipText { shown: parent.hovered; text: parent.tip; delay: 600 }
                onClicked: barModel.togglePlay()
            }

            Repeater {
                model: [{ glyph: "gobackward.15", tip: "Back 15 seconds", by: -15 },
                        { glyph: "goforward.15", tip: "Forward 15 seconds", by: 15 }]
                AbstractButton {
                    required property var modelData
                    objectName: modelData.by < 0 ? "backButton" : "forwardButton"
                    readonly property string tip: modelData.tip
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    hoverEnabled: true
                    contentItem: Item {
                        Symbol {
                            anchors.centerIn: parent
                            name: modelData.glyph
                            color: Theme.inkDim
                            size: 15
                        }
                    }
                    ToolTipText { shown: parent.hovered; text: parent.tip; delay: 600 }
                    onClicked: barModel.skip(modelData.by)
                }
            }

            Text {
                textFormat: Text.PlainText
                objectName: "elapsed"
                anchors.verticalCenter: parent.verticalCenter
                width: 44
                horizontalAlignment: Text.AlignRight
                text: barModel.elapsedText
                font.pixelSize: 12
                color: Theme.inkDim
            }

            SlimSlider {
                id: scrubber
                objectName: "scrubber"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(40, row.width - x - lengthLabel.width - speedButton.width - 2 * row.spacing)
                track: 3
                knob: 10
                tint: Theme.accent
                enabled: barModel.readyHere
                from: 0
                to: barModel.scrubberEnd
                value: barModel.readyHere ? barModel.position : 0
                onMoved: v => barModel.scrub(v)
                onEditingChanged: editing => {
                    if (editing)
                        return
                    barModel.endScrub()
                    // The drag wrote the value: follow the player again.
                    value = Qt.binding(() => barModel.readyHere ? barModel.position : 0)
                }
            }

            Text {
                textFormat: Text.PlainText
                id: lengthLabel
                objectName: "length"
                anchors.verticalCenter: parent.verticalCenter
                text: barModel.lengthText
                font.pixelSize: 12
                color: Theme.inkDim
            }

            AbstractButton {
                id: speedButton
                objectName: "speedButton"
                readonly property string tip: "Playback speed"
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: speedText.implicitWidth + 8
                implicitHeight: 20
                hoverEnabled: true
                contentItem: Text {
                    textFormat: Text.PlainText
                    id: speedText
                    text: barModel.speedLabel
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Theme.inkDim
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                ToolTipText { shown: speedButton.hovered && !speedMenu.visible; text: speedButton.tip; delay: 600 }
                onClicked: speedMenu.popup(speedButton, 0, speedButton.height)

                Menu {
                    id: speedMenu
                    objectName: "speedMenu"
                    MenuRows {
                        into: speedMenu
                        model: barModel.speedLabels
                        MenuItem {
                            required property int index
                            required property string modelData
                            text: modelData
                            icon.source: index === barModel.speedIndex ? SharedViews.symbol("checkmark", Theme.ink) : ""
                            onTriggered: barModel.chooseSpeed(index)
                        }
                    }
                }
            }
        }

        // Why a play did not start (the sound server refused the stream).
        Text {
            textFormat: Text.PlainText
            id: failure
            objectName: "playFailure"
            visible: text.length > 0
            width: parent.width
            text: barModel.failureText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Theme.record
        }
    }
}
