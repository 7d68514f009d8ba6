#pragma once
#include "library/voices.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// What a background assistant needs of the app around it. The app hands in
// its model's answers; tests hand in their own. Unset members read as
// "nothing recording", "no voice", the system clock, and do nothing.
struct AssistantHooks
{
    std::function<QDateTime()> clock;
    // True while a recording runs.
    std::function<bool()> recording;
    // A short pill message; it returns to rest after `seconds`, leaving
    // nothing for the inbox.
    std::function<void(const QString &text, bool isError, double seconds)> showMessage;
    // The writing voice chosen in the settings.
    std::function<std::optional<Voice>()> selectedVoice;

    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }
    bool isRecording() const { return recording && recording(); }
    void message(const QString &text, bool isError, double seconds) const
    {
        if (showMessage)
            showMessage(text, isError, seconds);
    }
    std::optional<Voice> voice() const { return selectedVoice ? selectedVoice() : std::nullopt; }
};
