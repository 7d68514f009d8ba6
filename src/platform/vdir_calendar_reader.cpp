#include "platform/vdir_calendar_reader.h"

#include "platform/vdir_calendar.h"
#include "platform/vdir_calendar_watcher.h"

#include <QPointer>

VdirCalendarReader::VdirCalendarReader(const QString &root, QObject *parent)
    : QObject(parent)
    , root_(root)
    , watcher_(new VdirCalendarWatcher(root, this))
{
    pool_.setMaxThreadCount(1);
    connect(watcher_, &VdirCalendarWatcher::changed, this, &VdirCalendarReader::rescan);
    rescan();
}

VdirCalendarReader::~VdirCalendarReader()
{
    ++*generation_;  // a read under way stops at its next file
    pool_.waitForDone();
}

QList<CalendarOccurrence> VdirCalendarReader::occurrences(const QDateTime &from, const QDateTime &to)
{
    rescan();
    return VdirCalendar(root_).cachedOccurrences(from, to);
}

void VdirCalendarReader::rescan()
{
    const quint64 mine = ++*generation_;
    ++pending_;
    const QPointer<VdirCalendarReader> self(this);
    pool_.start([this, self, mine, generation = generation_, root = root_] {
        const auto cancelled = [&] { return generation->load() != mine; };
        const VdirCalendar calendar(root);
        if (!cancelled())
            calendar.read(cancelled);
        // A change is announced once, whichever read (this one, or another
        // thread's own) found it. The counter goes down on the main thread,
        // after changed(): once busy() is false, every read has been announced.
        const quint64 version = calendar.version();
        QMetaObject::invokeMethod(
            self, [this, version] {
                if (version != announced_) {
                    announced_ = version;
                    emit changed();
                }
                --pending_;
            },
            Qt::QueuedConnection);
    });
}
