import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelko

// The rewrite panel: a header, the engine picker while nothing is chosen or
// the original beside the rewrite (word diff, notes, other engines), and a
// footer with the outcome and the buttons. All it shows and does goes
// through `action`, the text action's model.
Rectangle {
    id: panel
    required property QtObject action
    signal closeRequested()

    readonly property bool picking: action.phase === "picking"
    readonly property bool running: action.phase === "running"
    readonly property bool done: action.phase === "done"
    readonly property bool failed: action.phase === "failed"

    color: Theme.paper
    implicitWidth: 480
    implicitHeight: 460

    // The comparison's rows, changed row by row.
    TextActionRows {
        id: comparison
        action: panel.action
    }

    Keys.onEscapePressed: panel.closeRequested()
    Keys.onReturnPressed: panel.defaultAction()
    Keys.onEnterPressed: panel.defaultAction()
    focus: true

    // Typing goes to the instruction while picking; afterwards Return and
    // Escape reach the panel.
    function focusNow() {
        if (picking)
            pickerBox.field.forceActiveFocus()
        else
            panel.forceActiveFocus()
    }
    onPickingChanged: focusNow()

    // Return in the panel: Replace when the rewrite can go back, else Copy.
    function defaultAction() {
        if (!done)
            return
        if (action.canReplace)
            action.replace()
        else
            action.copy()
    }

    component Section: Column {
        property string title
        default property alias content: body.data
        spacing: 6
        width: parent ? parent.width : 0
        Text {
            textFormat: Text.PlainText
            text: parent.title
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Theme.inkFaint
        }
        Column {
            id: body
            width: parent.width
        }
    }

    component InstructionBox: Rectangle {
        property alias field: field
        objectName: "instructionBox"
        width: parent ? parent.width : 0
        height: 36
        radius: 10
        color: Qt.rgba(0, 0, 0, 0.035)
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 4
            anchors.topMargin: 4
            anchors.bottomMargin: 4
            spacing: 8
            Symbol {
                name: "text.cursor"
                color: Theme.inkFaint
                size: 13
            }
            TextField {
                id: field
                objectName: "instructionField"
                Layout.fillWidth: true
                background: null
                padding: 0
                font.pixelSize: 13
                color: Theme.ink
                placeholderText: "Tell Corvalint Bar what to do… (\"make it warmer\", \"translate to Spanish\")"
                placeholderTextColor: Theme.inkFaint
                text: panel.action.instruction
                onTextEdited: panel.action.instruction = text
                Keys.onReturnPressed: panel.action.runInstruction()
                Keys.onEnterPressed: panel.action.runInstruction()
            }
            EngineButton {
                objectName: "sendInstruction"
                kind: "black"
                small: true
                symbol: "arrow.up"
                enabled: panel.action.instruction.trim().length > 0
                onClicked: panel.action.runInstruction()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 8
                PelkoMark {
                    size: 12
                    color: Theme.ink
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "title"
                    Layout.fillWidth: true
                    text: panel.picking ? "Run an engine" : (panel.action.engineName || "Corvalint Bar")
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Theme.ink
                    elide: Text.ElideRight
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.inkLine
            }
        }

        // Picker
        ScrollView {
            objectName: "picker"
            ScrollBar.vertical: AppScrollBar {}
            ScrollBar.horizontal: AppScrollBar {}
            visible: panel.picking
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            Column {
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 6
                InstructionBox { id: pickerBox }
                Item { width: 1; height: 4 }
                Text {
                    visible: panel.action.engines.length === 0
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: "No text engines yet. Add one in Engines and set Runs on to Selected text."
                    font.pixelSize: 13
                    color: Theme.inkDim
                }
                Repeater {
                    model: panel.action.engines
                    Rectangle {
                        activeFocusOnTab: true
                        required property var modelData
                        objectName: "engine-" + modelData.id
                        width: parent.width
                        height: row.implicitHeight + 18
                        radius: 10
                        color: tap.pressed ? Qt.rgba(0, 0, 0, 0.07) : Qt.rgba(0, 0, 0, 0.035)
                        RowLayout {
                            id: row
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            spacing: 10
                            Item {
                                Layout.preferredWidth: 18
                                Layout.preferredHeight: 18
                                Symbol {
                                    anchors.centerIn: parent
                                    name: modelData.icon
                                    color: Theme.inkDim
                                }
                            }
                            Column {
                                Layout.fillWidth: true
                                spacing: 2
                                Text {
                                    textFormat: Text.PlainText
                                    text: modelData.name
                                    font.pixelSize: 13
                                    font.weight: Font.Medium
                                    color: Theme.ink
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    visible: modelData.description !== ""
                                    width: parent.width
                                    text: modelData.description
                                    font.pixelSize: 12
                                    color: Theme.inkDim
                                    wrapMode: Text.WordWrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                }
                            }
                        }
                        TapHandler {
                            id: tap
                            onTapped: panel.action.runEngine(modelData.id)
                        }
                    }
                }
                Item { width: 1; height: 10 }
                Section {
                    title: "Selected text"
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: panel.action.original
                        font.pixelSize: 13
                        color: Theme.inkDim
                        wrapMode: Text.Wrap
                        maximumLineCount: 6
                        elide: Text.ElideRight
                    }
                }
            }
        }

        // Comparison: one list of the section titles and the pieces of both
        // texts, so a long text is laid out only where it is on screen; the
        // notes and the other engines follow as its footer.
        RowList {
            id: compare
            objectName: "compare"
            visible: !panel.picking
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: AppScrollBar { policy: ScrollBar.AsNeeded }
            readonly property real inner: width - 32

            rows: comparison.rows

            header: Item { width: 1; height: 16 }
            // A piece of a long text is many lines: what a row shows is made
            // in a turn of the list's own, so a far move does not make a
            // screenful of pieces in one frame.
            delegate: Item {
                Component.onCompleted: ListView.view.settle(this)
                id: entry
                required property string key
                required property var row
                width: compare.width
                height: holder.rowHeight
                MadeInTurn {
                    id: holder
                    // What the row's parts read as their parent's row.
                    readonly property var row: entry.row
                    rowList: compare
                    key: entry.key
                    kind: row.kind
                    standIn: row.kind === "gap" ? 18 : 24
                    x: 16
                    width: compare.inner
                    sourceComponent: row.kind === "title" ? titleRow
                                   : row.kind === "original" || row.kind === "rewrite" ? pieceRow
                                   : row.kind === "gap" ? gapRow
                                   : row.kind === "running" ? runningRow
                                   : row.kind === "cut" ? cutRow
                                   : failureRow
                }
            }

            Component {
                id: titleRow
                Text {
                    textFormat: Text.PlainText
                    bottomPadding: 6
                    text: parent.row.text
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: Theme.inkFaint
                }
            }
            Component { id: gapRow; Item { height: 18 } }
            Component {
                id: pieceRow
                StruckText {
                    readonly property bool rewrite: parent.row.kind === "rewrite"
                    // The first piece carries the name the tests and the
                    // desktop look for.
                    objectName: parent.row.first ? parent.row.kind : ""
                    selectByMouse: true
                    textFormat: TextEdit.RichText
                    wrapMode: TextEdit.Wrap
                    text: parent.row.text
                    // Removed words: red, struck through.
                    struck: parent.row.struck
                    strikeColor: "#bf382b"
                    font.pixelSize: rewrite ? 14 : 13
                    color: rewrite ? Theme.ink : Theme.inkDim
                }
            }
            Component {
                id: runningRow
                Row {
                    spacing: 8
                    PelkoMark {
                        anchors.verticalCenter: parent.verticalCenter
                        size: 12
                        spinning: panel.running
                    }
                    Text {
                        text: "Working…"
                        font.pixelSize: 13
                        color: Theme.inkDim
                    }
                }
            }
            Component {
                id: cutRow
                Column {
                    objectName: "cut"
                    bottomPadding: 10
                    spacing: 6
                    Text {
                        textFormat: Text.PlainText
                        objectName: "cutNote"
                        width: parent.width
                        text: panel.action.cutNote
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: Theme.inkDim
                    }
                    EngineButton {
                        objectName: "openWholeButton"
                        visible: panel.action.canOpenWhole
                        kind: "outline"
                        small: true
                        text: "Open whole"
                        symbol: "arrow.up.right"
                        onClicked: panel.action.openWhole()
                    }
                }
            }
            Component {
                id: failureRow
                Row {
                    spacing: 6
                    Symbol {
                        name: "exclamationmark.triangle"
                        color: "#e07b00"
                        size: 12.5
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "failure"
                        width: parent.width - 20
                        wrapMode: Text.Wrap
                        text: panel.action.failure
                        font.pixelSize: 13
                        color: "#e07b00"
                    }
                }
            }

            footer: Column {
                x: 16
                width: compare.inner
                topPadding: 18
                bottomPadding: 16
                spacing: 18
                Section {
                    objectName: "notes"
                    visible: panel.done && panel.action.notes.length > 0
                    title: panel.action.engineID === "tone" ? "How it sounds" : "What changed"
                    Column {
                        width: parent.width
                        spacing: 5
                        Repeater {
                            model: panel.action.notes
                            Row {
                                required property string modelData
                                width: parent.width
                                spacing: 6
                                Text {
                                    text: "•"
                                    font.pixelSize: 12
                                    color: Theme.inkDim
                                }
                                Text {
                                    width: parent.width - 14
                                    text: modelData
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: 12
                                    color: Theme.inkDim
                                }
                            }
                        }
                    }
                }
                Section {
                    objectName: "tryAnother"
                    visible: !panel.running
                    title: "Try another"
                    Flow {
                        width: parent.width
                        spacing: 6
                        Repeater {
                            model: panel.action.otherEngines
                            EngineButton {
                                required property var modelData
                                objectName: "other-" + modelData.id
                                kind: "outline"
                                small: true
                                text: modelData.name
                                symbol: modelData.icon
                                ToolTipText { shown: hover.hovered && modelData.description !== ""; text: modelData.description }
                                HoverHandler { id: hover }
                                onClicked: panel.action.runEngine(modelData.id)
                            }
                        }
                    }
                    Item { width: 1; height: 10 }
                    InstructionBox {}
                }
            }
        }

        // Footer
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(54, status.implicitHeight + 24)
            Rectangle {
                width: parent.width
                height: 1
                color: Theme.inkLine
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 12
                anchors.bottomMargin: 12
                spacing: 8
                Item {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 8
                    Layout.preferredHeight: status.implicitHeight
                    implicitWidth: 8
                    Symbol {
                        id: check
                        visible: panel.action.message === "" && panel.action.copied
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        name: "checkmark"
                        color: Theme.inkDim
                        size: 11
                    }
                    Text {
                        textFormat: Text.PlainText
                        id: status
                        objectName: "status"
                        anchors.left: check.visible ? check.right : parent.left
                        anchors.leftMargin: check.visible ? 5 : 0
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: panel.action.message !== "" ? panel.action.message
                            : panel.action.copied ? "Copied. Paste it back with Ctrl+V." : ""
                        font.pixelSize: 12
                        color: Theme.inkDim
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                    }
                }
                EngineButton {
                    objectName: "closeButton"
                    kind: "quiet"
                    text: "Close"
                    onClicked: panel.closeRequested()
                }
                EngineButton {
                    objectName: "tryAgainButton"
                    visible: !panel.picking
                    kind: "quiet"
                    text: "Try again"
                    enabled: !panel.running
                    onClicked: panel.action.tryAgain()
                }
                EngineButton {
                    objectName: "copyButton"
                    visible: !panel.picking
                    kind: panel.action.canReplace ? "quiet" : "black"
                    text: panel.action.copied ? "Copied" : "Copy"
                    enabled: panel.done
                    onClicked: panel.action.copy()
                }
                EngineButton {
                    objectName: "replaceButton"
                    visible: !panel.picking && panel.action.canReplace
                    kind: "black"
                    text: "Replace"
                    enabled: panel.done
                    ToolTipText { shown: replaceHover.hovered; text: "Put the new text in place of the text you highlighted" }
                    HoverHandler { id: replaceHover }
                    onClicked: panel.action.replace()
                }
            }
        }
    }
}
