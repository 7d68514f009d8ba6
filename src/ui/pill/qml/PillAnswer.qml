import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelko

// The pill's answer page: a header naming what the answer proposes, the
// question, then the answer with its sources and buttons, or the review of
// the action it proposes.
Item {
    id: form
    required property PillViewModel pill
    required property var band
    readonly property alias model: answer

    objectName: "answerForm"
    implicitHeight: column.implicitHeight
    implicitWidth: 480

    PillAnswerModel {
        id: answer
        pill: form.pill
    }

    Column {
        id: column
        width: parent.width

        PillHeader {
            width: parent.width
            symbol: answer.symbol
            symbolTint: Theme.pillText
            title: answer.title
            icon: answer.icon
            PillChrome { pill: form.pill; home: true }
        }

        Column {
            x: 16
            width: parent.width - 32
            bottomPadding: 14

            Text {
                objectName: "answerQuestion"
                width: parent.width
                bottomPadding: 12
                text: answer.question
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.Medium
                color: Theme.pillText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            PillHairline { width: parent.width }

            Loader {
                width: parent.width
                sourceComponent: answer.hasAction ? reviewComponent : bodyComponent
            }
        }
    }

    Component {
        id: reviewComponent
        PillReview { pill: form.pill }
    }

    Component {
        id: bodyComponent
        Column {
            objectName: "answerBody"
            width: parent ? parent.width : 0

            StruckText {
                objectName: "answerText"
                visible: answer.text !== ""
                width: parent.width
                topPadding: 12
                bottomPadding: 12
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.RichText
                text: answer.text
                wrapMode: TextEdit.Wrap
                font.pixelSize: 14
                color: Theme.pillText
                selectionColor: Theme.pillCardHover
                onLinkActivated: (link) => Qt.openUrlExternally(link)
                HoverHandler {
                    cursorShape: parent.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
                }
            }

            Repeater {
                model: answer.sources
                delegate: Item {
                    id: sourceRow
                    required property var modelData
                    required property int index
                    objectName: "source-" + index
                    width: parent.width
                    height: 32
                    PillHairline { anchors.top: parent.top; width: parent.width }
                    RowLayout {
                        anchors.fill: parent
                        spacing: 8
                        Item {
                            implicitWidth: 14
                            implicitHeight: 14
                            Symbol {
                                anchors.centerIn: parent
                                name: sourceRow.modelData.symbol
                                size: 11.5
                                color: Theme.pillTextDim
                            }
                        }
                        Text {
                            text: sourceRow.modelData.title
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: Theme.pillTextDim
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Text {
                            text: "Open source"
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            color: sourceArea.containsMouse ? Theme.pillText : Theme.pillTextDim
                            Layout.leftMargin: 6
                        }
                        Symbol {
                            name: "arrow.up.right"
                            size: 8.5
                            color: sourceArea.containsMouse ? Theme.pillText : Theme.pillTextDim
                        }
                    }
                    MouseArea {
                        id: sourceArea
                        activeFocusOnTab: true
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: answer.openSource(sourceRow.index)
                    }
                }
            }

            Item {
                width: parent.width
                implicitHeight: buttons.implicitHeight + 8
                height: implicitHeight
            RowLayout {
                id: buttons
                y: 8
                width: parent.width
                spacing: 4
                PillButton {
                    objectName: "copyButton"
                    kind: "ghost"
                    small: true
                    text: answer.copied ? "Copied" : "Copy"
                    onClicked: answer.copy()
                }
                PillButton {
                    objectName: "makeContentButton"
                    visible: answer.showsMakeContent
                    kind: "ghost"
                    small: true
                    text: "Make content"
                    onClicked: answer.makeContent()
                }
                Item { Layout.fillWidth: true }
                PillButton {
                    objectName: "followUpButton"
                    kind: "quiet"
                    small: true
                    text: "Follow up"
                    help: "Keep asking in the Library. Corvalint Bar remembers this answer."
                    onClicked: answer.followUp()
                }
            }
            }
        }
    }
}
