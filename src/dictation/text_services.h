#pragma once
#include "dictation/active_window.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TextActionState;

// The way selected text of any program reaches a text action: a request
// names one of seven messages (the global hot key sends "runEngine"; a
// desktop shortcut can send any of them with `corvalint-bar --service NAME`).
// The selection is the X PRIMARY selection at the time of the request; the
// source is the window that was active then, none when it is ours.
class TextServices
{
public:
    struct Hooks
    {
        std::function<std::optional<QString>()> selection;  // the PRIMARY selection's text
        ActiveWindows *windows = nullptr;
        std::function<bool(const WindowInfo &)> isOwnWindow;
        std::function<void(const QString &)> showError;  // in the pill
        std::function<void()> present;                   // brings up the rewrite panel
    };

    inline static const QString noSelection = QStringLiteral("Select some text first.");

    // "fixGrammar", ..., "runEngine"; in the order they are listed.
    static QStringList messages();
    // The engine a message runs: none for "runEngine" (the picker); an unknown
    // message gives nothing at all.
    static std::optional<std::optional<QString>> engineFor(const QString &message);

    // Handles one request; false (and nothing happens) for an unknown message.
    static bool open(const QString &message, TextActionState &state, const Hooks &hooks);
};
