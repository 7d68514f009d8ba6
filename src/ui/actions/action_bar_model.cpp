/*
 * Works out what can be done with one section of text, and the capture it may come from, and
 * carries out the chosen action. The setters store their input and emit changed(); the getters
 * compute their answers afresh on each call, so nothing derived is kept that could go stale. News
 * from the action runner and the connectors is passed on through the same signal, which does not
 * say what changed. An action either opens a mail draft or builds a sheet; at most one sheet is
 * held, and its callback closes it and may flash a message.
 */
#include "ui/actions/action_bar_model.h"

#include "agents/action_runner.h"
#include "agents/connectors.h"
#include "agents/email_draft.h"
#include "agents/reminders_export.h"
#include "assistants/meeting_prep.h"
#include "library/context_library.h"
#include "library/text_utils.h"
#include "memory/memory_store.h"
#include "ui/actions/action_sheets.h"
#include "ui/kit/app_icons.h"

#include <QFileInfo>
#include <QLocale>
#include <QTimer>

namespace {

// Connectors waiting for a login stay in the list but disabled; sendTo() turns them down as well.
QVariantList rows(const QList<Connector> &connectors)
{
    QVariantList out;
    for (const Connector &c : connectors) {
        const bool needsLogin = c.status == Connector::Status::needsLogin;
        out << QVariantMap{{QStringLiteral("id"), c.id},
                           {QStringLiteral("title"), needsLogin ? c.app + QStringLiteral(" (log in first)") : c.app},
                           {QStringLiteral("enabled"), !needsLogin},
                           {QStringLiteral("iconSource"), AppIcon::Source::app(c.app).token()},
                           {QStringLiteral("symbol"), c.icon}};
    }
    return out;
}

} // namespace

ActionBarModel::ActionBarModel(QObject *parent) : QObject(parent)
{
    connect(&ActionRunner::shared(), &ActionRunner::runsChanged, this, &ActionBarModel::changed);
    connect(&Connectors::shared(), &Connectors::checkingChanged, this, &ActionBarModel::changed);
    connect(&Connectors::shared(), &Connectors::refreshed, this, &ActionBarModel::changed);
}

void ActionBarModel::setSectionTitle(const QString &title)
{
    if (sectionTitle_ == title)
        return;
    sectionTitle_ = title;
    emit changed();
}

void ActionBarModel::setSectionBody(const QString &body)
{
    if (sectionBody_ == body)
        return;
    sectionBody_ = body;
    emit changed();
}

void ActionBarModel::setCaptureID(const QString &id)
{
    if (captureID_ == id)
        return;
    captureID_ = id;
    emit changed();
}

// Takes the ID from the last part of the folder's path, so record and ID name the same capture.
// Unlike the other setters it compares nothing and emits on every call.
void ActionBarModel::setRecord(const CaptureRecord &record)
{
    record_ = record;
    captureID_ = QFileInfo(record.folder).fileName();
    emit changed();
}

std::optional<CaptureRecord> ActionBarModel::record() const
{
    // A record handed in is returned as it stands, without asking the library; otherwise the ID is
    // looked up on each call.
    if (record_)
        return record_;
    if (captureID_.isEmpty())
        return std::nullopt;
    return ContextLibrary::shared().record(captureID_);
}

QList<ActionItem> ActionBarModel::items() const
{
    const auto capture = record();
    // The parser gets the capture's own start time; the current time stands in when no capture is
    // known.
    return ActionItem::parse(sectionBody_, capture ? capture->meta.startedAt : QDateTime::currentDateTime());
}

std::optional<EventDraft> ActionBarModel::event() const
{
    return EventDraft::parse(sectionBody_);
}

bool ActionBarModel::showsMail() const
{
    return EmailDraft::looksLikeEmail(sectionTitle_, sectionBody_);
}

QString ActionBarModel::mailTitle() const
{
    const QString app = AppIcons::defaultAppName(QStringLiteral("mailto"));
    return app.isEmpty() ? QStringLiteral("Open Mail Draft") : QStringLiteral("Open in ") + app;
}

QString ActionBarModel::mailIcon() const
{
    return AppIcon::Source::defaultApp(QStringLiteral("mailto"), QStringLiteral("mail")).token();
}

QString ActionBarModel::remindersIcon() const
{
    return AppIcon::Source::app(QStringLiteral("Reminders")).token();
}

QString ActionBarModel::calendarIcon() const
{
    return AppIcon::Source::defaultApp(QStringLiteral("webcal"), QStringLiteral("calendar")).token();
}

QVariantList ActionBarModel::featured() const
{
    return rows(Connectors::shared().featured());
}

QVariantList ActionBarModel::others() const
{
    return rows(Connectors::shared().others());
}

QStringList ActionBarModel::menuNotes() const
{
    const auto &connectors = Connectors::shared();
    // A single usable connector is enough to suppress both notes. Otherwise a check still under
    // way changes the first line only.
    if (!connectors.usable().isEmpty())
        return {};
    return {connectors.checking() ? QStringLiteral("Checking Claude Code…") : QStringLiteral("No apps connected"),
            QStringLiteral("Add one in Claude: Settings → Connectors")};
}

QString ActionBarModel::latestRunID() const
{
    // Runs are found by the section's text, not by capture, so a new body can bring up another run
    // or none.
    const auto run = ActionRunner::shared().latest(sectionBody_);
    return run ? run->id : QString();
}

