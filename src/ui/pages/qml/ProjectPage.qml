import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelko

// A project's page: dot and name (a name field while the project is being
// named), the file buttons, meta lines, people, About, open loops, captures
// by day and notes, with the project's ask dock along the bottom. A slug the
// memory does not hold shows an empty page.
Rectangle {
    id: page
    objectName: "projectPage"
    property string slug
    property bool scrolls: true
    readonly property alias model: project
    color: Theme.paper
    implicitWidth: 720
    implicitHeight: 600
    ProjectPageModel { id: project; slug: page.slug }
    // The capture rows' hand-off, folder and trash actions.
    CaptureRowActions { id: rows }

    readonly property real columnWidth: Math.min(708, page.width - 48)
    readonly property real columnX: (page.width - columnWidth) / 2

    // What comes below the people is the list's rows (About, the open loops,
    // the captures by day and the notes, with their headings), each kept by
    // its key: only the rows on screen are built, and a change redraws its
    // row alone. The header, facts and people are the list's header.
    RowList {
        id: list
        objectName: "projectList"
        visible: project.found
        anchors.fill: parent
        anchors.bottomMargin: dock.height
        interactive: page.scrolls
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: AppScrollBar { objectName: "pageScrollBar"; policy: page.scrolls ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
        // While the page is at its top it stays there as the facts and people
        // above the rows fill in.
        keepsTop: true
        rows: project.rows
        delegate: Item {
            id: rowLoader
            required property string key
            required property var row
            width: list.width
            height: holder.rowHeight
            Component.onCompleted: ListView.view.settle(this)
            // Made in a turn of the list's own: a page moved far makes a screenful.
            MadeInTurn {
                id: holder
                key: rowLoader.key
                kind: rowLoader.row.kind
                standIn: 48
                x: page.columnX
                width: page.columnWidth
                sourceComponent: ({ section: section, about: about, loop: loop, empty: empty, capture: capture,
                                    note: note })[rowLoader.row.kind]
            }
            Component {
                id: section
                HomePageSection { title: rowLoader.row.title }
            }
            Component {
                id: about
                Item {
                    implicitHeight: aboutLine.implicitHeight + 6
                    Row {
                        id: aboutLine
                        width: parent.width
                        spacing: 8
                        Text { id: bullet; text: "•"; color: Theme.inkFaint; font.pixelSize: 14 }
                        Text {
                            width: parent.width - bullet.width - 8
                            text: rowLoader.row.text
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 14
                            color: Theme.ink
                        }
                    }
                }
            }
            Component {
                id: loop
                HomeRowFrame {
                    id: loopFrame
                    width: page.columnWidth
                    RowLayout {
                        width: loopFrame.width
                        spacing: 12
                        Item {
                            objectName: "loopTick"
                            implicitWidth: 16
                            implicitHeight: 16
                            Rectangle {
                                anchors.fill: parent
                                radius: 8
                                color: "transparent"
                                border.width: 1.5
                                border.color: PageKit.ink4
                            }
                            MouseArea {
                                id: tickArea
                                activeFocusOnTab: true
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: project.tick(rowLoader.row.loop.id)
                            }
                            ToolTipText { shown: tickArea.containsMouse; text: "Mark as done" }
                        }
                        Column {
                            Layout.fillWidth: true
                            spacing: 1
                            Text { width: parent.width; text: rowLoader.row.loop.title; textFormat: Text.PlainText; font.pixelSize: 14; font.weight: Font.Medium; color: Theme.ink; elide: Text.ElideRight }
                            Text { visible: rowLoader.row.loop.source !== ""; width: parent.width; text: rowLoader.row.loop.source; textFormat: Text.PlainText; font.pixelSize: 12; color: Theme.inkDim; elide: Text.ElideRight }
                        }
                        HomeTag { visible: rowLoader.row.loop.tag !== ""; text: rowLoader.row.loop.tag; tone: rowLoader.row.loop.tone }
                    }
                }
            }
            Component {
                id: empty
                Text {
                    wrapMode: Text.Wrap
                    text: rowLoader.row.text
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: Theme.inkDim
                }
            }
            Component {
                id: capture
                HomeCaptureRow {
                    capture: rowLoader.row.capture
                    engines: rows.handoffEngines
                    onOpen: PageActions.openCapture(rowLoader.row.capture.id)
                    onHandOff: (engineID) => rows.handOff(engineID, rowLoader.row.capture.id)
                    onShowInFolder: rows.showInFolder(rowLoader.row.capture.id)
                    onTrash: rows.trash(rowLoader.row.capture.id)
                }
            }
            Component {
                id: note
                Item {
                    implicitHeight: noteLine.implicitHeight + 10
                    Row {
                        id: noteLine
                        spacing: 12
                        Text { textFormat: Text.PlainText; width: 48; text: rowLoader.row.note.date; font.pixelSize: 12; font.family: "monospace"; color: Theme.inkFaint }
                        Text { width: page.columnWidth - 60; text: rowLoader.row.note.text; textFormat: Text.PlainText; wrapMode: Text.Wrap; font.pixelSize: 14; color: Theme.ink }
                    }
                }
            }
        }
        header: Item {
            width: list.width
            height: column.implicitHeight + 8
            Column {
                id: column
                y: 8
                width: page.columnWidth
                x: page.columnX
                spacing: 0

                // Header.
                Item {
                    width: page.columnWidth
                    height: 46 + 14
                    ProjectDot {
                        id: dot
                        y: 14
                        size: 46
                        initial: project.dotInitial
                        dotColor: project.dotColor
                    }
                    Text {
                        objectName: "projectName"
                        visible: !project.naming
                        anchors.left: dot.right
                        anchors.leftMargin: 14
                        anchors.right: buttons.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: dot.verticalCenter
                        text: project.name
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        font.pixelSize: 30
                        font.weight: Font.Medium
                        font.family: "serif"
                        color: Theme.ink
                        textFormat: Text.PlainText
                    }
                    Loader {
                        active: project.naming
                        anchors.left: dot.right
                        anchors.leftMargin: 14
                        anchors.right: buttons.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: dot.verticalCenter
                        sourceComponent: TextField {
                            id: nameField
                            objectName: "projectNameField"
                            placeholderText: "Project name"
                            background: null
                            font.pixelSize: 30
                            font.weight: Font.Medium
                            font.family: "serif"
                            color: Theme.ink
                            // What was typed since "New project" was pressed goes in.
                            Component.onCompleted: TypeAhead.handTo(nameField)
                            Keys.onEscapePressed: nameLeave.handOn()
                            // The name shows selected, for typing over.
                            CommitOnLeave {
                                id: nameLeave
                                field: nameField
                                value: project.name
                                onCommit: project.saveName(nameField.text)
                                onTook: nameField.selectAll()
                            }
                        }
                    }
                    Row {
                        id: buttons
                        anchors.right: parent.right
                        anchors.verticalCenter: dot.verticalCenter
                        spacing: 6
                        HomeButton {
                            objectName: "editButton"
                            text: "Edit"
                            kind: 1
                            small: true
                            onClicked: MemoryPages.editFile(project.filePath)
                        }
                        HomeButton {
                            visible: MemoryPages.obsidianInstalled()
                            text: "Open in Obsidian"
                            kind: 1
                            small: true
                            onClicked: MemoryPages.openInObsidian(project.filePath)
                        }
                    }
                }
                Column {
                    visible: project.metaLines.length > 0
                    spacing: 6
                    topPadding: 12
                    bottomPadding: 14
                    Repeater {
                        model: project.metaLines
                        MemoryMetaLine { objectName: "metaLine"; symbol: modelData.symbol; text: modelData.text }
                    }
                }

                // People.
                Row {
                    visible: project.people.length > 0
                    spacing: 8
                    bottomPadding: 4
                    Repeater {
                        model: project.people
                        Rectangle {
                            objectName: "person-" + modelData.slug
                            width: personRow.implicitWidth + 15
                            height: 30
                            radius: 15
                            color: "transparent"
                            border.width: 1
                            border.color: Theme.inkLine
                            Row {
                                id: personRow
                                x: 4
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 7
                                Rectangle {
                                    width: 22
                                    height: 22
                                    radius: 11
                                    color: HomeKit.avatarBackground(modelData.name)
                                    Text {
                                        anchors.centerIn: parent
                                        text: HomeKit.letter(modelData.name)
                                        textFormat: Text.PlainText
                                        font.pixelSize: 10
                                        font.weight: Font.DemiBold
                                        color: HomeKit.avatarInk(modelData.name)
                                    }
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: modelData.name
                                    textFormat: Text.PlainText
                                    font.pixelSize: 13
                                    color: Theme.ink
                                }
                            }
                            MouseArea {
                                activeFocusOnTab: true
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: PageActions.openPerson(modelData.slug)
                            }
                        }
                    }
                }
            }
        }
        footer: Item { width: 1; height: 32 }
    }

    // The project's ask dock along the bottom.
    Item {
        id: dock
        visible: project.found
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: visible ? askDock.implicitHeight + 18 : 0
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0) }
                GradientStop { position: 0.45; color: Theme.paper }
            }
        }
        AskDock {
            id: askDock
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            scope: project.scope
            scrolls: page.scrolls
        }
    }
    AddVaultDialog {}
}
