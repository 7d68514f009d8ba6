import QtQuick
import QtQuick.Controls
import Pelko

// A project's page: dot and name (a name field while the project is being
// named), the file buttons, meta lines, people, About, open loops, captures
// by day and notes, with the project's ask dock along the bottom.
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

    MemoryPageFrame {
        id: frame
        visible: project.found
        anchors.top: parent.top
        anchors.bottom: dock.top
        width: parent.width
        scrolls: page.scrolls

        // Header.
        Item {
            width: parent.width
            height: 46 + 14
            Rectangle {
                id: dot
                y: 14
                width: 46
                height: 46
                radius: 46 * 0.28
                color: ["black", Qt.rgba(0.37, 0.42, 0.82, 1), Qt.rgba(0.85, 0.51, 0.17, 1), Qt.rgba(0.19, 0.54, 0.36, 1),
                        Qt.rgba(0.75, 0.30, 0.42, 1), Qt.rgba(0.35, 0.64, 0.75, 1)][project.dotIndex % 6]
                Text {
                    anchors.centerIn: parent
                    text: MemoryPages.letter(project.name)
                    color: "white"
                    font.bold: true
                    font.pixelSize: 25
                }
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
                    id: field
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
                    onAccepted: save()
                    Keys.onEscapePressed: save()
                    onActiveFocusChanged: if (!activeFocus) save()
                }
            }
            Row {
                id: buttons
                anchors.right: parent.right
                anchors.verticalCenter: dot.verticalCenter
                spacing: 6
                MemoryButton { text: "Edit"; onClicked: MemoryPages.editFile(project.filePath) }
                MemoryButton {
                    visible: MemoryPages.obsidianInstalled()
                    text: "Open in Obsidian"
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
                        MemoryAvatar { name: modelData.name; size: 22 }
                        Text { anchors.verticalCenter: parent.verticalCenter; text: modelData.name; font.pixelSize: 13; color: Theme.ink }
                    }
                    TapHandler { onTapped: MemoryPages.openPerson(modelData.slug) }
                }
            }
        }

        MemorySection { visible: project.about.length > 0; text: "About" }
        Repeater {
            model: project.about
            Row {
                spacing: 8
                Text { text: "•"; color: Theme.inkFaint; font.pixelSize: 14 }
                Text { width: frame.column.width - 20; text: modelData; wrapMode: Text.Wrap; font.pixelSize: 14; color: Theme.ink; textFormat: Text.PlainText }
            }
        }

        MemorySection { visible: project.loops.length > 0; text: "Open loops" }
        Repeater {
            model: project.loops
            MemoryRow {
                title: modelData.title
                subtitle: modelData.source
                Rectangle {
                    width: 16
                    height: 16
                    radius: 8
                    color: "transparent"
                    border.width: 1.5
                    border.color: Qt.rgba(0.79, 0.80, 0.81, 1)
                    TapHandler { onTapped: project.tick(modelData.id) }
                }
                trailing: MemoryTag { visible: modelData.tag !== ""; text: modelData.tag; tone: modelData.tone || "plain" }
            }
        }

        MemorySection { visible: project.emptyText !== ""; text: "Notes" }
        Text {
            visible: project.emptyText !== ""
            width: parent.width
            wrapMode: Text.Wrap
            text: project.emptyText
            font.pixelSize: 13
            color: Theme.inkDim
        }
        Repeater {
            model: project.days
            Column {
                width: frame.column.width
                MemorySection { text: project.dayTitle(modelData.day) }
                Repeater {
                    model: modelData.ids
                    MemoryCaptureRow { capture: project.captureRow(modelData) }
                }
            }
        }

        MemorySection { visible: project.notes.length > 0; text: "Notes" }
        Column {
            width: parent.width
            spacing: 10
            Repeater {
                model: project.notes
                Row {
                    spacing: 12
                    Text { width: 48; text: modelData.date; font.pixelSize: 12; color: Theme.inkFaint }
                    Text { width: frame.column.width - 60; text: modelData.text; wrapMode: Text.Wrap; font.pixelSize: 14; color: Theme.ink; textFormat: Text.PlainText }
                }
            }
        }
        AddVaultDialog {}
    }

    AskDock {
        id: dock
        visible: project.found
        anchors.bottom: parent.bottom
        width: parent.width
        scope: project.scope
        scrolls: page.scrolls
    }
}
