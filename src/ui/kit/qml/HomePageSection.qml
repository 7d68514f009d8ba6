import QtQuick
import Pelko

// A titled section of a page; with a link, "<link> ›" at the trailing edge.
Column {
    id: section
    property string title
    property string link
    signal linkClicked()
    default property alias content: body.data
    spacing: 0
    topPadding: 26

    Item {
        width: section.width
        height: header.implicitHeight + 6
        Text {
            id: header
            text: section.title
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Theme.inkFaint
        }
        Text {
            id: linkText
            objectName: "sectionLink"
            visible: section.link !== ""
            anchors.right: parent.right
            anchors.baseline: header.baseline
            text: section.link + " ›"
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Theme.inkDim
            MouseArea {
                activeFocusOnTab: true
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: section.linkClicked()
            }
        }
    }
    Column {
        id: body
        width: section.width
        spacing: 0
    }
}
