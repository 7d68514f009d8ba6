import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pelko

// The review of an answer's proposed action in the pill: what will be done
// and where, one button that does it, and the outcome in place.
Column {
    id: review
    required property PillViewModel pill
    readonly property alias model: reviewModel

    objectName: "reviewBody"
    width: parent ? parent.width : 0

    PillReviewModel {
        id: reviewModel
        pill: review.pill
    }
    Component.onCompleted: reviewModel.appear()

    Repeater {
        model: reviewModel.fields
        delegate: Loader {
            required property var modelData
            width: review.width
            sourceComponent: modelData.kind === "field" ? fieldRow : textRow
            onLoaded: item.row = modelData
        }
    }

    Text {
        objectName: "reviewError"
        visible: reviewModel.phase === "failed"
        width: parent.width
        topPadding: 10
        text: reviewModel.phaseText
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: Theme.pillWarn
        wrapMode: Text.Wrap
    }

    Item {
        width: parent.width
        implicitHeight: footer.implicitHeight + 12
        height: implicitHeight
    RowLayout {
        id: footer
        y: 12
        width: parent.width
        spacing: 8
        Item { Layout.fillWidth: true; Layout.minimumWidth: 6 }

        // Done: the outcome and what may follow.
        Symbol {
            visible: reviewModel.phase === "done"
            name: "checkmark"
            size: 11
            color: Theme.ready
        }
        Text {
            objectName: "reviewOutcome"
            visible: reviewModel.phase === "done"
            text: reviewModel.phaseText
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.Medium
            color: Theme.pillText
            maximumLineCount: 1
        }
        Repeater {
            model: reviewModel.doneActions
            delegate: PillButton {
                required property var modelData
                objectName: "done-" + modelData.id
                kind: "quiet"
                small: true
                text: modelData.title
                help: modelData.help
                    onClicked: reviewModel.doneAction(modelData.id)
            }
        }

        // Working.
        Spinner {
            visible: reviewModel.phase === "working"
            running: visible
            implicitWidth: 16
            implicitHeight: 16
            palette.dark: "white"
        }
        Text {
            visible: reviewModel.phase === "working"
            text: "Working…"
            font.pixelSize: 12
            color: Theme.pillTextDim
        }

        // Ready or failed: the one button.
        PrimaryLabel {
            objectName: "reviewButton"
            visible: reviewModel.showsButton
            enabled: reviewModel.canDo
            text: reviewModel.verb
            onClicked: reviewModel.perform()
        }
    }
    }

    Component {
        id: fieldRow
        PillField {
            property var row
            label: row ? row.label : ""
            value: row ? row.value : ""
            detail: row ? row.detail : ""
            hasDetail: row ? row.hasDetail : false
            warning: row ? row.warning : false
        }
    }
    Component {
        id: textRow
        Item {
            property var row
            implicitHeight: body.implicitHeight + 24
            Text {
                id: body
                y: 12
                width: parent.width
                text: row ? row.value : ""
                textFormat: Text.PlainText
                font: PillFont.body
                lineHeightMode: Text.FixedHeight
                lineHeight: font.pixelSize + 3 + 4
                color: row && row.kind === "note" ? Theme.pillTextDim : Theme.pillText
                wrapMode: Text.Wrap
                maximumLineCount: row && row.kind === "text" ? row.lines : 1000
                elide: Text.ElideRight
            }
            PillHairline { anchors.bottom: parent.bottom; width: parent.width }
        }
    }
}
