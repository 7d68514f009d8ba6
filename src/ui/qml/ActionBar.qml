import QtQuick

// The result actions under one section of an engine's output (reminders,
// calendar, mail, work apps). Placed by the hand-off page with the section on
// screen and the capture; its buttons and sheets are its own.
Item {
    id: bar
    property string sectionTitle
    property string sectionBody
    property string captureID
    implicitHeight: 26
    implicitWidth: 0
}
