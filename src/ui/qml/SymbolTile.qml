import QtQuick
import Pelko

// A system symbol on a 30-point white tile with a hairline border.
HomeRowIcon {}
