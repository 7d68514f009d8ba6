import QtQuick
import Pelko

// The Ideas page: every content idea, newest first; "Make content" runs the
// content engine on the idea's source capture, focused on the idea.
KitPage {
    id: page
    objectName: "ideasView"
    IdeasPageModel { id: ideas }
    readonly property alias model: ideas

    MemoryPageHeader {
        title: "Ideas"
        subtitle: "Content ideas Corvalint Bar found in your conversations."
        file: ideas.filePath
    }
    MemoryEmpty {
        visible: ideas.empty
        text: "Ideas appear here when a meeting or note holds a sharp opinion, a story, or a surprising number."
    }
    Column {
        width: parent.width
        topPadding: 14
        Repeater {
            model: ideas.rows
            Item {
                id: ideaRow
                objectName: "idea-" + modelData.id
                width: parent.width
                height: ideaContent.implicitHeight + 28
                HoverHandler { id: rowHover }
                Row {
                    id: ideaContent
                    y: 14
                    width: parent.width
                    spacing: 12
                    HomeRowIcon { symbol: "lightbulb" }
                    Column {
                        width: parent.width - 42 - make.width - 12
                        spacing: 4
                        Text { width: parent.width; text: modelData.hook; wrapMode: Text.Wrap; font.pixelSize: 14; font.weight: Font.DemiBold; color: Theme.ink; textFormat: Text.PlainText }
                        Text { visible: modelData.angle !== ""; width: parent.width; text: modelData.angle; wrapMode: Text.Wrap; font.pixelSize: 13; color: Theme.inkDim; textFormat: Text.PlainText }
                        Row {
                            spacing: 4
                            topPadding: 2
                            Text {
                                textFormat: Text.PlainText
                                activeFocusOnTab: true
                                visible: modelData.source !== ""
                                text: modelData.source
                                font.pixelSize: 12
                                color: Theme.inkFaint
                                opacity: modelData.captureID !== "" ? 1 : 0.6
                                TapHandler {
                                    enabled: modelData.captureID !== ""
                                    onTapped: PageActions.openCapture(modelData.captureID)
                                }
                            }
                            Text { visible: modelData.separator; text: "·"; font.pixelSize: 12; color: Theme.inkFaint }
                            Text { textFormat: Text.PlainText; visible: modelData.day !== ""; text: modelData.day; font.pixelSize: 12; color: Theme.inkFaint }
                        }
                    }
                    KitPillButton {
                        id: make
                        objectName: "makeContent"
                        text: modelData.label
                        enabled: modelData.enabled
                        opacity: rowHover.hovered || modelData.started ? 1 : 0
                        help: "Run the Content engine on the source note, focused on this idea"
                        onClicked: if (enabled) ideas.make(modelData.id)
                    }
                }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.inkLine }
            }
        }
    }
    AddVaultDialog {}
}
