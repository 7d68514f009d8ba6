import QtQuick

// A Loader that makes its item a piece per frame, after the frame it becomes
// active in, and stops making it as it goes. Held in something that goes
// meanwhile (a delegate whose model changed or was taken in whole, a page
// left, a panel closed), its context goes first and the loader only later:
// a half-made item would fail at its next piece in a context already gone.
// Every asynchronous Loader of the views is one of these; one that must be
// made whole at times sets `asynchronous` itself.
Loader {
    asynchronous: true
    Component.onDestruction: if (status === Loader.Loading) active = false
}
