import QtQuick
import QtQuick.Controls
import Pelko

// The Engines page: header with "New engine", the explainer, the filters and
// the search field, the engines grouped by scope as cards, and the files that
// failed to load. While an engine is open its editor lies over the page.
// Leaving the screen closes the editor without asking (the page's model goes
// with it); edits not saved come back with the editor at the next showing.
Rectangle {
    id: page
    objectName: "enginesPage"
    color: Theme.paper
    readonly property alias model: engines

    EnginesPage { id: engines }
    Component.onCompleted: engines.appeared()

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + 78
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: AppScrollBar { objectName: "pageScrollBar" }

        Column {
            id: column
            width: Math.min(860, scroller.width - 48)
            x: Math.round((scroller.width - width) / 2)
            y: 18

            // Header
            Item {
                width: parent.width
                height: Math.max(titles.height, newButton.height)
                Column {
                    id: titles
                    anchors.bottom: parent.bottom
                    spacing: 4
                    Text {
                        text: "Engines"
                        color: Theme.ink
                        font.pixelSize: 30
                        font.weight: Font.Medium
                        font.family: "serif"
                    }
                    Text {
                        textFormat: Text.StyledText
                        text: "Shortcuts for the prompts you run most. Type <b><font color=\"" + Theme.ink + "\">/</font></b> anywhere you can ask."
                        color: Theme.inkDim
                        font.pixelSize: 13
                    }
                }
                EngineButton {
                    id: newButton
                    objectName: "newEngineButton"
                    anchors { right: parent.right; bottom: parent.bottom }
                    kind: "black"
                    symbol: "plus"
                    text: "New engine"
                    onClicked: engines.newEngine()
                }
            }
            Item { width: 1; height: 18 }
            EngineExplainer {
                width: parent.width
                names: engines.explainerNames
                folder: engines.enginesFolder
            }
            Item { width: 1; height: 22 }

            // Filters and search
            Item {
                width: parent.width
                height: 28
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    Repeater {
                        model: engines.filters
                        delegate: EngineButton {
                            required property string modelData
                            objectName: "filter-" + modelData
                            small: true
                            kind: engines.filter === modelData ? "black" : "quiet"
                            text: modelData
                            onClicked: engines.filter = modelData
                        }
                    }
                }
                EngineSearchField {
                    objectName: "engineSearch"
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    width: 200
                    text: engines.query
                    field.onTextEdited: engines.query = field.text
                }
            }
            Item { width: 1; height: 4 }

            // Sections
            Text {
                textFormat: Text.PlainText
                objectName: "emptyText"
                visible: engines.emptyText.length > 0
                topPadding: 28
                text: engines.emptyText
                color: Theme.inkFaint
                font.pixelSize: 13
            }
            Repeater {
                model: engines.sections
                delegate: Column {
                    id: section
                    required property var modelData
                    objectName: "section-" + modelData.title
                    width: column.width
                    Item { width: 1; height: 26 }
                    Item {
                        width: parent.width
                        height: groupTitle.implicitHeight
                        Text {
                            textFormat: Text.PlainText
                            id: groupTitle
                            text: section.modelData.title
                            color: Theme.inkFaint
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.right: parent.right
                            text: section.modelData.note
                            color: Theme.inkDim
                            font.pixelSize: 12
                            font.weight: Font.Medium
                        }
                    }
                    Item { width: 1; height: 8 }
                    EngineGrid {
                        width: parent.width
                        engines: section.modelData.engines
                        // Inside the grid `engines` is its own list: name the page's model.
                        onOpen: (id) => page.model.open(id)
                    }
                }
            }

            // Files that failed to load
            Column {
                visible: engines.warnings.length > 0
                width: parent.width
                spacing: 4
                topPadding: 26
                Text {
                    text: "Couldn't read"
                    color: Theme.inkFaint
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
                Repeater {
                    model: engines.warnings
                    delegate: Row {
                        required property string modelData
                        spacing: 6
                        Symbol { name: "exclamationmark.triangle"; color: "#ff9500"; size: 12 }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "engineWarning"
                            text: modelData
                            color: "#ff9500"
                            font.pixelSize: 12
                        }
                    }
                }
            }
        }
    }

    // The editor, over the whole page, while an engine is open: a fresh view
    // for every editor the model makes, made a piece per frame. What is typed
    // from the opening on waits for its name field (handed it as it is made).
    // Until it is made, the shade and the empty panel stand where it comes:
    // the page never shows through between one editor and the next (a new
    // engine saved under its own name), and no press reaches a card beneath.
    Item {
        objectName: "engineEditorComing"
        anchors.fill: parent
        visible: editorLoader.status === Loader.Loading
        EngineShade {
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom; right: comingPanel.left }
        }
        EnginePanel { id: comingPanel }
    }
    AsyncLoader {
        id: editorLoader
        anchors.fill: parent
        property bool keysWait: false
        function follow() {
            if (engines.editor === null) {
                if (keysWait)
                    TypeAhead.letGo(editorLoader)
                keysWait = false
                source = ""
            } else if (!item || item.editor !== engines.editor) {
                keysWait = true
                TypeAhead.hold(editorLoader)
                setSource("qrc:/qml/EngineEditorView.qml", { editor: engines.editor })
            }
        }
        onLoaded: keysWait = false
        Component.onCompleted: follow()
    }
    Connections {
        target: engines
        function onEditorChanged() { editorLoader.follow() }
    }
}
