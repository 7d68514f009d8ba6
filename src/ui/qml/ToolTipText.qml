import QtQuick
import QtQuick.Controls

// The help text of a control, shown after a short rest of the pointer.
ToolTip {
    property bool shown: false
    visible: shown && text !== ""
    delay: 700
}
