#include "speech/sound_work.h"

namespace SoundWork {

QThreadPool &pool()
{
    static QThreadPool *threads = [] {
        auto *p = new QThreadPool();  // lives to the end of the process: work may still wait for the server
        p->setMaxThreadCount(4);
        p->setObjectName(QStringLiteral("sound-work"));
        return p;
    }();
    return *threads;
}

void release(std::shared_ptr<void> object)
{
    if (!object)
        return;
    pool().start([object = std::move(object)]() mutable { object.reset(); });
}

} // namespace SoundWork
