import QtQuick
import QtQuick.Controls
import Pelko

// A screenshot capture's image and the text recognised in it.
ScrollView {
    id: page
    ScrollBar.vertical: AppScrollBar {}
    ScrollBar.horizontal: AppScrollBar {}
    property CaptureDetailModel model
    clip: true
    contentWidth: availableWidth

    Column {
        width: page.availableWidth
        spacing: 18
        topPadding: 18
        bottomPadding: 18

        Image {
            id: image
            objectName: "screenImage"
            visible: page.model && page.model.screenImage !== ""
            source: visible ? page.model.screenImage : ""
            fillMode: Image.PreserveAspectFit
            cache: false
            asynchronous: true
            readonly property real scale: implicitWidth > 0
                ? Math.min(parent.width / implicitWidth, 360 / implicitHeight) : 0
            width: implicitWidth * scale
            height: visible ? implicitHeight * scale : 0
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(0, 0, 0, 0.1)
            }
            TapHandler {
                acceptedButtons: Qt.LeftButton
                onDoubleTapped: page.model.openImage()
            }
        }
        Text {
            text: "TEXT IN THIS SCREENSHOT"
            font.pixelSize: 12
            font.weight: Font.DemiBold
            font.letterSpacing: 0.5
            color: Theme.inkDim
        }
        TextEdit {
            objectName: "screenText"
            width: parent.width
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            text: page.model ? page.model.screenText : ""
            font.pixelSize: 14
            color: Theme.ink
        }
    }
}
