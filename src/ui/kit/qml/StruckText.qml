import QtQuick
import Pelko

// A text with ranges struck through, the lines drawn as items of their own.
// The one way the app strikes text: Qt Quick's software renderer (used where
// OpenGL has no graphics card) leaves stray lines over other words when a
// text drawn with a strike-through decoration (rich text's line-through,
// <s>, or font.strikeout) is laid out again, as a re-wrap does.
//
// `struck` holds pairs of start and end positions in the text's document
// (for rich text a line break is one position); a rich text's own
// strike-through (markdown's ~~words~~) is taken off its document and drawn
// the same way. The lines follow every re-wrap. Read-only; selectable when
// the user sets selectByMouse. Every rich-text TextEdit of the app is one.
TextEdit {
    id: text
    // [start, end, start, end, …]
    property var struck: []
    property color strikeColor: color
    // The lines as laid out now: {x, y, w, h} per line of each range.
    property var segments: []
    // The ranges the rich text itself struck through.
    property var taken: []
    property bool taking: false

    readOnly: true
    activeFocusOnPress: selectByMouse

    function layOutStrikes() {
        const out = []
        const ranges = (struck || []).concat(taken)
        const last = length
        for (let i = 0; i + 1 < ranges.length; i += 2) {
            let from = Math.max(0, Math.min(ranges[i], last))
            const to = Math.max(from, Math.min(ranges[i + 1], last))
            if (to === from)
                continue
            let first = positionToRectangle(from)
            const end = positionToRectangle(to)
            if (end.y === first.y) {
                out.push({ x: first.x, y: first.y, w: end.x - first.x, h: first.height })
                continue
            }
            // A range wider than a line: one segment per line it spans,
            // each ending at the right edge of its last character.
            for (let p = from + 1; p <= to; ++p) {
                const here = positionToRectangle(p)
                if (here.y === first.y && p < to)
                    continue
                const before = positionToRectangle(p - 1)
                const right = here.y === first.y ? here.x : before.x + metrics.advanceWidth(getText(p - 1, p))
                out.push({ x: first.x, y: first.y, w: right - first.x, h: first.height })
                from = p
                first = here
            }
        }
        segments = out
    }

    onStruckChanged: layOutStrikes()
    function takeMarks() {
        // Taking the marks off changes the document, which says so again.
        if (taking)
            return
        if (textFormat !== TextEdit.PlainText) {
            taking = true
            taken = StruckRanges.take(textDocument)
            taking = false
        }
        layOutStrikes()
    }

    onTextChanged: takeMarks()
    onWidthChanged: layOutStrikes()
    onContentSizeChanged: layOutStrikes()
    onFontChanged: layOutStrikes()
    Component.onCompleted: takeMarks()

    FontMetrics { id: metrics; font: text.font }

    Repeater {
        model: text.segments
        Rectangle {
            required property var modelData
            objectName: "strike"
            x: modelData.x
            width: Math.max(0, modelData.w)
            height: Math.max(1, Math.round(metrics.lineWidth))
            // The line sits where the font puts its strike-out, counted from
            // the baseline of the line's first character.
            y: Math.round(modelData.y + metrics.ascent - metrics.strikeOutPosition - height / 2)
            color: text.strikeColor
        }
    }
}
