#include "speech/sound_work.h"

#include "library/workers.h"

#include <QThreadPool>

namespace SoundWork {

QThreadPool &pool()
{
    // Lives to the end of the process: work may still wait for the server.
    static QThreadPool &threads = [] () -> QThreadPool & {
        QThreadPool &p = Workers::lastingPool(4);
        p.setObjectName(QStringLiteral("sound-work"));
        return p;
    }();
    return threads;
}

void release(std::shared_ptr<void> object)
{
    if (!object)
        return;
    pool().start([object = std::move(object)]() mutable { object.reset(); });
}

} // namespace SoundWork
