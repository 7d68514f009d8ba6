import QtQuick
import Pelko

// The primary button of a pill offer: its title followed by a small arrow
// pointing up and to the right.
PillButton {
    kind: "primary"
    trailingSymbol: "arrow.up.right"
}
