#include "app/app_model.h"
#include "library/app_log.h"
#include "library/settings.h"
#include "recording/call_apps.h"

#include <QPointer>
#include <QTimer>

// The polling loop of the call detector: every 2 s it looks at who holds the
// microphone and drives the app model from what it sees.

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
    AppModel &model = AppModel::shared();
    const auto found = meetingCallUsingMic();

    if (found) {
        silentTicks = 0;
        if (activeApp_)
            return;  // the call goes on, whichever app holds the microphone now
        const auto &[name, bundleID] = *found;
        setActive(name, bundleID);
        RecordingSession *session = model.session();
        if (session)
            session->noteCallApp(name, bundleID);
        logCalls(name + QStringLiteral(" is using the mic recording=")
                 + (session ? QStringLiteral("true") : QStringLiteral("false")));
        if (session)
            return;
        if (Settings::shared().flag(QStringLiteral("autoRecordCalls")))
            model.takeNotes(NoteSurface::beside);
        else
            model.offerCapture(name);
        return;
    }

    if (!activeApp_)
        return;
    if (++silentTicks <= kSilentTicksBeforeEnd)
        return;
    silentTicks = 0;
    setActive(std::nullopt, std::nullopt);
    logCalls(QStringLiteral("call ended"));
    RecordingSession *session = model.session();
    if (!session)
        return;
    if (session->isCall()) {
        // Stopping takes a while; the poll returns at once. A recording
        // started in between is not the call's and keeps running.
        QTimer::singleShot(0, &model, [model = QPointer<AppModel>(&model), session] {
            if (model && model->session() == session)
                model->stopCapture();
        });
    } else {
        model.callEnded();
    }
}
