import QtQuick
import QtQuick.Controls
import QtQml.Models
import Pelko

// The engine editor over the Engines page: a shade that closes it, and its
// panel at the right edge (EnginePanel) with the head (icon menu, title, unsaved
// mark, More menu, Close), the form and the footer (status line, try button,
// Save). Everything it shows and does goes through `editor`.
Item {
    id: view
    required property EngineEditor editor
    objectName: "engineEditor"

    Text { id: plainFont; visible: false }

    EngineShade {
        objectName: "engineShade"
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom; right: panel.left }
        onTapped: view.editor.requestClose()
    }

    Shortcut {
        sequence: "Ctrl+S"
        enabled: !deleteDialog.visible && !discardDialog.visible
        onActivated: if (view.editor.saveEnabled) view.editor.save()
    }
    Shortcut {
        sequence: "Escape"
        enabled: !deleteDialog.visible && !discardDialog.visible
        onActivated: view.editor.requestClose()
    }

    EnginePanel {
        id: panel
        objectName: "enginePanel"

        // --- Head ---
        Item {
            id: head
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 52
            Row {
                anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                spacing: 10
                EngineSquircle {
                    id: iconTile
                    activeFocusOnTab: true
                    objectName: "iconMenuButton"
                    anchors.verticalCenter: parent.verticalCenter
                    icon: view.editor.icon
                    size: 26
                    TapHandler { onTapped: iconMenu.popup(iconTile, 0, iconTile.height) }
                    ToolTipText { shown: iconHover.hovered; text: "Change the icon"; delay: 600 }
                    HoverHandler { id: iconHover }
                    Menu {
                        id: iconMenu
                        MenuRows {
                            into: iconMenu
                            model: view.editor.icons
                            delegate: MenuItem {
                                required property string modelData
                                text: modelData
                                icon.source: SharedViews.symbol(modelData, Theme.ink)
                                icon.color: "transparent"
                                onTriggered: view.editor.icon = modelData
                            }
                        }
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "editorTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, 300)
                    text: view.editor.title
                    color: Theme.ink
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                Rectangle {
                    objectName: "unsavedMark"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: view.editor.unsaved
                    width: 6
                    height: 6
                    radius: 3
                    color: Theme.inkFaint
                    ToolTipText { shown: unsavedHover.hovered; text: "Not saved" }
                    HoverHandler { id: unsavedHover }
                }
            }
            Row {
                anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                spacing: 4
                Item {
                    id: moreButton
                    activeFocusOnTab: true
                    objectName: "moreButton"
                    width: 26
                    height: 26
                    Symbol { anchors.centerIn: parent; name: "ellipsis"; color: Theme.inkDim; size: 13 }
                    TapHandler { onTapped: moreMenu.popup(moreButton, 0, moreButton.height) }
                    ToolTipText { shown: moreHover.hovered; text: "More"; delay: 600 }
                    HoverHandler { id: moreHover }
                    Menu {
                        id: moreMenu
                        MenuItem { text: "Open in Text Editor"; onTriggered: view.editor.openInTextEditor() }
                        MenuItem { text: "Show in Folder"; onTriggered: view.editor.showInFolder() }
                        MenuSeparator {}
                        MenuItem {
                            objectName: "moveToTrashItem"
                            text: "Move to Trash…"
                            onTriggered: view.editor.confirmDelete = true
                        }
                    }
                }
                Item {
                    activeFocusOnTab: true
                    objectName: "closeButton"
                    width: 26
                    height: 26
                    Symbol { anchors.centerIn: parent; name: "xmark"; color: Theme.inkFaint; size: 12 }
                    TapHandler { onTapped: view.editor.requestClose() }
                    ToolTipText { shown: closeHover.hovered; text: "Close"; delay: 600 }
                    HoverHandler { id: closeHover }
                }
            }
            Rectangle {
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: 1
                color: Theme.inkLine
            }
        }

        // --- The form ---
        Flickable {
            id: scroller
            anchors { left: parent.left; right: parent.right; top: head.bottom; bottom: foot.top }
            clip: true
            contentWidth: width
            contentHeight: form.height + 32
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: AppScrollBar {}

            Behavior on contentY {
                enabled: scrollTimer.running
                NumberAnimation { duration: Theme.quickDuration; easing: Theme.quickEasing }
            }
            Timer { id: scrollTimer; interval: Theme.quickDuration + 50 }

            Column {
                id: form
                x: 20
                y: 16
                width: scroller.width - 40
                spacing: 14

                Row {
                    width: parent.width
                    spacing: 10
                    Field {
                        width: parent.width - 160
                        title: "Name"
                        EngineTextField {
                            id: nameField
                            objectName: "engineNameField"
                            width: parent.width
                            text: view.editor.name
                            placeholder: "Write follow-up"
                            onEdited: (text) => view.editor.name = text
                        }
                    }
                    Field {
                        width: 150
                        title: "Shortcut"
                        EngineTextField {
                            objectName: "engineShortcutField"
                            width: parent.width
                            text: view.editor.shortcut
                            placeholder: "follow-up"
                            prefix: "/"
                            mono: true
                            onEdited: (text) => view.editor.shortcut = text
                        }
                    }
                }
                // 6 under the row above instead of 14.
                Item {
                    visible: note.text.length > 0
                    width: parent.width
                    height: visible ? note.implicitHeight - 8 : 0
                    Text {
                        textFormat: Text.PlainText
                        id: note
                        objectName: "clashNote"
                        y: -8
                        width: parent.width
                        text: view.editor.clashNote
                        color: "#ff9500"
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                    }
                }
                Field {
                    title: "Description"
                    EngineTextField {
                        objectName: "engineDescriptionField"
                        width: parent.width
                        text: view.editor.description
                        placeholder: "What it does, in one line"
                        onEdited: (text) => view.editor.description = text
                    }
                }
                Field {
                    title: "Runs on"
                    EngineSegments {
                        objectName: "scopeSegments"
                        width: parent.width
                        options: view.editor.scopeOptions
                        selection: view.editor.scope
                        onChosen: (value) => view.editor.scope = value
                    }
                }
                Field {
                    title: "Result"
                    EngineSegments {
                        objectName: "outputSegments"
                        width: parent.width
                        options: view.editor.outputOptions
                        selection: view.editor.output
                        disabled: view.editor.handoffDisabled ? ["handoff"] : []
                        onChosen: (value) => view.editor.output = value
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: view.editor.output !== "action"
                        width: parent.width
                        text: view.editor.resultNote
                        color: Theme.inkFaint
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                    }
                    Item {
                        id: appRow
                        activeFocusOnTab: true
                        objectName: "appRow"
                        visible: view.editor.output === "action"
                        width: appLine.implicitWidth
                        height: visible ? 20 : 0
                        Row {
                            id: appLine
                            spacing: 8
                            anchors.verticalCenter: parent.verticalCenter
                            AppIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                source: view.editor.appRow.icon
                                size: 18
                            }
                            Text {
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                text: view.editor.appRow.name + " · " + view.editor.appRow.note
                                color: Theme.inkDim
                                font.pixelSize: 13
                            }
                            Symbol {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "chevron.down"
                                color: Theme.inkFaint
                                size: 9
                            }
                        }
                        TapHandler { onTapped: appMenu.popup(appRow, 0, appRow.height) }
                        ToolTipText { shown: appHover.hovered; text: "The app it prepares for"; delay: 600 }
                        HoverHandler { id: appHover }
                        Menu {
                            id: appMenu
                            MenuRows {
                                into: appMenu
                                model: view.editor.apps
                                delegate: MenuItem {
                                    required property var modelData
                                    text: modelData.name
                                    onTriggered: view.editor.app = modelData.id
                                }
                            }
                        }
                    }
                }
                Field {
                    title: "Suggest it"
                    EngineFlow {
                        objectName: "suggestChecks"
                        width: parent.width
                        spacing: 14
                        lineSpacing: 8
                        Repeater {
                            model: view.editor.places
                            delegate: EngineCheck {
                                required property var modelData
                                objectName: "place-" + modelData.word
                                label: modelData.label
                                on: modelData.on
                                onToggled: view.editor.setPlace(modelData.word, !modelData.on)
                            }
                        }
                        EngineCheck {
                            objectName: "autoCheck"
                            visible: view.editor.showAuto
                            label: "Run by itself after a meeting"
                            on: view.editor.autoRun
                            onToggled: view.editor.autoRun = !view.editor.autoRun
                        }
                    }
                }
                Field {
                    title: "Prompt"
                    EnginePromptEditor {
                        objectName: "promptEditor"
                        width: parent.width
                        text: view.editor.prompt
                        onEdited: (text) => view.editor.prompt = text
                    }
                }
                Row {
                    width: parent.width
                    spacing: 16
                    Field {
                        width: (parent.width - 16) / 2
                        title: "Model"
                        EngineMenuField {
                            objectName: "modelMenu"
                            width: parent.width
                            title: view.editor.modelTitle
                            entries: view.editor.models
                            onPicked: (index) => view.editor.model = view.editor.models[index].word
                        }
                    }
                    Field {
                        width: (parent.width - 16) / 2
                        title: "Voice"
                        EngineMenuField {
                            objectName: "voiceMenu"
                            width: parent.width
                            title: view.editor.voiceTitle
                            entries: [{ label: "Off" }, { label: view.editor.voiceOnLabel }].concat(
                                         view.editor.voiceChosen ? [] : [{ label: "Add a voice in Settings first", enabled: false }])
                            onPicked: (index) => view.editor.voice = index === 1
                        }
                    }
                }

                // --- The try section ---
                Column {
                    id: trySection
                    objectName: "trySection"
                    visible: view.editor.tryState !== "none"
                    width: parent.width
                    spacing: 8
                    Item {
                        width: parent.width
                        height: 18
                        Text {
                            textFormat: Text.PlainText
                            objectName: "tryHeader"
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Tried on " + view.editor.tryTitle
                            color: Theme.inkDim
                            font.pixelSize: 12
                            font.weight: Font.Medium
                        }
                        Text {
                            activeFocusOnTab: true
                            objectName: "stopTryButton"
                            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                            visible: view.editor.tryState === "running"
                            text: "Stop"
                            color: Theme.inkDim
                            font.pixelSize: 12
                            TapHandler { onTapped: view.editor.stopTry() }
                        }
                        Text {
                            activeFocusOnTab: true
                            objectName: "openInAskButton"
                            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                            visible: view.editor.tryState === "answer"
                            text: "Open in Ask"
                            color: Theme.ink
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            TapHandler { onTapped: view.editor.openInAsk() }
                        }
                    }
                    Rectangle {
                        visible: ["running", "error", "answer"].indexOf(view.editor.tryState) >= 0
                        width: parent.width
                        height: tryBody.implicitHeight + 24
                        radius: 10
                        color: Qt.rgba(0, 0, 0, 0.03)
                        Column {
                            id: tryBody
                            x: 12
                            y: 12
                            width: parent.width - 24
                            spacing: 8
                            Row {
                                visible: view.editor.tryState === "running"
                                spacing: 8
                                Spinner {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 16
                                    height: 16
                                    running: parent.visible
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    objectName: "tryRunning"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: view.editor.runningText
                                    color: Theme.inkDim
                                    font.pixelSize: 13
                                }
                            }
                            Row {
                                visible: view.editor.tryState === "error"
                                width: parent.width
                                spacing: 6
                                Symbol { name: "exclamationmark.triangle"; color: "#ff9500"; size: 13 }
                                Text {
                                    textFormat: Text.PlainText
                                    objectName: "tryError"
                                    width: parent.width - 20
                                    text: view.editor.tryError
                                    color: "#ff9500"
                                    font.pixelSize: 13
                                    wrapMode: Text.Wrap
                                }
                            }
                            StruckText {
                                objectName: "tryAnswer"
                                visible: view.editor.tryState === "answer"
                                width: parent.width
                                readOnly: true
                                selectByMouse: true
                                textFormat: TextEdit.RichText
                                text: view.editor.tryAnswer
                                color: Theme.ink
                                font.pixelSize: 13
                                wrapMode: TextEdit.Wrap
                            }
                            Row {
                                visible: view.editor.tryState === "answer" && view.editor.tryReady.length > 0
                                width: parent.width
                                spacing: 6
                                Symbol { name: "hand.raised"; color: Theme.inkDim; size: 12 }
                                Text {
                                    textFormat: Text.PlainText
                                    width: parent.width - 18
                                    text: view.editor.tryReady
                                    color: Theme.inkDim
                                    font.pixelSize: 12
                                    wrapMode: Text.Wrap
                                }
                            }
                        }
                    }
                }
            }
        }

        // --- Footer ---
        Item {
            id: foot
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: Math.max(saveButton.height, 30) + 24
            Rectangle {
                anchors { left: parent.left; right: parent.right; top: parent.top }
                height: 1
                color: Theme.inkLine
            }
            Row {
                id: status
                anchors { left: parent.left; leftMargin: 16; right: buttons.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                spacing: 6
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: view.editor.hasMessage
                    name: view.editor.failed ? "exclamationmark.triangle" : "checkmark"
                    color: view.editor.failed ? "#ff9500" : Theme.inkDim
                    size: 12
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "statusLine"
                    anchors.verticalCenter: parent.verticalCenter
                    width: status.width - (view.editor.hasMessage ? 18 : 0)
                    text: view.editor.hasMessage ? view.editor.message : view.editor.path
                    color: view.editor.hasMessage ? (view.editor.failed ? "#ff9500" : Theme.inkDim) : Theme.inkFaint
                    font.family: view.editor.hasMessage ? plainFont.font.family : "monospace"
                    font.pixelSize: 12
                    elide: Text.ElideMiddle
                }
            }
            Row {
                id: buttons
                anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                spacing: 8
                EngineButton {
                    objectName: "tryButton"
                    visible: view.editor.tryAvailable
                    kind: "quiet"
                    text: view.editor.tryLabel
                    enabled: view.editor.tryEnabled
                    onClicked: view.editor.tryOn()
                    ToolTipText { shown: tryHover.hovered; text: "Runs this draft once, without saving"; delay: 600 }
                    HoverHandler { id: tryHover }
                }
                EngineButton {
                    id: saveButton
                    objectName: "saveButton"
                    kind: "black"
                    text: "Save"
                    enabled: view.editor.saveEnabled
                    onClicked: view.editor.save()
                }
            }
        }
    }

    // Scrolls the try section's bottom into view when a new try starts.
    readonly property string tryThread: editor.tryThread
    onTryThreadChanged: {
        if (tryThread.length === 0)
            return
        Qt.callLater(view.scrollToTry)
    }
    function scrollToTry() {
        scrollTimer.restart()
        const bottom = form.y + trySection.y + trySection.height
        scroller.contentY = Math.max(0, Math.min(bottom - scroller.height, scroller.contentHeight - scroller.height))
    }

    // --- The confirmations ---
    readonly property bool askDelete: editor.confirmDelete
    readonly property bool askDiscard: editor.confirmDiscard
    onAskDeleteChanged: askDelete ? deleteDialog.open() : deleteDialog.close()
    onAskDiscardChanged: askDiscard ? discardDialog.open() : discardDialog.close()
    Component.onCompleted: {
        view.editor.shown()
        // Typing starts in the first field, with what was typed since the
        // editor was asked for; a new engine's template name is selected so
        // that typing replaces it.
        TypeAhead.handTo(nameField.field)
        if (view.editor.isNew)
            nameField.field.selectAll()
    }

    Confirmation {
        id: deleteDialog
        objectName: "deleteDialog"
        parent: panel
        title: view.editor.deleteTitle
        message: view.editor.deleteMessage
        action: "Move to Trash"
        onConfirmed: view.editor.remove()
        onClosed: view.editor.confirmDelete = false
    }
    Confirmation {
        id: discardDialog
        objectName: "discardDialog"
        parent: panel
        title: view.editor.discardTitle
        action: "Discard changes"
        onConfirmed: view.editor.discard()
        onClosed: view.editor.confirmDiscard = false
    }

    // A titled row of the form.
    component Field: Column {
        property string title
        width: parent ? parent.width : 0
        spacing: 6
        Text {
            textFormat: Text.PlainText
            text: parent.title
            color: Theme.inkDim
            font.pixelSize: 12
            font.weight: Font.Medium
        }
    }

    // A modal question over the panel with one destructive button and Cancel.
    component Confirmation: Dialog {
        id: dialog
        property string message
        property string action
        signal confirmed()
        anchors.centerIn: parent
        width: parent ? Math.min(380, parent.width - 40) : 380
        modal: true
        closePolicy: Popup.CloseOnEscape
        padding: 18
        // Without a message the title sits right over the buttons.
        topPadding: message.length > 0 ? 6 : 0
        bottomPadding: message.length > 0 ? 18 : 0
        background: Rectangle {
            radius: 12
            color: Theme.paper
            border.width: 1
            border.color: Theme.inkLine
        }
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.2) }
        header: Label {
            textFormat: Text.PlainText
            text: dialog.title
            padding: 18
            bottomPadding: 0
            wrapMode: Text.Wrap
            color: Theme.ink
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        Label {
            textFormat: Text.PlainText
            width: parent.width
            visible: dialog.message.length > 0
            text: dialog.message
            wrapMode: Text.Wrap
            color: Theme.inkDim
            font.pixelSize: 13
        }
        footer: DialogButtonBox {
            background: null
            padding: 12
            Button {
                objectName: dialog.objectName + "Cancel"
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: dialog.objectName + "Confirm"
                text: dialog.action
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    dialog.close()
                    dialog.confirmed()
                }
            }
        }
    }
}
