import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelko

// A day, hour and minute picker: the day opens a month grid in a popup, the
// hour and minute are spin boxes. Edits go straight to `model` (day, hour,
// minute, dayText).
Row {
    id: field
    property var model
    // The month grid is open: Escape and Return belong to it.
    readonly property bool picking: picker.visible
    spacing: 6

    Button {
        id: dayButton
        objectName: "dayButton"
        text: field.model.dayText
        onClicked: picker.open()

        Popup {
            id: picker
            objectName: "dayPicker"
            focus: true
            y: dayButton.height + 4
            padding: 10
            modal: true
            property int month: field.model.month
            property int year: field.model.year
            onAboutToShow: { month = field.model.month; year = field.model.year }

            ColumnLayout {
                spacing: 6
                RowLayout {
                    Layout.fillWidth: true
                    ToolButton {
                        text: "\u2039"
                        onClicked: { if (picker.month === 0) { picker.month = 11; picker.year -= 1 } else picker.month -= 1 }
                    }
                    Label {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: Qt.locale().standaloneMonthName(picker.month) + " " + picker.year
                    }
                    ToolButton {
                        text: "\u203a"
                        onClicked: { if (picker.month === 11) { picker.month = 0; picker.year += 1 } else picker.month += 1 }
                    }
                }
                DayOfWeekRow {
                    Layout.fillWidth: true
                    locale: grid.locale
                }
                MonthGrid {
                    id: grid
                    Layout.fillWidth: true
                    month: picker.month
                    year: picker.year
                    locale: Qt.locale()
                    delegate: Text {
                        textFormat: Text.PlainText
                        required property var model
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        opacity: model.month === grid.month ? 1 : 0.35
                        text: model.day
                        font.bold: model.year === field.model.year && model.month === field.model.month
                                   && model.day === field.model.dayOfMonth
                        color: Theme.ink
                    }
                    onClicked: (date) => {
                        field.model.chooseDay(date.getFullYear(), date.getMonth(), date.getDate())
                        picker.close()
                    }
                }
            }
        }
    }
    SpinBox {
        id: hourBox
        objectName: "hourBox"
        width: 96
        from: 0
        to: 23
        value: field.model.hour
        editable: true
        onValueModified: field.model.hour = value
        function keep(hour) { if (hour !== field.model.hour) field.model.hour = hour }
        CommitOnLeave { id: hourLeave; field: hourBox; onCommit: hourBox.keep(hourLeave.number()) }
        textFromValue: (v) => (v < 10 ? "0" : "") + v
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: ":"
        color: Theme.ink
        font.pixelSize: 14
    }
    SpinBox {
        id: minuteBox
        objectName: "minuteBox"
        width: 96
        from: 0
        to: 59
        value: field.model.minute
        editable: true
        onValueModified: field.model.minute = value
        function keep(minute) { if (minute !== field.model.minute) field.model.minute = minute }
        CommitOnLeave { id: minuteLeave; field: minuteBox; onCommit: minuteBox.keep(minuteLeave.number()) }
        textFromValue: (v) => (v < 10 ? "0" : "") + v
    }
}
