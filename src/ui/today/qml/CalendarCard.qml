import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelko

// "Coming up": the next two days with meetings, paged with Earlier and Later,
// or a line naming the calendar folder when there are no calendars.
Item {
    id: card
    objectName: "calendarCard"
    CalendarCardModel { id: calendar }
    readonly property bool full: calendar.access === 3
    implicitHeight: content.implicitHeight

    // The dotted ground, 18 points wider on each side and 12 taller.
    CalendarDotBackdrop {
        objectName: "calendarBackdrop"
        x: -18
        y: -12
        width: card.width + 36
        height: content.height + 24
        Accessible.ignored: true
    }

    Column {
        id: content
        width: card.width

        HomeTitle {
            width: card.width
            text: "Coming up"
            Repeater {
                model: card.full ? [["chevron.left", "Earlier"], ["chevron.right", "Later"]] : []
                Item {
                    required property var modelData
                    required property int index
                    readonly property bool on: index === 0 ? calendar.canGoEarlier : calendar.canGoLater
                    objectName: modelData[1].toLowerCase() + "Arrow"
                    width: 24; height: 24
                    Symbol {
                        anchors.centerIn: parent
                        name: parent.modelData[0]
                        size: 12
                        color: parent.on ? Theme.inkDim : Theme.inkFaint
                        opacity: parent.on ? 1 : 0.5
                    }
                    // Off at the first or last page, but kept while it holds
                    // the keyboard: pressed onto that page, it would let go of it.
                    MouseArea {
                        id: arrowArea
                        activeFocusOnTab: true
                        anchors.fill: parent
                        hoverEnabled: true
                        enabled: parent.on || activeFocus
                        onClicked: if (parent.on) parent.index === 0 ? calendar.earlier() : calendar.later()
                    }
                    ToolTipText { shown: arrowArea.containsMouse; text: parent.modelData[1] }
                }
            }
        }

        Rectangle {
            width: card.width
            height: body.implicitHeight + 4
            radius: 9
            color: Theme.paper
            border.width: 1
            border.color: Theme.inkLine
            Column {
                id: body
                x: 18; y: 2
                width: parent.width - 36

                // Without calendars: what they give and where they are read from.
                RowLayout {
                    visible: !card.full
                    width: body.width
                    spacing: 14
                    Symbol { name: "calendar.badge.plus"; size: 18; color: Theme.inkDim }
                    Column {
                        Layout.fillWidth: true
                        Layout.topMargin: 14
                        Layout.bottomMargin: 14
                        spacing: 3
                        Text { text: "Get a brief before every meeting"; font.pixelSize: 14; font.weight: Font.Medium; color: Theme.ink }
                        Text {
                            width: parent.width
                            text: "Who they are, where you left off, and what you promised. Ready 5 minutes before."
                            font.pixelSize: 12
                            color: Theme.inkDim
                            wrapMode: Text.Wrap
                        }
                        Text {
                            objectName: "calendarFolder"
                            width: parent.width
                            text: calendar.hint
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: Theme.inkDim
                            wrapMode: Text.Wrap
                        }
                        Text {
                            objectName: "calendarError"
                            visible: calendar.error.length > 0
                            width: parent.width
                            text: calendar.error
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: Theme.homeWarn
                            wrapMode: Text.Wrap
                        }
                    }
                    HomeButton {
                        objectName: calendar.access === 0 ? "connectCalendar" : "openCalendarFolder"
                        text: calendar.access === 0 ? "Connect calendar" : "Open Folder"
                        kind: calendar.access === 0 ? 0 : 1
                        small: true
                        onClicked: calendar.access === 0 ? calendar.connectCalendar() : calendar.openFolder()
                    }
                }

                Text {
                    textFormat: Text.PlainText
                    objectName: "calendarEmpty"
                    visible: card.full && calendar.dayList.count === 0
                    width: body.width
                    topPadding: 18
                    bottomPadding: 18
                    text: calendar.emptyText
                    font.pixelSize: 14
                    color: Theme.inkDim
                }
                // An empty calendar: where events come from.
                Text {
                    objectName: "calendarEmptyHint"
                    visible: card.full && calendar.dayList.count === 0
                    width: body.width
                    bottomPadding: 14
                    text: calendar.hint
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.inkDim
                    wrapMode: Text.Wrap
                }

                // A day's row stays as it is while the card reloads or
                // pages, unless that day's meetings changed.
                Repeater {
                    model: card.full ? calendar.dayList : null
                    Column {
                        id: dayRow
                        required property string key
                        required property var row
                        required property int index
                        objectName: "day-" + key
                        width: body.width
                        Rectangle { visible: dayRow.index > 0; width: parent.width; height: 1; color: Theme.inkLine }
                        Row {
                            width: parent.width
                            topPadding: 12
                            bottomPadding: 12
                            // The day: its number, then the month and the day title beside
                            // it, within 92 points. A month name too long for the room left
                            // beside the number is given abbreviated; the day title wraps
                            // between words, in a smaller size when a word is too long.
                            Item {
                                objectName: "dayColumn"
                                width: 92
                                height: dayHead.height
                                Row {
                                    id: dayHead
                                    spacing: 10
                                    Text {
                                        textFormat: Text.PlainText
                                        id: dayNumber
                                        text: dayRow.row.number
                                        font.pixelSize: 28
                                        font.family: "serif"
                                        color: Theme.ink
                                        width: Math.max(18, implicitWidth)
                                    }
                                    Column {
                                        readonly property real room: 92 - dayNumber.width - dayHead.spacing
                                        width: room
                                        topPadding: 2
                                        spacing: 1
                                        Text {
                                            textFormat: Text.PlainText
                                            objectName: "dayMonth"
                                            width: parent.room
                                            text: HomeKit.fittingLabel([dayRow.row.month, dayRow.row.monthShort], parent.room, 12, true)
                                            elide: Text.ElideRight
                                            font.pixelSize: 12
                                            font.weight: Font.Medium
                                            color: Theme.ink
                                        }
                                        Text {
                                            textFormat: Text.PlainText
                                            objectName: "dayTitle"
                                            width: parent.room
                                            text: dayRow.row.title
                                            wrapMode: Text.WordWrap
                                            font.pixelSize: HomeKit.fittingPixelSize(text, parent.room, 12, false, 9)
                                            color: Theme.inkDim
                                        }
                                    }
                                }
                            }
                            Column {
                                objectName: "dayEvents"
                                width: parent.width - 92
                                spacing: 6
                                Repeater {
                                    model: dayRow.row.events
                                    // Rows are built a few per frame: a busy day (or a page
                                    // of them) never holds the window while it is made.
                                    AsyncLoader {
                                        id: eventLoader
                                        required property var modelData
                                        width: parent.width
                                        sourceComponent: RowLayout {
                                            id: eventRow
                                            readonly property var modelData: eventLoader.modelData
                                            objectName: "event-" + modelData.key
                                            width: eventLoader.width
                                            spacing: 12
                                            Column {
                                                id: eventText
                                                Layout.fillWidth: true
                                                Layout.topMargin: 5
                                                Layout.bottomMargin: 5
                                                spacing: 1
                                                Text {
                                                    width: parent.width
                                                    text: eventRow.modelData.title
                                                    textFormat: Text.PlainText
                                                    font.pixelSize: 14
                                                    font.weight: Font.Medium
                                                    color: Theme.ink
                                                    elide: Text.ElideRight
                                                }
                                                Row {
                                                    spacing: 6
                                                    Rectangle { width: 7; height: 7; radius: 3.5; color: eventRow.modelData.color; anchors.verticalCenter: parent.verticalCenter }
                                                    Text {
                                                        width: Math.min(implicitWidth, eventText.width - 13 - (callApp.visible ? callApp.width + 6 : 0))
                                                        text: eventRow.modelData.detail
                                                        textFormat: Text.PlainText
                                                        elide: Text.ElideRight
                                                        font.pixelSize: 12
                                                        color: Theme.inkDim
                                                    }
                                                    AppIcon {
                                                        id: callApp
                                                        objectName: "eventApp"
                                                        visible: eventRow.modelData.appIcon !== ""
                                                        anchors.verticalCenter: parent.verticalCenter
                                                        source: eventRow.modelData.appIcon
                                                        size: 13
                                                        HoverHandler { id: appHover }
                                                        ToolTipText { shown: appHover.hovered; text: eventRow.modelData.app }
                                                    }
                                                }
                                            }
                                            Row {
                                                spacing: 6
                                                Text {
                                                    textFormat: Text.PlainText
                                                    visible: eventRow.modelData.next
                                                    anchors.verticalCenter: parent.verticalCenter
                                                    text: eventRow.modelData.phrase
                                                    rightPadding: 4
                                                    font.pixelSize: 12
                                                    color: Theme.inkDim
                                                }
                                                HomeButton {
                                                    objectName: eventRow.modelData.next && eventRow.modelData.brief === "write" ? "writeBrief" : ""
                                                    visible: eventRow.modelData.next && (eventRow.modelData.brief === "write" || eventRow.modelData.brief === "open")
                                                    text: "Brief"
                                                    kind: 1
                                                    small: true
                                                    help: eventRow.modelData.brief === "open" ? "Open the brief" : "Write a brief: who they are, where you left off, what you promised"
                                                    onClicked: eventRow.modelData.brief === "open" ? calendar.openBrief(eventRow.modelData.key) : calendar.writeBrief(eventRow.modelData.key)
                                                }
                                                HomeTag {
                                                    objectName: "briefReady"
                                                    visible: !eventRow.modelData.next && eventRow.modelData.brief === "ready"
                                                    text: "Brief ready"
                                                    anchors.verticalCenter: parent.verticalCenter
                                                    MouseArea {
                                                        id: readyArea
                                                        activeFocusOnTab: true
                                                        anchors.fill: parent
                                                        hoverEnabled: true
                                                        cursorShape: Qt.PointingHandCursor
                                                        onClicked: calendar.openBrief(eventRow.modelData.key)
                                                    }
                                                    ToolTipText { objectName: "briefReadyHelp"; shown: readyArea.containsMouse; text: "Open the brief" }
                                                }
                                                // The next meeting's brief being written: a small spinner,
                                                // made only then.
                                                Loader {
                                                    active: eventRow.modelData.next && eventRow.modelData.brief === "writing"
                                                    visible: active
                                                    anchors.verticalCenter: parent.verticalCenter
                                                    sourceComponent: Spinner {
                                                        objectName: "briefSpinner"
                                                        running: true
                                                        width: 16
                                                        height: 16
                                                        HoverHandler { id: spinHover }
                                                        ToolTipText { shown: spinHover.hovered; text: "Writing the brief…" }
                                                    }
                                                }
                                                HomeTag {
                                                    visible: !eventRow.modelData.next && eventRow.modelData.brief === "writing"
                                                    text: "Writing brief…"
                                                    anchors.verticalCenter: parent.verticalCenter
                                                }
                                                HomeButton {
                                                    visible: eventRow.modelData.join
                                                    text: eventRow.modelData.joinText
                                                    help: eventRow.modelData.joinHelp
                                                    kind: 0
                                                    small: true
                                                    onClicked: calendar.join(eventRow.modelData.key)
                                                    Symbol {
                                                        objectName: "joinArrow"
                                                        anchors.verticalCenter: parent.verticalCenter
                                                        name: eventRow.modelData.joinArrow ? "arrow.up.right" : ""
                                                        size: 9.5
                                                        color: HomeKit.buttonInk(0)
                                                    }
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