QStringList ActionBarModel::mailRecipients() const
{
    const auto capture = record();
    if (!capture)
        return {};
    const CaptureMeta &meta = capture->meta;
    // A non-empty address list on the capture is used whole, and the attendee names are then not
    // looked at.
    if (meta.attendeeEmails && !meta.attendeeEmails->isEmpty())
        return *meta.attendeeEmails;
    QStringList out;
    for (const QString &name : meta.attendees.value_or(QStringList())) {
        // A name holding an "@" is taken for an address as it is. The others are looked up below
        // and left out when no address turns up, so the result can be shorter than the attendee
        // list.
        if (name.contains(QLatin1Char('@'))) {
            out << name;
            continue;
        }
        const auto person = MeetingPrep::person(PrepEvent::Attendee{name, QString()});
        // The lookup runs even when no person matched, with the name alone to go by.
        const auto address = MemoryStore::shared().email(person ? std::optional(person->id) : std::nullopt, name);
        if (address)
            out << *address;
    }
    return out;
}

void ActionBarModel::appear()
{
    // The outcome of the refresh arrives later, through the signals forwarded by the constructor.
    Connectors::shared().refresh();
    ActionRunner::shared().load();
}

void ActionBarModel::openMail()
{
    const EmailDraft draft = EmailDraft::parse(sectionBody_, mailRecipients());
    // Only say the draft is open when the desktop took it.
    if (draft.open())
        show(AppIcons::withMailApp(QStringLiteral("Draft opened in"), QStringLiteral("your mail app")));
    else
        show(QStringLiteral("Couldn't open a mail draft. Set a default mail app."), true);
}

void ActionBarModel::addToReminders()
{
    const auto capture = record();
    const QString note = capture ? RemindersExport::note(*capture) : QStringLiteral("From Corvalint Bar: ");
    // The sheet's callback may fire after this model is gone; the QPointer is null by then and the
    // callback does nothing. The items are parsed once, when the sheet opens, so later changes to
    // the body do not reach it. Without a count the sheet closes with no message.
    QPointer<ActionBarModel> self(this);
    openSheet(QStringLiteral("reminders"), new RemindersSheetModel(items(), note, [self](std::optional<int> count) {
                  if (!self)
                      return;
                  self->closeSheet();
                  if (count)
                      self->show(QStringLiteral("Added ") + QString::number(*count) + QStringLiteral(" to Reminders"));
              }));
}

void ActionBarModel::addToCalendar()
{
    auto draft = event();
    if (!draft)
        return;
    const auto capture = record();
    // The capture's addresses only fill a gap: addresses the draft already has take precedence.
    if (draft->emails().isEmpty() && capture && capture->meta.attendeeEmails && !capture->meta.attendeeEmails->isEmpty())
        draft->with = *capture->meta.attendeeEmails;
    const QString note = QStringLiteral("Booked by Corvalint Bar after: ") + (capture ? capture->meta.title : QString());
    QPointer<ActionBarModel> self(this);
    openSheet(QStringLiteral("calendar"), new CalendarSheetModel(*draft, note, [self](std::optional<QString> text) {
                  if (!self)
                      return;
                  // Closed before the flash is shown; a missing text closes the sheet silently.
                  self->closeSheet();
                  if (text)
                      self->show(*text);
              }));
}

void ActionBarModel::sendTo(const QString &connectorID)
{
    std::optional<Connector> chosen;
    // The ID is checked against the current connectors, so one that has since disappeared or now
    // needs a login opens nothing.
    for (const Connector &c : Connectors::shared().usable())
        if (c.id == connectorID && c.status != Connector::Status::needsLogin)
            chosen = c;
    if (!chosen)
        return;
    const auto capture = record();
    ConnectorSheetModel::Request request;
    request.title = sectionTitle_;
    request.content = sectionBody_;
    if (capture) {
        request.about = capture->meta.title + QStringLiteral(" · ")
                        + TextUtils::localDateTime(capture->meta.startedAt, true, QLocale());
        request.captureID = QFileInfo(capture->folder).fileName();
    } else if (!captureID_.isEmpty()) {
        // Without a record the bare ID is still passed on, while the line about the capture stays
        // empty.
        request.captureID = captureID_;
    }
    QPointer<ActionBarModel> self(this);
    openSheet(QStringLiteral("connector-") + chosen->id, new ConnectorSheetModel(*chosen, request, [self] {
                  if (self)
                      self->closeSheet();
              }));
}

void ActionBarModel::show(const QString &text, bool failed)
{
    flash_ = text;
    flashFailed_ = failed;
    emit changed();
    // Every flash clears 4 s after itself, whatever shows by then.
    QTimer::singleShot(flashMs, this, [this] {
        // The timer is tied to this model, so this does not run once the model is destroyed.
        flash_.clear();
        flashFailed_ = false;
        emit changed();
    });
}

void ActionBarModel::openSheet(const QString &kind, QObject *sheet)
{
    // Closing first keeps to one sheet at a time. It also emits changed() with no sheet set,
    // before the second emit announces the new one.
    closeSheet();
    // The model becomes the owner, so an open sheet is destroyed along with it.
    sheet->setParent(this);
    sheet_ = sheet;
    sheetKind_ = kind;
    emit changed();
}

void ActionBarModel::closeSheet()
{
    // Deleted later, not at once: the sheet's own callback leads here, and the sheet may still be
    // running the code that called it.
    if (sheet_)
        sheet_->deleteLater();
    sheet_ = nullptr;
    sheetKind_.clear();
    emit changed();
}
