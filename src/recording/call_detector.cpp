#include "recording/call_detector.h"

#include "library/app_log.h"
#include "library/settings.h"

#include <QTimer>

// The call detector's loop: it looks at who holds the microphone and
// announces when a call starts and ends.

namespace {

// A call ends on the third poll in a row without a call app.
constexpr int kSilentTicksBeforeEnd = 2;

void logCalls(const QString &message)
{
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("calls"), message);
}

} // namespace

void CallDetector::start()
{
    if (timer)
        return;
    timer = std::make_unique<QTimer>(this);
    timer->setInterval(pollMilliseconds);
    connect(timer.get(), &QTimer::timeout, this, &CallDetector::tick);
    // During a call the poll counts its end; a change seen then waits for it.
    watched_ = InputProcessSource::current().watchChanges([this] {
        if (!activeApp_)
            tick();
    });
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString &key) {
        if (key == QLatin1String("offerCallCapture") && !activeApp_)
            tick();
    });
    if (watched_)
        tick();  // sets the timer going
    else
        timer->start();
}

void CallDetector::tick()
{
    poll();
    // With changes reported the poll runs fast only while a call goes on;
    // outside one nothing polls while the source hears its server.
    if (watched_ && timer) {
        if (!activeApp_ && InputProcessSource::current().hearsChanges()) {
            timer->stop();
            return;
        }
        const int wanted = activeApp_ ? pollMilliseconds : slowLookMilliseconds;
        if (!timer->isActive() || timer->interval() != wanted)
            timer->start(wanted);
    }
}

void CallDetector::poll()
{
    if (!isEnabled())
        return;
    const auto found = meetingCallUsingMic();

    if (found) {
        silentTicks = 0;
        if (activeApp_)
            return;  // the call goes on, whichever app holds the microphone now
        const auto &[name, bundleID] = *found;
        setActive(name, bundleID);
        emit callStarted(name, bundleID);
        return;
    }

    if (!activeApp_)
        return;
    if (++silentTicks <= kSilentTicksBeforeEnd)
        return;
    silentTicks = 0;
    setActive(std::nullopt, std::nullopt);
    logCalls(QStringLiteral("call ended"));
    emit callEnded();
}
