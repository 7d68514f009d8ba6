#include "recording/call_detector.h"

#include "library/app_log.h"

#include <QTimer>

// The polling loop of the call detector: every 2 s it looks at who holds the
// microphone and announces when a call starts and ends.

namespace {

constexpr int kPollMilliseconds = 2000;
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
    timer = std::make_unique<QTimer>();
    timer->setInterval(kPollMilliseconds);
    connect(timer.get(), &QTimer::timeout, this, &CallDetector::tick);
    timer->start();
}

void CallDetector::tick()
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
