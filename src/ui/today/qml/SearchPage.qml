import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelko

// The Library window's search page: a search 0.18 s after the last change of
// `query`, the matches by group, and a row that asks the question instead.
Rectangle {
    id: page
    objectName: "searchResults"
    property string query
    color: Theme.paper

    SearchPageModel { id: search; query: page.query }

    component Card: Rectangle {
        radius: 14
        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.035)
        border.width: 1
        border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.07)
    }

    readonly property real columnWidth: Math.min(820, page.width) - 64

    // Only the results on screen are made: a page more of every group (50
    // captures, people, promises …) adds rows to the list, not items to a
    // column that holds them all.
    RowList {
        id: list
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: AppScrollBar { objectName: "pageScrollBar" }
        rows: search.rows
        header: Item {
            width: list.width
            height: column.implicitHeight + 32
            Column {
                id: column
                x: 32; y: 32
                width: page.columnWidth
                spacing: 26

                Column {
                    spacing: 4
                    Text {
                        textFormat: Text.PlainText
                        objectName: "searchTitle"
                        text: search.title
                        font.pixelSize: 26
                        font.bold: true
                        color: Theme.ink
                    }
                    Text {
                        text: search.subtitle
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: Theme.inkDim
                    }
                }

                Card {
                    objectName: "askRow"
                    width: column.width
                    height: askLine.implicitHeight + 36
                    RowLayout {
                        id: askLine
                        x: 18; y: 18
                        width: parent.width - 36
                        spacing: 12
                        Symbol { name: "sparkle.magnifyingglass"; size: 16; color: Theme.accent }
                        Column {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                width: parent.width
                                text: search.askTitle
                                textFormat: Text.PlainText
                                font.pixelSize: 14
                                font.weight: Font.DemiBold
                                color: Theme.ink
                                elide: Text.ElideRight
                            }
                            Text {
                                text: "Get an answer instead of matches. Corvalint Bar reads the files for you."
                                font.pixelSize: 12
                                color: Theme.inkDim
                            }
                        }
                        Symbol { name: "arrow.right"; size: 14; color: Theme.inkDim }
                    }
                    MouseArea { activeFocusOnTab: true; anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: search.ask() }
                }
            }
        }
        footer: Item { width: list.width; height: 32 }
        // A group's heading, 26 below what comes before it, then its rows,
        // each 12 below the one before. Each group lists a page of its best
        // results; the rest come a page at a time, from the row after them.
        delegate: Item {
            id: entry
            required property string key
            required property var row
            width: ListView.view ? ListView.view.width : 0
            height: holder.y + holder.rowHeight
            Component.onCompleted: if (ListView.view) ListView.view.settle(this)
            // Made in a turn of the list's own: a capture's card with its
            // hits, a promise with its box and tags.
            MadeInTurn {
                id: holder
                key: entry.key
                kind: entry.row.kind
                standIn: 40
                x: 32
                y: entry.row.kind === "group" || entry.row.kind === "more" ? 26 : 12
                width: page.columnWidth
                sourceComponent: ({ group: group, capture: capture, entity: entity, promise: promise,
                                    idea: idea, ask: ask, more: more })[entry.row.kind] || null
            }
            Component {
                id: group
                Text {
                    text: entry.row.title.toUpperCase()
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.5
                    color: Theme.inkDim
                }
            }
            Component {
                id: capture
                Card {
                    id: card
                    readonly property var result: entry.row
                    readonly property int index: entry.row.index
                    objectName: "result-" + result.id
                    height: cardColumn.implicitHeight + 36
                    Column {
                        id: cardColumn
                        x: 18; y: 18
                        width: card.width - 36
                        spacing: 4
                        Item {
                            width: parent.width
                            height: header.implicitHeight
                            RowLayout {
                                id: header
                                width: parent.width
                                spacing: 8
                                CaptureIcon { source: card.result.appIcon; size: 16; symbol: card.result.symbol; symbolSize: 13 }
                                Text {
                                    Layout.fillWidth: true
                                    text: card.result.title
                                    textFormat: Text.RichText
                                    font.pixelSize: 15
                                    font.weight: Font.DemiBold
                                    color: Theme.ink
                                    elide: Text.ElideRight
                                }
                                Text {
                                    text: card.result.detail
                                    textFormat: Text.PlainText
                                    font.pixelSize: 12
                                    color: Theme.inkFaint
                                }
                            }
                            MouseArea { activeFocusOnTab: true; anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: search.openCapture(card.index) }
                        }
                        Repeater {
                            model: card.result.hits
                            HoverRow {
                                id: hitRow
                                required property var modelData
                                required property int index
                                objectName: "hit-" + card.index + "-" + index
                                width: cardColumn.width
                                help: modelData.tooltip
                                onClicked: search.openHit(card.index, hitRow.index)
                                RowLayout {
                                    width: parent.width
                                    spacing: 10
                                    Row {
                                        Layout.preferredWidth: 130
                                        Layout.alignment: Qt.AlignTop
                                        spacing: 4
                                        Symbol { visible: hitRow.modelData.timed; name: "play.fill"; size: 9; color: Theme.inkDim; anchors.verticalCenter: parent.verticalCenter }
                                        Text {
                                            text: hitRow.modelData.label
                                            textFormat: Text.PlainText
                                            font.pixelSize: 11
                                            font.weight: Font.Medium
                                            font.family: "monospace"
                                            color: Theme.inkDim
                                            elide: Text.ElideRight
                                            width: 130 - (hitRow.modelData.timed ? 13 : 0)
                                        }
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        text: hitRow.modelData.snippet
                                        textFormat: Text.RichText
                                        font.pixelSize: 13
                                        color: Theme.ink
                                        wrapMode: Text.Wrap
                                        maximumLineCount: 2
                                        elide: Text.ElideRight
                                    }
                                }
                            }
                        }
                    }
                }
            }
            Component {
                id: entity
                HoverRow {
                    id: entityRow
                    onClicked: search.openEntity(entry.row.index)
                    Row {
                        spacing: 10
                        Avatar { name: entry.row.name; size: 26; anchors.verticalCenter: parent.verticalCenter }
                        Column {
                            spacing: 1
                            anchors.verticalCenter: parent.verticalCenter
                            Text { text: entry.row.name; textFormat: Text.PlainText; font.pixelSize: 14; font.weight: Font.DemiBold; color: Theme.ink }
                            Text {
                                visible: entry.row.subtitle !== ""
                                text: entry.row.subtitle
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: Theme.inkDim
                            }
                        }
                    }
                }
            }
            Component {
                id: promise
                PromiseRow {
                    promiseID: entry.row.id
                    showSource: true
                }
            }
            Component {
                id: idea
                HoverRow {
                    id: ideaRow
                    onClicked: search.openIdeas()
                    Column {
                        width: parent.width
                        spacing: 3
                        Text { width: parent.width; text: entry.row.hook; textFormat: Text.RichText; font.pixelSize: 14; font.weight: Font.DemiBold; color: Theme.ink; wrapMode: Text.Wrap }
                        Text { width: parent.width; text: entry.row.angle; textFormat: Text.RichText; font.pixelSize: 13; color: Theme.inkDim; wrapMode: Text.Wrap }
                    }
                }
            }
            Component {
                id: ask
                HoverRow {
                    id: askRow
                    onClicked: search.openAsk(entry.row.index)
                    Column {
                        width: parent.width
                        spacing: 3
                        Row {
                            spacing: 6
                            Symbol { name: "bubble.left.and.text.bubble.right"; size: 13; color: Theme.ink; anchors.verticalCenter: parent.verticalCenter }
                            Text { text: entry.row.title; textFormat: Text.PlainText; font.pixelSize: 14; font.weight: Font.DemiBold; color: Theme.ink }
                        }
                        Text { width: parent.width; text: entry.row.snippet; textFormat: Text.RichText; font.pixelSize: 13; color: Theme.inkDim; wrapMode: Text.Wrap }
                    }
                }
            }
            Component {
                id: more
                HoverRow {
                    objectName: "showMore"
                    // The row goes with the page it closed, or moves a page
                    // down: the keyboard goes on to the first result it brings.
                    MoreRows { view: list; onMore: search.showMore() }
                    Text {
                        text: entry.row.hidden === 1 ? "Show 1 more match" : "Show " + entry.row.hidden + " more matches"
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: Theme.accent
                    }
                }
            }
        }
    }
}
