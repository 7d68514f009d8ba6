/*
 * Turns the record of one prep capture into the texts and attendee list its page shows, and passes
 * the page's actions to the notes host. A new id or a library signal leads to reload(), which
 * caches the record and brief and emits the one signal the properties share. The other texts are
 * worked out from that cache when read. The host's session signal is passed on too, so that the
 * view asks again whether recording can start.
 */
#include "ui/capture/prep_detail_model.h"

#include "library/context_library.h"
#include "ui/kit/elapsed_text.h"
#include "ui/capture/capture_dates.h"

PrepDetailModel::PrepDetailModel(QObject *parent) : QObject(parent)
{
    auto &library = ContextLibrary::shared();
    connect(&library, &ContextLibrary::capturesChanged, this, &PrepDetailModel::reload);
    // A brief is written into the capture without the list changing.
    connect(&library, &ContextLibrary::captureFilesChanged, this, [this](const QString &id) {
        if (id == captureID_)
            reload();
    });
    follow();
}

NotesHost *PrepDetailModel::host() const
{
    // A host handed in that is destroyed leaves this QPointer null, and the current one is used
    // again.
    return host_ ? host_.data() : NotesHost::current();
}

void PrepDetailModel::setHost(NotesHost *host)
{
    host_ = host;
    follow();
    reload();
}

void PrepDetailModel::follow()
{
    // Without this a host replaced by setHost() would go on emitting changed() here.
    disconnect(hostLink_);
    if (NotesHost *h = host())
        hostLink_ = connect(h, &NotesHost::sessionChanged, this, &PrepDetailModel::changed);
}

void PrepDetailModel::setCaptureID(const QString &id)
{
    if (id == captureID_)
        return;
    captureID_ = id;
    ContextLibrary::shared().showCaptures(this, id.isEmpty() ? QStringList() : QStringList{id});
    reload();
}

void PrepDetailModel::reload()
{
    auto &library = ContextLibrary::shared();
    record_ = captureID_.isEmpty() ? std::nullopt : library.record(captureID_);
    brief_ = record_ ? library.handoffs(*record_).value(QStringLiteral("prep")) : QString();
    emit changed();
}

QString PrepDetailModel::subtitle() const
{
    return record_ ? subtitle(record_->meta, QDateTime::currentDateTime()) : QString();
}

QString PrepDetailModel::subtitle(const CaptureMeta &meta, const QDateTime &now, const QLocale &locale)
{
    // The length needs a known end, and the last part a start still ahead: a meeting that starts
    // exactly at `now` gets none.
    QStringList parts{CaptureDates::weekdayMonthDayTime(meta.startedAt, locale)};
    if (meta.endedAt)
        parts << QString::number(CaptureDates::minutes(meta.startedAt, *meta.endedAt)) + QStringLiteral(" min");
    if (meta.startedAt > now)
        parts << PrepTime::phrase(meta.startedAt, now);
    return parts.join(QStringLiteral(" \u00b7 "));
}

PrepAttendee PrepDetailModel::attendee(const QString &entry, const PersonLookup &person)
{
    const bool address = entry.contains(QLatin1Char('@'));
    // An empty lookup function counts as "not found"; calling it would throw.
    const auto found = person ? person(address ? PrepEvent::Attendee{QString(), entry} : PrepEvent::Attendee{entry, QString()})
                              : std::nullopt;
    if (!found)
        return {entry, entry, QStringLiteral("Not in memory yet"), std::nullopt};
    return {entry, found->name, QStringLiteral("Open ") + found->name, found->id};
}

QList<PrepAttendee> PrepDetailModel::attendees() const
{
    QList<PrepAttendee> list;
    if (!record_)
        return list;
    const PersonLookup lookup = personLookup ? personLookup : PersonLookup(&MeetingPrep::person);
    for (const QString &entry : record_->meta.attendees.value_or(QStringList()))
        list << attendee(entry, lookup);
    return list;
}

QVariantList PrepDetailModel::attendeeMaps() const
{
    QVariantList maps;
    for (const auto &a : attendees()) {
        maps << QVariantMap{{QStringLiteral("entry"), a.entry},
                            {QStringLiteral("name"), a.name},
                            {QStringLiteral("help"), a.help},
                            {QStringLiteral("known"), a.personID.has_value()}};
    }
    return maps;
}

bool PrepDetailModel::canRecord() const
{
    NotesHost *h = host();
    // With no host there is no session in the way; startRecording() checks for the host itself.
    return !h || h->session() == nullptr;
}

void PrepDetailModel::startRecording()
{
    NotesHost *h = host();
    if (record_ && h && canRecord())
        h->startCaptureFromPrep(*record_);
}

void PrepDetailModel::openAttendee(int index)
{
    // The list is built anew, so the index is checked against the attendees as they are now.
    const auto list = attendees();
    if (index < 0 || index >= list.size() || !list.at(index).personID)
        return;
    if (NotesHost *h = host())
        h->openPage(SidebarItem::person(*list.at(index).personID));
}
