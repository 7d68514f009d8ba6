#include "library/workers.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace Workers {

namespace {

QThreadPool *made = nullptr;

// As the application object ends it waits for Qt's global pool; work of
// ours still running then would outlive what it uses, so it is waited for
// at the same point.
void waitAtTheEnd()
{
    if (made)
        made->waitForDone();
}

} // namespace

QThreadPool *pool()
{
    static const bool once = [] {
        made = new QThreadPool;  // lives as long as the process
        made->setObjectName(QStringLiteral("workers"));
        qAddPostRoutine(waitAtTheEnd);
        return true;
    }();
    (void)once;
    return made;
}

} // namespace Workers
