#include "assistants/meeting_prep.h"

#include "library/app_log.h"

#include <cstdlib>

MeetingPrep &MeetingPrep::shared()
{
    static auto *instance = new MeetingPrep();
    return *instance;
}

MeetingPrep::MeetingPrep() = default;

void MeetingPrep::start()
{
    if (!timer_) {
        timer_ = new QTimer(this);
        timer_->setInterval(30000);
        connect(timer_, &QTimer::timeout, this, [this] { refresh(); });
        timer_->start();
    }
    refresh();
}

void MeetingPrep::refresh(const QDateTime &now)
{
    if (!source || !hasAccess || !hasAccess()) {
        if (!agenda_.isEmpty() || !upcoming_.isEmpty()) {
            AppLog::write(QStringLiteral("INFO"), QStringLiteral("prep"), QStringLiteral("no calendar access (0)"));
            agenda_.clear();
            upcoming_.clear();
            emit agendaChanged();
            emit upcomingChanged();
        }
        return;
    }
    const QDateTime from = now.addSecs(-14400);
    const QDateTime to = QDateTime(now.toLocalTime().date().addDays(2), QTime(0, 0));
    const QList<PrepEvent> agenda = PrepEvent::agenda(source(from, to));
    QList<PrepEvent> upcoming;
    for (const PrepEvent &e : agenda) {
        if (!e.attendees.isEmpty() && e.start < now.addSecs(43200))
            upcoming.append(e);
    }
    if (agenda != agenda_) {
        agenda_ = agenda;
        AppLog::write(QStringLiteral("INFO"), QStringLiteral("prep"),
                      QStringLiteral("agenda: %1 events through tomorrow, %2 with people")
                          .arg(agenda.size())
                          .arg(upcoming.size()));
        emit agendaChanged();
    }
    if (upcoming != upcoming_) {
        upcoming_ = upcoming;
        emit upcomingChanged();
    }
}

std::optional<PrepEvent> MeetingPrep::eventNow(const QDateTime &now)
{
    refresh(now);
    return eventNow(upcoming_, now);
}

std::optional<PrepEvent> MeetingPrep::eventNow(const QList<PrepEvent> &upcoming, const QDateTime &now)
{
    std::optional<PrepEvent> best;
    qint64 bestDistance = 0;
    for (const PrepEvent &e : upcoming) {
        if (e.start.addSecs(-600) > now || e.end < now)
            continue;
        const qint64 distance = std::llabs(now.secsTo(e.start));
        if (!best || distance < bestDistance) {
            best = e;
            bestDistance = distance;
        }
    }
    return best;
}
