import QtQuick
import QtQuick.Layouts
import Pelko

// The day's content ideas, one row each, each with "Make it".
Column {
    id: page
    required property PillViewModel pill
    required property var band

    PillHeader {
        width: page.width
        symbol: "lightbulb"
        title: page.band.title
        PillMarkAndClose { pill: page.pill }
    }
    Item {
        width: page.width
        implicitHeight: rows.implicitHeight + 6
        height: implicitHeight
        Column {
            id: rows
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            Repeater {
                model: page.band.ideas
                Item {
                    id: idea
                    required property var modelData
                    required property int index
                    width: rows.width
                    implicitHeight: line.implicitHeight + 18
                    PillHairline { anchors.left: parent.left; anchors.right: parent.right; anchors.top: parent.top }
                    RowLayout {
                        id: line
                        anchors.fill: parent
                        anchors.topMargin: 9
                        anchors.bottomMargin: 9
                        spacing: 12
                        Column {
                            spacing: 2
                            Layout.fillWidth: true
                            Text {
                                width: parent.width
                                text: idea.modelData.hook
                                textFormat: Text.PlainText
                                font: PillFont.label
                                color: Theme.pillText
                                maximumLineCount: 1
                                elide: Text.ElideRight
                            }
                            Text {
                                width: parent.width
                                visible: idea.modelData.angle !== ""
                                text: idea.modelData.angle
                                textFormat: Text.PlainText
                                font.pixelSize: 12  // 11.5, rounded as the pill's fonts are
                                color: Theme.pillTextDim
                                maximumLineCount: 1
                                elide: Text.ElideRight
                            }
                        }
                        PillButton {
                            objectName: "makeIt-" + idea.index
                            text: "Make it"
                            kind: "quiet"
                            small: true
                            onClicked: page.pill.makeIdea(idea.index)
                        }
                    }
                }
            }
        }
    }
}
