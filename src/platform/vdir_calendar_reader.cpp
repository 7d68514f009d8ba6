#include "platform/vdir_calendar_reader.h"

#include "library/workers.h"
#include "platform/vdir_calendar.h"
#include "platform/vdir_calendar_watcher.h"

#include <QPointer>

namespace {

// The window worked out after each read: what meeting prep, the pill, Ask
// and the Today page's first pages ask for.
constexpr qint64 kBackSeconds = 12 * 3600;
constexpr int kAheadDays = 14;
// While a folder of the tree goes unwatched, its files are looked at every
// minute. While the watcher sees them all, only the window moves on with the
// clock: it is worked out with half a day to spare on each side, so an
// hour's step keeps it ahead.
constexpr int kAgainMs = 60 * 1000;
constexpr int kAgainWatchedMs = 60 * 60 * 1000;

} // namespace

VdirCalendarReader::VdirCalendarReader(const QString &root, QObject *parent)
    : QObject(parent)
    , root_(root)
    , watcher_(new VdirCalendarWatcher(root, this))
    , pool_(Workers::ownPool(1))
{
    connect(watcher_, &VdirCalendarWatcher::changed, this, [this] {
        rescan();
        followWatcher();
    });
    connect(&again_, &QTimer::timeout, this, [this] { rescan(!watcher_->complete()); });
    followWatcher();
    rescan();
}

void VdirCalendarReader::followWatcher()
{
    const int wanted = watcher_->complete() ? kAgainWatchedMs : kAgainMs;
    if (!again_.isActive() || again_.interval() != wanted)
        again_.start(wanted);
}

VdirCalendarReader::~VdirCalendarReader()
{
    ++*generation_;  // a read under way stops at its next file
    pool_->waitForDone();
}

QList<CalendarOccurrence> VdirCalendarReader::occurrences(const QDateTime &from, const QDateTime &to) const
{
    return VdirCalendar(root_).cachedOccurrences(from, to);
}

void VdirCalendarReader::rescan(bool files)
{
    // A read of the files this one cancels is owed until one ends.
    files = files || filesOwed_;
    filesOwed_ = files;
    const quint64 mine = ++*generation_;
    ++pending_;
    const QPointer<VdirCalendarReader> self(this);
    const QDateTime now = QDateTime::currentDateTime();
    const VdirCalendar::Window window{now.addSecs(-kBackSeconds), now.addDays(kAheadDays)};
    pool_->start([this, self, mine, window, files, generation = generation_, root = root_] {
        const auto cancelled = [&] { return generation->load() != mine; };
        const VdirCalendar calendar(root);
        if (!cancelled())
            calendar.read(cancelled, window, !files);
        // A change is announced once, whichever read (this one, or another
        // thread's own) found it. The counter goes down on the main thread,
        // after changed(): once busy() is false, every read has been announced.
        const quint64 version = calendar.version();
        const bool read = !cancelled();
        QMetaObject::invokeMethod(
            self, [this, version, read, mine, files] {
                if (read && files && mine == generation_->load())
                    filesOwed_ = false;
                if (version != announced_) {
                    announced_ = version;
                    emit changed();
                }
                --pending_;
            },
            Qt::QueuedConnection);
    });
}
