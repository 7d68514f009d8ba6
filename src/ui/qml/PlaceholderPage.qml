import QtQuick
import Pelko

// A page that only says which place it is, for places whose page is not
// built yet.
Item {
    id: page
    property string title

    Text {
        textFormat: Text.PlainText
        objectName: "placeholderTitle"
        anchors.centerIn: parent
        text: page.title
        font.pixelSize: 20
        font.weight: Font.DemiBold
        color: Theme.inkDim
    }
}
