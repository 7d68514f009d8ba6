#pragma once
#include <QList>

// Every overlay of the app's views (a menu, popup, dialog or drawer, a view
// of the app's own built on one, and a view drawn over others that keeps its
// presses with a press guard), named "<file>/<its id>" (or its object name,
// or its type), and every view a source names by a string that shows as an
// overlay (a sheet a popup's loader shows, an overlay view named by its
// name), named "<file naming it>/<view>.qml"; each with the view of the
// click audit's walk that opens it, or why the walk cannot. A test reads the QML sources and fails for an overlay
// missing here; the click audit fails for a view named here that it did not
// walk.
struct WalkedOverlay
{
    const char *overlay;
    const char *view;  // the walk's view that shows it, or null
    const char *why;   // when the walk cannot show it
};

inline const QList<WalkedOverlay> &walkedOverlays()
{
    static const QList<WalkedOverlay> table{
        // A note's hand-offs.
        {"ActionBar.qml/sheetPopup", "reminders sheet", nullptr},
        {"ActionBar.qml/RemindersSheet.qml", "reminders sheet", nullptr},
        {"ActionBar.qml/CalendarSheet.qml", "calendar sheet", nullptr},
        {"ActionBar.qml/ConnectorSheet.qml", "work-app sheet", nullptr},
        {"ActionBar.qml/sendMenu", "send-to menu", nullptr},
        {"ActionBar.qml/moreApps", "send-to more apps", nullptr},
        {"DateTimeField.qml/picker", "date picker", nullptr},
        // A chat's "Do it".
        {"DoItMenu.qml/doMenu", "do-it menu", nullptr},
        {"DoItMenu.qml/moreApps", "do-it more apps", nullptr},
        {"DoItMenu.qml/sheetPopup", "do-it sheet", nullptr},
        {"DoItMenu.qml/RemindersSheet.qml", "do-it sheet", nullptr},
        {"DoItMenu.qml/CalendarSheet.qml", "do-it calendar sheet", nullptr},
        {"DoItMenu.qml/ConnectorSheet.qml", "do-it work-app sheet", nullptr},
        // The Ask page and its dock.
        {"AskPage.qml/Menu", "chat row menu", nullptr},
        {"AskDock.qml/earlierMenu", "ask dock menu", nullptr},
        {"ProviderMenu.qml/menu", "provider menu", nullptr},
        // A note's page.
        {"CaptureNoteView.qml/shareMenu", "share menu", nullptr},
        {"NotePane.qml/engineMenu", "note engine menu", nullptr},
        {"PlayerBar.qml/speedMenu", "speed menu", nullptr},
        {"TranscriptCard.qml/card", "transcript card", nullptr},
        {"HandoffPage.qml/runMenu", "hand-off menu", nullptr},
        // Rows of the lists.
        {"PromiseRow.qml/snoozeMenu", "promise row menu", nullptr},
        {"HomeCaptureRow.qml/captureMenu", "capture row menu", nullptr},
        {"HomeCaptureRow.qml/handMenuBody", "capture hand-off menu", nullptr},
        {"HomeView.qml/menu", "row menu", nullptr},
        // A run's sheet, and its question before running again.
        {"LibraryView.qml/runSheet", "run sheet", nullptr},
        {"ActionRunDetail.qml/retryQuestion", "run sheet retry question", nullptr},
        // The engine editor.
        // The editor's panel, also shown empty while the editor is being made.
        {"EnginePanel.qml/panel", "engine editor", nullptr},
        {"EngineShade.qml/shade", "engine editor", nullptr},
        {"EngineEditorView.qml/moreMenu", "editor menu moreButton", nullptr},
        {"EngineEditorView.qml/iconMenu", "editor menu iconMenuButton", nullptr},
        {"EngineEditorView.qml/appMenu", "editor app menu", nullptr},
        {"EngineEditorView.qml/deleteDialog", "delete question", nullptr},
        {"EngineEditorView.qml/discardDialog", "discard question", nullptr},
        {"EngineMenuField.qml/menu", "editor field menu modelMenu", nullptr},
        // The pill's microphone menu, beside the home page's command field.
        {"MicrophonePicker.qml/menu", "microphone menu", nullptr},
        // Not walked.
        {"PromisesView.qml/AddVaultDialog", "vault dialog", nullptr},
        {"IdeasView.qml/AddVaultDialog", nullptr,
         "the same dialog as over Promises, opened by the same command of a page's header"},
        {"PersonPage.qml/AddVaultDialog", nullptr,
         "the same dialog as over Promises, opened by the same command of a page's header"},
        {"ProjectPage.qml/AddVaultDialog", nullptr,
         "the same dialog as over Promises, opened by the same command of a page's header"},
        {"ProfilePhotoRow.qml/chooser", nullptr,
         "the system's file chooser: a window of its own, outside the app's scene"},
        {"SlideStrip.qml/folderDialog", nullptr,
         "the system's folder chooser: a window of its own, outside the app's scene"},
    };
    return table;
}

// Every place a view is loaded by a name not written where it is loaded (a
// loader's source, setSource, a component made from a URL): the file and
// the argument as written there, with the views it may load and how the
// click audit meets them. A test reads every source, QML or C++, and fails
// for such a place missing here, so a view loaded by a name put together at
// run time is looked at before it ships.
struct LoadedByName
{
    const char *place;  // "<file>: <argument>"
    const char *loads;  // what it loads, and where the walk draws it or why it does not
};

inline const QList<LoadedByName> &loadedByName()
{
    static const QList<LoadedByName> table{
        {"ActionBar.qml: file",
         "one of the sheets the file names (reminders, calendar, work app), each an overlay of the table above"},
        {"DoItMenu.qml: file",
         "one of the sheets the file names (reminders, calendar, work app), each an overlay of the table above"},
        {"PillView.qml: \"qrc:/qml/\" + slot.band.view + \".qml\"",
         "the pill's band the pill's model names (home, idle, dictation, recording, working, done, message, "
         "asking, promises, run, answer), drawn in the pill's window by the walks that bring each up; "
         "the stand-in band has no way in the app"},
        {"pill_controller.cpp: pillSource", "the pill's own view (PillView.qml), the window of the pill walks"},
        {"qml_runtime.cpp: view", "views compiled ahead of showing; none is shown from here"},
        {"view_ahead.cpp: source_",
         "the root view of a window made ahead (the Library, Settings, set-up, the meeting's notepad, the rewrite "
         "panel), handed in by its window or host; drawn by the walks that open each"},
    };
    return table;
}
