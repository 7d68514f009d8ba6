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

    Scrolling {
        visible: project.found
        anchors.fill: parent
        anchors.bottomMargin: dock.height
        enabled: page.scrolls
        Item {
            width: page.width
            height: column.implicitHeight + 32
            Column {
                id: column
                y: 8
                width: Math.min(708, page.width - 48)
                x: (page.width - width) / 2
                spacing: 0

                // Header.
                Item {
                    width: column.width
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
                            text: project.name
                            background: null
                            font.pixelSize: 30
                            font.weight: Font.Medium
                            font.family: "serif"
                            color: Theme.ink
                            function save() { project.saveName(text) }
                            Component.onCompleted: {
                                forceActiveFocus()
                                Qt.callLater(selectAll)
                            }
                            Keys.onEscapePressed: save()
                            CommitOnLeave { field: nameField; onCommit: nameField.save() }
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
                        MemoryMetaLine { symbol: modelData.symbol; text: modelData.text }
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

                HomePageSection {
                    visible: project.about.length > 0
                    width: column.width
                    title: "About"
                    Column {
                        width: column.width
                        spacing: 6
                        Repeater {
                            model: project.about
                            Row {
                                width: column.width
                                spacing: 8
                                Text { id: bullet; text: "•"; color: Theme.inkFaint; font.pixelSize: 14 }
                                Text {
                                    width: parent.width - bullet.width - 8
                                    text: modelData
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: 14
                                    color: Theme.ink
                                }
                            }
                        }
                    }
                }

                HomePageSection {
                    visible: project.loops.length > 0
                    width: column.width
                    title: "Open loops"
                    Repeater {
                        model: project.loops
                        HomeRowFrame {
                            id: loop
                            width: column.width
                            RowLayout {
                                width: loop.width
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
                                        onClicked: project.tick(modelData.id)
                                    }
                                    ToolTipText { shown: tickArea.containsMouse; text: "Mark as done" }
                                }
                                Column {
                                    Layout.fillWidth: true
                                    spacing: 1
                                    Text { width: parent.width; text: modelData.title; textFormat: Text.PlainText; font.pixelSize: 14; font.weight: Font.Medium; color: Theme.ink; elide: Text.ElideRight }
                                    Text { visible: modelData.source !== ""; width: parent.width; text: modelData.source; textFormat: Text.PlainText; font.pixelSize: 12; color: Theme.inkDim; elide: Text.ElideRight }
                                }
                                HomeTag { visible: modelData.tag !== ""; text: modelData.tag; tone: modelData.tone }
                            }
                        }
                    }
                }

                HomePageSection {
                    visible: project.emptyText !== ""
                    width: column.width
                    title: "Notes"
                    Text {
                        width: column.width
                        wrapMode: Text.Wrap
                        text: project.emptyText
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        color: Theme.inkDim
                    }
                }
                Repeater {
                    model: project.days
                    HomePageSection {
                        id: day
                        required property var modelData
                        width: column.width
                        title: modelData.title
                        Repeater {
                            model: day.modelData.captures
                            HomeCaptureRow {
                                required property var modelData
                                width: column.width
                                capture: modelData
                                engines: rows.handoffEngines
                                onOpen: PageActions.openCapture(modelData.id)
                                onHandOff: (engineID) => rows.handOff(engineID, modelData.id)
                                onShowInFolder: rows.showInFolder(modelData.id)
                                onTrash: rows.trash(modelData.id)
                            }
                        }
                    }
                }

                HomePageSection {
                    visible: project.notes.length > 0
                    width: column.width
                    title: "Notes"
                    Column {
                        width: column.width
                        spacing: 10
                        Repeater {
                            model: project.notes
                            Row {
                                spacing: 12
                                Text { textFormat: Text.PlainText; width: 48; text: modelData.date; font.pixelSize: 12; font.family: "monospace"; color: Theme.inkFaint }
                                Text { width: column.width - 60; text: modelData.text; textFormat: Text.PlainText; wrapMode: Text.Wrap; font.pixelSize: 14; color: Theme.ink }
                            }
                        }
                    }
                }
                Item { width: 1; height: 24 }
            }
        }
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
