#pragma once
#include "dictation/active_window.h"

#include <QDateTime>
#include <QList>
#include <QObject>

#include <optional>

// System-wide dictation as the rest of the app sees it: its phase, the
// window that will receive the text, the recent input levels and when it
// began. Until dictation itself is built it stays idle. Main thread only.
class BarDictation : public QObject
{
    Q_OBJECT
public:
    enum class Phase { idle, starting, listening, finishing };

    static BarDictation &shared();

    Phase phase() const { return phase_; }
    // Anything but idle.
    bool isActive() const { return phase_ != Phase::idle; }
    // The window the dictated text goes to.
    const std::optional<WindowInfo> &target() const { return target_; }
    // The recent input levels, oldest first, each 0 to 1.
    const QList<float> &levels() const { return levels_; }
    QDateTime startedAt() const { return startedAt_; }
    // Dictation is active and the pill is not on its home page: the pill
    // shows the dictation band.
    bool showsHUD() const { return isActive() && !pillHome_; }
    // The app tells whether the pill shows its home page.
    void setPillHome(bool home);

    // How the user holds dictation, for every text that mentions it:
    // "Right Ctrl", or "Right Ctrl or middle mouse" when the middle button is
    // turned on (settings "dictationHoldKey", a keysym name, default
    // "Control_R", and "dictationMiddleButton", default off).
    static QString triggerNames();

signals:
    void changed();

private:
    Phase phase_ = Phase::idle;
    std::optional<WindowInfo> target_;
    QList<float> levels_;
    QDateTime startedAt_;
    bool pillHome_ = false;
};
