import QtQuick
import Pelko

// The one-paragraph note a memory page shows when it has nothing to list.
Text {
    textFormat: Text.PlainText  // a page's own words, names among them
    width: parent ? parent.width : implicitWidth
    topPadding: 22
    font.pixelSize: 13
    color: Theme.inkFaint
    wrapMode: Text.Wrap
}
