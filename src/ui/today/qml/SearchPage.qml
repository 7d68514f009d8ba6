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

    component Group: Column {
        property string title
        spacing: 12
        Text {
            text: parent.title.toUpperCase()
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            font.letterSpacing: 0.5
            color: Theme.inkDim
        }
    }
    component Card: Rectangle {
        radius: 14
        color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.035)
        border.width: 1
        border.color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.07)
    }

    Flickable {
        ScrollBar.vertical: AppScrollBar { objectName: "pageScrollBar" }
        anchors.fill: parent
        contentHeight: column.implicitHeight + 64
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            x: 32; y: 32
            width: Math.min(820, page.width) - 64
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

            Group {
                width: column.width
                title: "Notes"
                visible: search.captures.count > 0
                Repeater {
                    model: search.captures
                    // Cards are built a few per frame, so a page of results
                    // (and each page more) never holds the window.
                    Loader {
                        id: cardLoader
                        required property var row
                        required property int index
                        width: column.width
                        asynchronous: true
                        // What is still being made goes with this: its context goes first.
                        Component.onDestruction: if (status === Loader.Loading) active = false
                        sourceComponent: Card {
                            id: card
                            readonly property var result: cardLoader.row
                            readonly property int index: cardLoader.index
                            objectName: "result-" + result.id
                            width: column.width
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
                }
            }

            Group {
                width: column.width
                title: "People and projects"
                visible: search.entities.count > 0
                Repeater {
                    model: search.entities
                    HoverRow {
                        id: entityRow
                        required property var row
                        required property int index
                        width: column.width
                        onClicked: search.openEntity(index)
                        Row {
                            spacing: 10
                            Avatar { name: entityRow.row.name; size: 26; anchors.verticalCenter: parent.verticalCenter }
                            Column {
                                spacing: 1
                                anchors.verticalCenter: parent.verticalCenter
                                Text { text: entityRow.row.name; textFormat: Text.PlainText; font.pixelSize: 14; font.weight: Font.DemiBold; color: Theme.ink }
                                Text {
                                    visible: entityRow.row.subtitle !== ""
                                    text: entityRow.row.subtitle
                                    textFormat: Text.PlainText
                                    font.pixelSize: 12
                                    color: Theme.inkDim
                                }
                            }
                        }
                    }
                }
            }

            Group {
                width: column.width
                title: "Promises"
                visible: search.promises.count > 0
                Repeater {
                    model: search.promises
                    PromiseRow {
                        required property var row
                        width: column.width
                        promiseID: row.id
                        showSource: true
                    }
                }
            }

            Group {
                width: column.width
                title: "Ideas"
                visible: search.ideas.count > 0
                Repeater {
                    model: search.ideas
                    HoverRow {
                        id: ideaRow
                        required property var row
                        width: column.width
                        onClicked: search.openIdeas()
                        Column {
                            width: parent.width
                            spacing: 3
                            Text { width: parent.width; text: ideaRow.row.hook; textFormat: Text.RichText; font.pixelSize: 14; font.weight: Font.DemiBold; color: Theme.ink; wrapMode: Text.Wrap }
                            Text { width: parent.width; text: ideaRow.row.angle; textFormat: Text.RichText; font.pixelSize: 13; color: Theme.inkDim; wrapMode: Text.Wrap }
                        }
                    }
                }
            }

            Group {
                width: column.width
                title: "Ask Corvalint Bar chats"
                visible: search.asks.count > 0
                Repeater {
                    model: search.asks
                    HoverRow {
                        id: askRow
                        required property var row
                        required property int index
                        width: column.width
                        onClicked: search.openAsk(index)
                        Column {
                            width: parent.width
                            spacing: 3
                            Row {
                                spacing: 6
                                Symbol { name: "bubble.left.and.text.bubble.right"; size: 13; color: Theme.ink; anchors.verticalCenter: parent.verticalCenter }
                                Text { text: askRow.row.title; textFormat: Text.PlainText; font.pixelSize: 14; font.weight: Font.DemiBold; color: Theme.ink }
                            }
                            Text { width: parent.width; text: askRow.row.snippet; textFormat: Text.RichText; font.pixelSize: 13; color: Theme.inkDim; wrapMode: Text.Wrap }
                        }
                    }
                }
            }

            // Each group lists a page of its best results; the rest come a
            // page at a time.
            HoverRow {
                objectName: "showMore"
                visible: search.hiddenCount > 0
                width: column.width
                onClicked: search.showMore()
                Text {
                    text: search.hiddenCount === 1 ? "Show 1 more match" : "Show " + search.hiddenCount + " more matches"
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Theme.accent
                }
            }
        }
    }
}
