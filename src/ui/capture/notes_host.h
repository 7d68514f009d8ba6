#pragma once
#include "library/capture_record.h"
#include "library/engine.h"
#include "recording/recording_session.h"
#include "ui/handoffs/handoff_runs.h"
#include "ui/core/sidebar_item.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

// What the note views need of the application: the recording in progress, the
// engine runs, and the places a note page sends the user. The app model
// stands behind it in the app; tests hand in their own.
class NotesHost : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    static NotesHost *current();
    static void setCurrent(NotesHost *host);

    virtual RecordingSession *session() const = 0;
    virtual HandoffRuns &engineRuns() = 0;
    virtual void openInLibrary(const QString &captureID) = 0;
    virtual void openAsk(const QString &captureID) = 0;
    virtual void runEngineInPill(const Engine &engine, const QString &captureID) = 0;
    // The capture whose recording is being stopped and saved, if any.
    virtual std::optional<QString> finishingCaptureID() const { return std::nullopt; }
    // Shows a person's or project's page in the Library window.
    virtual void openPage(const SidebarItem &) {}
    // Stops the running recording and saves it; nothing when none runs.
    virtual void stopCapture() {}
    // Starts recording the meeting a prep capture was written for.
    virtual void startCaptureFromPrep(const CaptureRecord &) {}

signals:
    // The recording started, stopped, or its lines moved on.
    void sessionChanged();
};

// What every view of a capture's notes derives on each draw.
struct NoteFacts
{
    QString captureID;
    QString enhanceEngineID;        // the library's enhance engine, "notes" without one
    RecordingSession *live = nullptr;  // the recording of this capture, if it runs
    std::optional<EngineRunState> run;  // the enhance run
    std::optional<QString> enhanced;    // the enhance engine's hand-off

    static NoteFacts of(const QString &captureID, NotesHost *host);
    bool enhancing() const { return run && !run->failed; }
};

namespace NoteTexts {
// The text the recording status quotes: the first non-blank partial text,
// else the last final line; none when that is empty. Cut to its last 80
// characters.
std::optional<QString> latestLine(const RecordingSession &session);
// "Today", "Yesterday", else the short month and day.
QString day(const QDateTime &date, const QDate &today = QDate::currentDate());
// Whole minutes, halves away from zero, at least 1, and " min".
QString minutes(qint64 seconds);
} // namespace NoteTexts
