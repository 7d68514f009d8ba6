import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelko

// Every preference of the app in one grouped form: recording, dictation, the
// agents and the voice, meeting prep, the assistants' schedules, connected
// apps, slides, engines and the library, and "Run setup again".
Rectangle {
    id: view
    color: Qt.rgba(0.95, 0.95, 0.96, 1)
    implicitWidth: 620
    implicitHeight: 620
    readonly property alias form: form

    SettingsForm { id: form }

    // Fresh readiness, connectors and folder size each time the form shows
    // (the window is made ahead, hidden: not before).
    Connections {
        target: view.Window.window
        ignoreUnknownSignals: true
        function onVisibleChanged() {
            if (view.Window.window.visible)
                form.appeared()
        }
    }
    // Coming back to the window (after installing an agent in a terminal)
    // looks for the programs again.
    readonly property bool windowActive: Window.active
    onWindowActiveChanged: if (windowActive) SetupChecks.refresh()

    readonly property color orange: Qt.rgba(1.0, 0.58, 0.0, 1)

    component Section: ColumnLayout {
        property string title
        default property alias rows: box.data
        Layout.fillWidth: true
        spacing: 6
        Text {
            textFormat: Text.PlainText
            visible: parent.title !== ""
            text: parent.title
            font.pixelSize: 13; font.weight: Font.DemiBold
            color: Theme.inkDim
            Layout.leftMargin: 8
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: box.implicitHeight + 24
            radius: 10
            color: "white"
            border.color: Theme.inkLine
            ColumnLayout {
                id: box
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
                spacing: 10
            }
        }
    }

    component ValueRow: RowLayout {
        property string label
        property string value
        Layout.fillWidth: true
        Text { textFormat: Text.PlainText; text: parent.label; color: Theme.ink; font.pixelSize: 13; Layout.fillWidth: true }
        Text {
            text: parent.value
            textFormat: Text.PlainText
            color: Theme.inkDim; font.pixelSize: 13
            horizontalAlignment: Text.AlignRight
            wrapMode: Text.Wrap
            Layout.maximumWidth: 380
        }
    }

    component LabelRow: RowLayout {
        property string label
        Layout.fillWidth: true
        Text { textFormat: Text.PlainText; text: parent.label; color: Theme.ink; font.pixelSize: 13; Layout.fillWidth: true }
    }

    component Footnote: Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: Theme.inkDim
    }

    component Toggle: Switch {
        Layout.fillWidth: true
        font.pixelSize: 13
        LayoutMirroring.enabled: false
    }

    // Segments over [{title, value}]; the one whose value is `current` is marked.
    component Segmented: RowLayout {
        id: segmented
        property string label
        property var choices: []
        property string current
        signal chosen(string value)
        Layout.fillWidth: true
        Text { textFormat: Text.PlainText; text: segmented.label; color: Theme.ink; font.pixelSize: 13; Layout.fillWidth: true }
        Row {
            spacing: 2
            Repeater {
                model: segmented.choices
                Button {
                    required property var modelData
                    objectName: "segment-" + segmented.label + "-" + modelData.value
                    text: modelData.title
                    highlighted: modelData.value === segmented.current
                    flat: !highlighted
                    font.pixelSize: 12
                    onClicked: segmented.chosen(modelData.value)
                }
            }
        }
    }

    // A clock time over a minute-of-day setting: hours and minutes.
    component ClockField: RowLayout {
        id: clock
        property int minute
        signal picked(int minute)
        Layout.fillWidth: true
        Text { text: "Time"; color: clock.enabled ? Theme.ink : Theme.inkFaint; font.pixelSize: 13; Layout.fillWidth: true }
        // Both boxes give what is typed in them, left or not.
        function pick() {
            const minute = form.minuteFor(hoursLeave.number(), minutesLeave.number())
            if (minute !== clock.minute)
                clock.picked(minute)
        }
        SpinBox {
            id: hours
            objectName: "hours"
            from: 0; to: 23
            value: form.hourOf(clock.minute)
            editable: true
            textFromValue: (v) => String(v).padStart(2, "0")
            onValueModified: clock.pick()
            CommitOnLeave { id: hoursLeave; field: hours; onCommit: clock.pick() }
        }
        Text { text: ":"; color: Theme.ink }
        SpinBox {
            id: minutes
            objectName: "minutes"
            from: 0; to: 59
            value: form.minuteOf(clock.minute)
            editable: true
            textFromValue: (v) => String(v).padStart(2, "0")
            onValueModified: clock.pick()
            CommitOnLeave { id: minutesLeave; field: minutes; onCommit: clock.pick() }
        }
    }

    component TestStatus: RowLayout {
        property string check
        property string message
        property bool spinner: false
        Button { text: "Test connection"; onClicked: parent.clicked() }
        signal clicked()
        Spinner {
            visible: parent.spinner && parent.check === "working"
            running: visible
            Layout.preferredWidth: 18; Layout.preferredHeight: 18
        }
        Text {
            visible: parent.check === "allowed" || parent.check === "denied"
            text: parent.message
            textFormat: Text.PlainText  // the agent's own words
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: parent.check === "allowed" ? Theme.readyText : Theme.warnText
            Layout.fillWidth: true
        }
        Item { Layout.fillWidth: true; visible: !(parent.check === "allowed" || parent.check === "denied") }
    }

    // A change that could not be written says so above the form, whatever
    // is scrolled into view: the form itself shows the value as changed.
    Rectangle {
        id: saveFailureBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        visible: form.saveFailure !== ""
        height: visible ? saveFailureText.implicitHeight + 16 : 0
        color: Qt.rgba(1.0, 0.93, 0.90, 1)
        Text {
            id: saveFailureText
            objectName: "saveFailure"
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 20; rightMargin: 20 }
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: form.saveFailure
            font.pixelSize: 12
            color: Theme.recordText
        }
    }

    ScrollView {
        id: scroll
        objectName: "settingsScroll"
        ScrollBar.vertical: AppScrollBar {}
        ScrollBar.horizontal: AppScrollBar {}
        anchors { left: parent.left; right: parent.right; top: saveFailureBar.bottom; bottom: parent.bottom }
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            id: sections
            width: scroll.availableWidth - 40
            x: 20
            spacing: 18

            Item { implicitHeight: 2 }

            Section {
                title: "Recording"
                MicrophonePicker { Layout.fillWidth: true }
                Footnote { text: "Used for dictation, recording and Ask by voice. Stop recording before changing microphones." }
                ValueRow { label: "Start / stop"; value: "Ctrl+Alt+B" }
                ValueRow { label: "Ask Corvalint Bar"; value: "Ctrl+Alt+A" }
                RowLayout {
                    Layout.fillWidth: true
                    Text { text: "When a call starts"; color: Theme.ink; font.pixelSize: 13; Layout.fillWidth: true }
                    SettingChoice {
                        objectName: "callStartAction"
                        Layout.preferredWidth: 200
                        choices: [
                            { title: "Do nothing", value: "nothing" },
                            { title: "Offer to record", value: "offer" },
                            { title: "Start recording", value: "record" }
                        ]
                        current: form.callStartAction
                        onChosen: (value) => form.callStartAction = value
                    }
                }
            }

            Section {
                title: "Dictation"
                ValueRow { label: "Hold to speak"; value: form.holdToSpeak }
                ValueRow { label: "Hands-free"; value: form.handsFree }
                ValueRow { label: "Cancel"; value: "Esc" }
                ValueRow { objectName: "shortcutsRow"; label: "Global shortcuts"; value: form.shortcutsStatus }
                ValueRow { objectName: "insertRow"; label: "Insert into apps"; value: form.insertStatus }
                Footnote { text: "Release to insert into the app you started in." }
                Footnote {
                    text: "Dictation watches its keys and types into other apps through the X display. Shortcuts reconnect by themselves once the display allows both."
                }
                TextEdit {
                    objectName: "lastDictation"
                    visible: form.lastTranscript !== ""
                    text: form.lastTranscript
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 13
                    color: Theme.ink
                    Layout.fillWidth: true
                }
                Button {
                    visible: form.lastTranscript !== ""
                    text: "Copy last dictation"
                    onClicked: form.copyLastTranscript()
                }
            }

            Section {
                title: "Assistant"
                Segmented {
                    label: "Default"
                    choices: [{ title: "Claude", value: "claude" }, { title: "Codex", value: "codex" }]
                    current: form.provider
                    onChosen: (value) => form.provider = value
                }
                Footnote { text: "Who writes hand-offs, notes, memory and Ask answers. You can switch in any Ask box. Sending to connected apps always uses Claude Code." }
            }

            Section {
                title: "Codex"
                ValueRow { objectName: "codexProgram"; label: "Program"; value: SetupChecks.codexPath !== "" ? SetupChecks.codexPath : "Not found" }
                TestStatus {
                    objectName: "codexTest"
                    check: SetupChecks.codex
                    message: SetupChecks.codexMessage
                    spinner: true
                    onClicked: SetupChecks.testCodex()
                }
                Footnote {
                    text: "Uses your own ChatGPT sign-in from \"codex login\". Corvalint Bar never sees or keeps your OpenAI token."
                }
            }

            Section {
                title: "Claude Code"
                ValueRow { objectName: "claudeProgram"; label: "Program"; value: SetupChecks.claudePath !== "" ? SetupChecks.claudePath : "Not found" }
                TestStatus {
                    objectName: "claudeTest"
                    check: SetupChecks.claude
                    message: SetupChecks.claudeMessage
                    onClicked: SetupChecks.testClaude()
                }
            }

            Section {
                title: "Voice"
                Text {
                    visible: form.voices.length === 0
                    text: "No voice yet. Run setup to add one."
                    color: Theme.inkDim; font.pixelSize: 13
                }
                RowLayout {
                    visible: form.voices.length > 0
                    Layout.fillWidth: true
                    Text { text: "Content voice"; color: Theme.ink; font.pixelSize: 13; Layout.fillWidth: true }
                    SettingChoice {
                        objectName: "contentVoice"
                        Layout.preferredWidth: 240
                        choices: form.voices
                        textRole: "name"
                        valueRole: "id"
                        current: form.voice
                        onChosen: (value) => form.voice = value
                    }
                }
                Button { text: "Open voices folder"; onClicked: form.openVoicesFolder() }
            }

            Section {
                title: "Meeting prep"
                Toggle {
                    objectName: "prepToggle"
                    text: "Prep me 5 minutes before meetings"
                    checked: form.prepEnabled
                    onToggled: form.prepEnabled = checked
                }
                RowLayout {
                    Layout.fillWidth: true
                    Text { text: "Calendar"; color: Theme.ink; font.pixelSize: 13; Layout.fillWidth: true }
                    Button {
                        objectName: "connectCalendar"
                        visible: form.calendarState === "connect"
                        text: "Connect calendar"
                        onClicked: form.connectCalendar()
                    }
                    Text {
                        objectName: "calendarConnected"
                        visible: form.calendarState === "connected"
                        text: "Connected"
                        color: Theme.readyText; font.pixelSize: 13
                    }
                    Button {
                        objectName: "openCalendarFolder"
                        visible: form.calendarState === "open"
                        text: "Open Folder"
                        onClicked: form.openCalendarFolder()
                    }
                }
                Footnote { objectName: "calendarHint"; text: form.calendarHint }
                Footnote {
                    objectName: "calendarError"
                    visible: form.calendarError.length > 0
                    text: form.calendarError
                    color: Theme.homeWarn
                }
                RowLayout {
                    Layout.fillWidth: true
                    Text { text: "Your email address"; color: Theme.ink; font.pixelSize: 13; Layout.fillWidth: true }
                    TextField {
                        id: ownEmailField
                        objectName: "ownEmail"
                        Layout.preferredWidth: 260
                        placeholderText: "you@example.com"
                        inputMethodHints: Qt.ImhEmailCharactersOnly
                        CommitOnLeave { field: ownEmailField; value: form.ownEmail; onCommit: if (ownEmailField.text !== form.ownEmail) form.setOwnEmail(ownEmailField.text) }
                    }
                }
                Footnote {
                    objectName: "ownEmailError"
                    visible: form.ownEmailError.length > 0
                    text: form.ownEmailError
                    color: Theme.homeWarn
                }
                Footnote {
                    objectName: "ownEmailWhy"
                    visible: form.ownEmail.length === 0 && form.ownEmailError.length === 0
                    text: "Calendar files do not say which attendee is you. Until you add your address, briefs list you among a meeting's people and meetings you declined still get briefs. Several addresses: separate them with commas."
                }
                Footnote { text: "Without the calendar, ask Corvalint Bar: \"prep me for my next call\"." }
            }

            Section {
                title: "Promises"
                Toggle {
                    text: "Remind me about promises that are due"
                    checked: form.remindersEnabled
                    onToggled: form.remindersEnabled = checked
                }
                ClockField {
                    objectName: "remindersTime"
                    enabled: form.remindersEnabled
                    minute: form.remindersMinute
                    onPicked: (minute) => form.remindersMinute = minute
                }
                Button { objectName: "remindNow"; text: "Remind me now"; onClicked: form.remindNow() }
                Footnote { text: "Once a day, the pill lists what you owe today or are late on. Tick it off or snooze it right there." }
            }

            Section {
                title: "Claude Code chats"
                Toggle {
                    objectName: "sessionsToggle"
                    text: "Remember my Claude Code chats"
                    checked: form.sessionsEnabled
                    onToggled: form.sessionsEnabled = checked
                }
                RowLayout {
                    Button {
                        objectName: "readChats"
                        text: form.importing ? "Reading chats…" : "Read chats now"
                        enabled: form.sessionsEnabled && !form.importing
                        onClicked: form.readChatsNow()
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: form.lastRead !== ""
                        text: form.lastRead
                        color: Theme.inkDim; font.pixelSize: 12
                    }
                }
                Footnote { text: "Once an hour, Corvalint Bar reads your chats in ~/.claude/projects. It keeps what you asked and Claude's last answer, hides keys and tokens, and files one log per project per day. Then Ask Corvalint Bar, memory and end-of-day ideas can use them." }
            }

            Section {
                title: "Connected apps"
                Text {
                    visible: form.connectors.length === 0
                    text: "No work apps found in Claude Code."
                    color: Theme.inkDim; font.pixelSize: 13
                }
                Repeater {
                    model: form.connectors
                    RowLayout {
                        required property var modelData
                        Layout.fillWidth: true
                        AppMenuLabel {
                            title: modelData.app
                            source: "app:" + modelData.app
                            symbol: modelData.icon
                            Layout.fillWidth: true
                        }
                        Text {
                            text: modelData.status
                            textFormat: Text.MarkdownText
                            font.pixelSize: 12
                            color: modelData.tone === "ready" ? Theme.readyText : modelData.tone === "warn" ? Theme.warnText : Theme.inkDim
                        }
                    }
                }
                Footnote {
                    text: "Hand-offs can send action items and recaps to these apps (“Send to…”). They come from your Claude Code connectors. Add one with \"claude mcp add\"."
                }
            }

            Section {
                title: "End-of-day ideas"
                Toggle {
                    text: "Find content ideas in today's notes"
                    checked: form.ideasEnabled
                    onToggled: form.ideasEnabled = checked
                }
                ClockField {
                    objectName: "ideasTime"
                    enabled: form.ideasEnabled
                    minute: form.ideasMinute
                    onPicked: (minute) => form.ideasMinute = minute
                }
                Button {
                    objectName: "findIdeasNow"
                    text: form.findingIdeas ? "Finding ideas…" : "Find ideas now"
                    enabled: !form.findingIdeas
                    onClicked: form.findIdeasNow()
                }
            }

            Section {
                title: "Slides"
                Segmented {
                    label: "Look"
                    choices: [{ title: "Tweet", value: "tweet" }, { title: "Bold", value: "bold" }]
                    current: form.slideStyle
                    onChosen: (value) => form.slideStyle = value
                }
                Segmented {
                    label: "Background"
                    choices: form.groundChoices
                    current: form.slideGround
                    onChosen: (value) => form.slideGround = value
                }
                RowLayout {
                    visible: form.slideStyle === "tweet"
                    Layout.fillWidth: true
                    Text { text: "Profile photo"; color: Theme.ink; font.pixelSize: 13; Layout.fillWidth: true }
                    ProfilePhotoRow { id: photoRow }
                }
                RowLayout {
                    visible: form.slideStyle === "tweet"
                    Layout.fillWidth: true
                    Text { text: "Name"; color: Theme.ink; font.pixelSize: 13; Layout.fillWidth: true }
                    TextField {
                        id: slideNameField
                        objectName: "slideName"
                        Layout.preferredWidth: 260
                        placeholderText: form.fullUserName
                        onTextEdited: form.slideName = text
                        CommitOnLeave { field: slideNameField; value: form.slideName; onCommit: form.slideName = slideNameField.text }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Text { text: form.slideStyle === "tweet" ? "Handle" : "Handle in the footer"; color: Theme.ink; font.pixelSize: 13; Layout.fillWidth: true }
                    TextField {
                        id: slideHandleField
                        objectName: "slideHandle"
                        Layout.preferredWidth: 260
                        placeholderText: "None (e.g. @yourname)"
                        onTextEdited: form.slideHandle = text
                        CommitOnLeave { field: slideHandleField; value: form.slideHandle; onCommit: form.slideHandle = slideHandleField.text }
                    }
                }
                Toggle {
                    visible: form.slideStyle === "tweet"
                    text: "Blue check next to your name"
                    checked: form.slideVerified
                    onToggled: form.slideVerified = checked
                }
                RowLayout {
                    Layout.fillWidth: true
                    Text { text: "Preview"; color: Theme.ink; font.pixelSize: 13; Layout.fillWidth: true; Layout.alignment: Qt.AlignTop }
                    SlidePreview {
                        objectName: "slidePreview"
                        look: {
                            // Redrawn whenever a setting of the look or the photo changes.
                            form.slideStyle; form.slideGround; form.slideName; form.slideHandle; form.slideVerified
                            photoRow.model.generation
                            return form.slideLook()
                        }
                    }
                }
                Footnote {
                    text: form.slideStyle === "tweet"
                          ? "Tweet slides look like a post from you: your photo, name and handle, then the text. Content carousels export as 1080×1350 PNGs and TikTok slideshows as 1080×1920."
                          : "Content carousels export as 1080×1350 PNGs and TikTok slideshows as 1080×1920."
                }
            }

            Section {
                title: "Engines"
                Repeater {
                    model: form.engines
                    Row {
                        required property var modelData
                        spacing: 8
                        Symbol { name: modelData.icon; color: Theme.ink; size: 14; anchors.verticalCenter: parent.verticalCenter }
                        Text { text: modelData.text; textFormat: Text.PlainText; color: Theme.ink; font.pixelSize: 13 }
                    }
                }
                Repeater {
                    model: form.engineWarnings
                    Text {
                        required property string modelData
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.warnText; font.pixelSize: 12
                        Layout.fillWidth: true
                    }
                }
                Button { text: "Open engines folder"; onClicked: form.openEnginesFolder() }
                Footnote { text: "Add a markdown file to make a new hand-off. It shows up in the pill right away." }
            }

            Section {
                title: "Your library"
                ValueRow { objectName: "keptRow"; label: "Kept on this computer"; value: form.kept }
                RowLayout {
                    Layout.fillWidth: true
                    Text { text: "Folder"; color: Theme.ink; font.pixelSize: 13; Layout.fillWidth: true }
                    Button { objectName: "openLibrary"; text: "Open " + SharedViews.libraryFolder; onClicked: form.openLibrary() }
                }
                Footnote { objectName: "libraryFootnote"; text: "Everything lives in " + SharedViews.libraryFolder + " as plain files: audio, transcripts, notes, memory and chats. Nothing locks after 30 days. Nothing expires. Open it in your file manager, Obsidian, or any app." }
            }

            Section {
                Button {
                    objectName: "runSetupAgain"
                    text: "Run setup again"
                    onClicked: form.runSetupAgain()
                }
            }

            Item { implicitHeight: 8 }
        }
    }
}
