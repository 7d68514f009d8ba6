import QtQuick
import Pelko

// The floating pill: a dark rounded surface at the bottom centre of the
// 720 × 720 panel, as wide as the model says for what it shows, as high as
// its content. A new key fades the old content out and the new one in while
// the outline morphs to its new size. With `snapshot` (tests) the view is
// only as large as the pill and nothing animates.
Item {
    id: root
    required property PillViewModel pill
    property bool snapshot: false

    implicitWidth: snapshot ? pill.width + 40 : 720
    implicitHeight: snapshot ? frame.height + 36 : 720

    property Item current: null
    // Made a piece per frame, what was shown staying until they are ready:
    // the pages of lists (long to make), and the recording band, which comes
    // as a recording starts, while its files and streams are being opened,
    // and takes no keys.
    readonly property var piecewise: ["HomeView", "PromisesPillView", "IdeasPillView", "RecordingForm"]
    // The pages whose field takes the keyboard as they show: what is typed
    // while one is made waits for its field.
    readonly property var typingPages: ["HomeView", "AskBand"]
    property string shownKey
    // The measured height of the content, 30 until the first measurement.
    readonly property real measured: current && current.implicitHeight > 0 ? current.implicitHeight : 30

    Binding {
        target: root.pill
        property: "contentHeight"
        value: root.measured
    }

    // New content built a piece per frame leaves what was shown (and the
    // pill's size) in place until it is ready, then the two cross-fade.
    // Content still being built when another key comes is dropped unseen.
    function showContent() {
        let shown = current
        if (current && !current.ready) {
            shown = current.replaces
            current.destroy()
        }
        if (root.typingPages.indexOf(root.pill.band.view) >= 0)
            TypeAhead.hold(root)
        else
            TypeAhead.letGo(root)
        current = slotComponent.createObject(clipper, {
            band: root.pill.band,
            replaces: shown,
            heldHeight: shown ? shown.implicitHeight : 0
        })
    }

    Connections {
        target: root.pill
        function onLayoutChanged() {
            if (root.pill.key !== root.shownKey) {
                root.shownKey = root.pill.key
                root.showContent()
            }
        }
        // Same key, new values: updated in place, without a fade.
        function onBandChanged() {
            if (root.pill.key === root.shownKey && root.current)
                root.current.band = root.pill.band
        }
    }
    Component.onCompleted: {
        shownKey = pill.key
        showContent()
    }

    Item {
        id: frame
        objectName: "pillFrame"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        width: root.pill.width
        height: root.measured
        opacity: root.pill.opacity
        layer.enabled: opacity < 1

        Behavior on width {
            enabled: !root.snapshot
            NumberAnimation { duration: Theme.morphDuration; easing: Theme.morphEasing }
        }
        Behavior on height {
            enabled: !root.snapshot
            NumberAnimation { duration: Theme.morphDuration; easing: Theme.morphEasing }
        }
        Behavior on opacity {
            enabled: !root.snapshot
            NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
        }

        PillSurface {
            anchors.fill: parent
            radius: shownRadius
            property real shownRadius: root.pill.radius
            Behavior on shownRadius {
                enabled: !root.snapshot
                NumberAnimation { duration: Theme.morphDuration; easing: Theme.morphEasing }
            }
        }
        Item {
            id: clipper
            anchors.fill: parent
            clip: true
        }
    }

    Component {
        id: slotComponent
        Item {
            id: slot
            property var band
            // What this content takes the place of once it is ready, and its height until then.
            property Item replaces: null
            property real heldHeight: 0
            readonly property bool ready: loader.status === Loader.Ready
            x: (clipper.width - width) / 2
            width: root.pill.width
            implicitHeight: loader.item ? loader.item.implicitHeight : heldHeight
            height: implicitHeight
            opacity: root.snapshot ? 1 : 0

            onBandChanged: if (loader.item) loader.item.band = band

            function leave() {
                if (root.snapshot) {
                    destroy()
                } else {
                    fadeIn.stop()
                    fadeOut.start()
                }
            }

            AsyncLoader {
                id: loader
                width: parent.width
                // The pieces above a piece per frame; a band or form the user
                // types into at once is made whole (a few dozen items), so
                // that no key is lost before its field exists.
                asynchronous: !root.snapshot && root.piecewise.indexOf(slot.band.view) >= 0
                Component.onCompleted: setSource("qrc:/qml/" + slot.band.view + ".qml",
                                                 { pill: root.pill, band: slot.band })
                onLoaded: {
                    if (item.band !== slot.band)
                        item.band = slot.band
                    if (slot.replaces)
                        slot.replaces.leave()
                    slot.replaces = null
                    if (!root.snapshot)
                        fadeIn.start()
                }
            }
            SequentialAnimation {
                id: fadeIn
                PauseAnimation { duration: 70 }
                NumberAnimation { target: slot; property: "opacity"; to: 1; duration: 160; easing.type: Easing.OutCubic }
            }
            SequentialAnimation {
                id: fadeOut
                NumberAnimation { target: slot; property: "opacity"; to: 0; duration: 80; easing.type: Easing.OutCubic }
                ScriptAction { script: slot.destroy() }
            }
        }
    }
}
