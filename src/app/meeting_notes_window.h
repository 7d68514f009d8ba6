#pragma once
#include "ui/notes/meeting_notes_state.h"
#include "ui/capture/notes_host.h"
#include "ui/windows/view_ahead.h"

#include <QRect>
#include <QString>

#include <memory>

class AppModel;
class QQuickItem;
class QQuickView;

// The note views' way to the app model.
class AppNotesHost : public NotesHost
{
    Q_OBJECT
public:
    explicit AppNotesHost(AppModel &model, QObject *parent = nullptr);
    RecordingSession *session() const override;
    HandoffRuns &engineRuns() override;
    void openInLibrary(const QString &captureID) override;
    void openAsk(const QString &captureID) override;
    void runEngineInPill(const Engine &engine, const QString &captureID) override;
    std::optional<QString> finishingCaptureID() const override;
    void openPage(const SidebarItem &item) override;
    void stopCapture() override;
    void startCaptureFromPrep(const CaptureRecord &brief) override;

private:
    void followSession();
    AppModel &model_;
    QList<QMetaObject::Connection> sessionLinks_;
};

// The one small notepad window beside a meeting: made ahead at rest
// (makeAhead) or else on its first show, then only hidden and shown again,
// switched from capture to capture. Its size and place are remembered under
// "PelkoMeetingNotes". Main thread only.
class MeetingNotesWindow
{
public:
    static MeetingNotesWindow &shared();
    static constexpr QSize size{440, 620};
    static constexpr QSize minimumSize{360, 420};
    static inline const QString settingsKey = QStringLiteral("PelkoMeetingNotes");

    MeetingNotesState state;

    // Shows the capture on the tab; without `activate` the window comes to
    // the front without taking the keyboard from the app the user is in.
    void show(const QString &captureID, MeetingNotesTab tab, bool activate);
    // Hides the window when it shows that capture.
    void close(const QString &captureID);
    // Makes the window and its view without showing it, at the app's rests;
    // `done` runs once it is drawn unseen (or was shown meanwhile).
    void makeAhead(ViewAhead::AtRest atRest, std::function<void()> done = {});
    QQuickView *window() const { return window_.get(); }
    QQuickItem *rootItem() const;

    // Top right of the usable area: 24 in from the right, 56 down from the top.
    static QRect defaultGeometry(const QRect &available);
    // The remembered place, grown to the minimum size, when a strip of its top
    // edge (where it is dragged) lies on one of the screens' usable areas;
    // else `fallback`, so a window left on a screen since unplugged comes back.
    static QRect restoredGeometry(const QRect &saved, const QList<QRect> &screens, const QRect &fallback);

private:
    QQuickView *makeWindow();
    void remember();
    void showTitle();
    std::unique_ptr<QQuickView> window_;
    std::unique_ptr<ViewAhead> view_;
};
