import QtQuick
import Pelko

// The pill's thin divider: full width, one point high.
Rectangle {
    implicitHeight: 1
    height: 1
    color: Theme.pillStroke
}
