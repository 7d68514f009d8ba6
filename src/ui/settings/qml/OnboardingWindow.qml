import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelko

// The first-run setup: permissions, the Claude Code program, a writing voice.
Rectangle {
    id: view
    color: "white"
    implicitWidth: 760
    implicitHeight: 720
    signal finish()

    readonly property var names: ["Permissions", "Claude Code", "Your voice"]
    OnboardingModel { id: onboarding; onFinished: view.finish() }

    Component.onCompleted: SetupChecks.refresh()
    // Coming back to the window (after starting the sound server, plugging in
    // a microphone) reads the checks again.
    readonly property bool windowActive: Window.active
    onWindowActiveChanged: if (windowActive) SetupChecks.refresh()
    Keys.onReturnPressed: onboarding.next()
    Keys.onEnterPressed: onboarding.next()
    focus: true

    component Hero: ColumnLayout {
        property string subtitle
        spacing: 10
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 30
        Layout.bottomMargin: 24
        PelkoMark { size: 40; color: Theme.ink; Layout.alignment: Qt.AlignHCenter }
        Text {
            text: "Capture once. Hand it off."
            font.pixelSize: 32; font.bold: true; color: Theme.ink
            Layout.topMargin: 8; Layout.alignment: Qt.AlignHCenter
        }
        Text {
            textFormat: Text.PlainText
            text: parent.subtitle
            font.pixelSize: 16; color: Theme.inkDim
            horizontalAlignment: Text.AlignHCenter; Layout.alignment: Qt.AlignHCenter
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Step indicator
        Row {
            Layout.topMargin: 26
            Layout.alignment: Qt.AlignHCenter
            spacing: 14
            Repeater {
                model: 3
                Row {
                    id: item
                    spacing: 14
                    required property int index
                    readonly property bool current: index + 1 === onboarding.step
                    Row {
                        spacing: 10
                        Rectangle {
                            width: 34; height: 34; radius: 17
                            color: item.current ? Theme.accent : Qt.rgba(0.42, 0.43, 0.45, 0.15)
                            Text {
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                text: item.index + 1
                                font.pixelSize: 15; font.weight: Font.DemiBold
                                color: item.current ? "white" : Theme.inkDim
                            }
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: view.names[item.index]
                            font.pixelSize: 15
                            font.weight: item.current ? Font.DemiBold : Font.Normal
                            color: item.current ? Theme.ink : Theme.inkDim
                        }
                    }
                    Rectangle {
                        visible: item.index < 2
                        width: 56; height: 1
                        anchors.verticalCenter: parent.verticalCenter
                        color: Theme.inkLine
                    }
                }
            }
        }

        // The current step
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 48
            Layout.rightMargin: 48

            ColumnLayout {
                objectName: "permissionsStep"
                visible: onboarding.step === 1
                anchors.left: parent.left; anchors.right: parent.right
                spacing: 0
                Hero { subtitle: "Let's give Corvalint Bar what it needs to listen.\nRecording and transcription stay on your computer." }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: rows.implicitHeight
                    radius: 14; color: "transparent"; border.color: Theme.inkLine; border.width: 1
                    ColumnLayout {
                        id: rows
                        anchors.left: parent.left; anchors.right: parent.right
                        spacing: 0
                        PermissionRow {
                            Layout.fillWidth: true
                            icon: "mic"; title: "Microphone"; detail: "Record your side of the conversation"
                            permission: SetupChecks.mic; actionTitle: "Allow"; retryDenied: true
                            onAction: SetupChecks.requestMic()
                            onOpenSettings: SetupChecks.openSoundSettings()
                            deniedReason: SetupChecks.micMessage
                            settingsTitle: SetupChecks.soundSettingsInstalled ? "Open Settings" : ""
                        }
                        Rectangle { Layout.fillWidth: true; Layout.leftMargin: 70; height: 1; color: Theme.inkLine }
                        PermissionRow {
                            Layout.fillWidth: true
                            icon: "speaker.wave.2"; title: "System audio"; detail: "Record the people on your call"
                            permission: SetupChecks.systemAudio; actionTitle: "Allow"; retryDenied: true
                            onAction: SetupChecks.requestSystemAudio()
                            onOpenSettings: SetupChecks.openSoundSettings()
                            deniedReason: SetupChecks.systemAudioMessage
                            settingsTitle: SetupChecks.soundSettingsInstalled ? "Open Settings" : ""
                        }
                        Rectangle { Layout.fillWidth: true; Layout.leftMargin: 70; height: 1; color: Theme.inkLine }
                        PermissionRow {
                            Layout.fillWidth: true
                            objectName: "speechRow"
                            icon: "waveform"; title: "Speech recognition"
                            // What is missing and the command that installs it, once known.
                            detail: SetupChecks.speechMessage !== "" ? SetupChecks.speechMessage
                                                                     : "Transcribe on this computer"
                            permission: SetupChecks.speech; progress: SetupChecks.speechProgress
                            // The model comes with a system package: the button looks for it again.
                            actionTitle: "Check again"; retryDenied: true; settingsTitle: ""
                            allowedTitle: "Installed"
                            onAction: SetupChecks.installSpeech()
                            deniedReason: SetupChecks.speechMessage
                        }
                    }
                }
                Text {
                    Layout.topMargin: 10; Layout.fillWidth: true
                    text: "You can record your mic even without system audio."
                    font.pixelSize: 13; color: Theme.inkDim
                }
                Rectangle {
                    Layout.topMargin: 12; Layout.fillWidth: true
                    implicitHeight: info.implicitHeight + 28
                    radius: 10; color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.06)
                    ColumnLayout {
                        id: info
                        anchors.fill: parent; anchors.margins: 14
                        spacing: 10
                        Row {
                            spacing: 8
                            Symbol { name: "person.2"; color: Theme.inkDim; size: 14 }
                            Text { text: "Corvalint Bar reminds you to let others know when you start recording."; font.pixelSize: 14; color: Theme.inkDim }
                        }
                        Row {
                            spacing: 8
                            Symbol { name: "lock.open"; color: Theme.inkDim; size: 14 }
                            Text { objectName: "libraryPlace"; textFormat: Text.PlainText; text: "Your notes are plain files in " + SharedViews.libraryFolder + ". Nothing locks after 30 days. Nothing expires."; font.pixelSize: 14; color: Theme.inkDim }
                        }
                    }
                }
            }

            ColumnLayout {
                id: agentStep
                objectName: "agentStep"
                visible: onboarding.step === 2
                onVisibleChanged: if (visible) onboarding.agentStepShown()
                anchors.left: parent.left; anchors.right: parent.right
                spacing: 0
                readonly property bool found: SetupChecks.claudePath !== ""
                Hero { subtitle: "Corvalint Bar hands your context to Claude Code.\nIt uses your own Claude plan. No API key, no new subscription." }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: agentCard.implicitHeight + 36
                    radius: 14; color: "transparent"; border.color: Theme.inkLine; border.width: 1
                    ColumnLayout {
                        id: agentCard
                        anchors.fill: parent; anchors.margins: 18
                        spacing: 14
                        RowLayout {
                            spacing: 10
                            Symbol {
                                name: agentStep.found ? "checkmark.circle.fill" : "xmark.circle.fill"
                                color: agentStep.found ? Theme.readyText : Theme.warnText; size: 20
                            }
                            ColumnLayout {
                                spacing: 2
                                Layout.fillWidth: true
                                Text {
                                    text: agentStep.found ? "Claude Code found" : "Claude Code not found"
                                    font.pixelSize: 15; font.weight: Font.DemiBold; color: Theme.ink
                                }
                                TextEdit {
                                    readOnly: true; selectByMouse: true
                                    textFormat: TextEdit.PlainText
                                    text: agentStep.found ? SetupChecks.claudePath
                                          : "Install it, then run \"claude\" once in a terminal to log in."
                                    font.pixelSize: 12; color: Theme.inkDim
                                }
                            }
                            // The app's own dialog: it lists hidden folders, where the program often lives.
                            Button { objectName: "chooseClaude"; text: "Choose…"; onClicked: onboarding.pickClaude() }
                            Button {
                                visible: !agentStep.found
                                text: "Get Claude Code"
                                onClicked: Qt.openUrlExternally("https://docs.anthropic.com/en/docs/claude-code")
                            }
                        }
                        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.inkLine }
                        RowLayout {
                            Spinner { visible: SetupChecks.claude === "working"; running: visible; Layout.preferredWidth: 18; Layout.preferredHeight: 18 }
                            Text {
                                objectName: "claudeOutcome"
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                font.pixelSize: 14
                                text: SetupChecks.claude === "working" ? "Talking to Claude…"
                                      : SetupChecks.claude === "unknown" ? "Run a quick test to make sure hand-offs work."
                                      : SetupChecks.claudeMessage
                                textFormat: Text.PlainText  // the agent's own words
                                color: SetupChecks.claude === "allowed" ? Theme.readyText
                                       : SetupChecks.claude === "denied" ? Theme.warnText : Theme.inkDim
                            }
                            Button {
                                objectName: "testClaude"
                                text: "Test connection"
                                enabled: agentStep.found
                                onClicked: SetupChecks.testClaude()
                            }
                        }
                    }
                }
                Rectangle {
                    Layout.topMargin: 14; Layout.fillWidth: true
                    implicitHeight: importCard.implicitHeight + 36
                    radius: 14; color: "transparent"; border.color: Theme.inkLine; border.width: 1
                    RowLayout {
                        id: importCard
                        anchors.fill: parent; anchors.margins: 18
                        spacing: 12
                        Symbol { name: "chevron.left.forwardslash.chevron.right"; color: Theme.inkDim; size: 16; Layout.alignment: Qt.AlignTop }
                        ColumnLayout {
                            spacing: 4
                            Layout.fillWidth: true
                            CheckBox {
                                text: "Remember my Claude Code chats"
                                font.pixelSize: 15; font.weight: Font.DemiBold
                                checked: onboarding.sessionsEnabled
                                onToggled: onboarding.sessionsEnabled = checked
                            }
                            Text {
                                Layout.fillWidth: true; wrapMode: Text.Wrap
                                font.pixelSize: 12; color: Theme.inkDim
                                text: "Once an hour, Corvalint Bar files what you asked Claude Code and its last answer, one log per project per day. Keys and tokens are hidden. Then you can ask “what did I build today?” and get to-dos and content ideas from your work."
                            }
                        }
                    }
                }
            }

            Loader {
                objectName: "voiceStep"
                active: onboarding.step === 3
                anchors.left: parent.left; anchors.right: parent.right
                source: "VoiceStep.qml"
            }
        }

        // Footer
        RowLayout {
            Layout.leftMargin: 40
            Layout.rightMargin: 40
            Layout.bottomMargin: 28
            Text { textFormat: Text.PlainText; text: "Step " + onboarding.step + " of 3"; color: Theme.inkDim; font.pixelSize: 13 }
            // A choice that could not be written says so.
            Text {
                objectName: "saveFailure"
                visible: onboarding.saveFailure !== ""
                text: onboarding.saveFailure
                textFormat: Text.PlainText
                elide: Text.ElideRight
                Layout.fillWidth: true
                Layout.leftMargin: 12
                font.pixelSize: 12
                color: Theme.recordText
            }
            Item { Layout.fillWidth: true; visible: onboarding.saveFailure === "" }
            Button {
                objectName: "backButton"
                visible: onboarding.step >= 2
                text: "Back"
                onClicked: onboarding.back()
            }
            Button {
                objectName: "mainButton"
                text: onboarding.step === 3 ? "Finish" : "Continue"
                highlighted: true
                onClicked: onboarding.next()
            }
        }
    }
}
