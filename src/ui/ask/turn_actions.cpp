/*
 * Builds the action menu of one chat answer and carries out the row picked. The answer is looked
 * up afresh through the turns model and index at each use, so nothing here caches its text.
 * Picking a row parses that text into to-dos, a mail draft or an event, or passes it whole to a
 * connector. Mail is opened at once; the other targets open a sheet model, of which one at most is
 * current. Sheets report back through callbacks that close them, and messages go to the turn's
 * footer.
 */
#include "ui/ask/turn_actions.h"

#include "agents/action_items.h"
#include "agents/connectors.h"
#include "agents/email_draft.h"
#include "agents/event_draft.h"
#include "memory/memory_store.h"
#include "ui/actions/action_sheets.h"
#include "ui/core/ask_service.h"
#include "ui/ask/ask_views.h"
#include "ui/kit/app_icons.h"

namespace {

// An app that still needs a login stays listed but disabled, with the reason in its title. All
// these rows share one kind, so the id is what tells them apart.
QVariantMap connectorRow(const Connector &c)
{
    const bool needsLogin = c.status == Connector::Status::needsLogin;
    return {{"kind", QStringLiteral("connector")},
            {"id", c.id},
            {"title", needsLogin ? c.app + QStringLiteral(" (log in first)") : c.app},
            {"enabled", !needsLogin},
            {"iconSource", AppIcon::Source::app(c.app).token()},
            {"symbol", c.icon}};
}

// The kind doubles as the id, and for these rows it is also the target that perform() compares
// against.
QVariantMap fixedRow(const QString &kind, const QString &title, const AppIcon::Source &icon, const QString &symbol)
{
    return {{"kind", kind}, {"id", kind}, {"title", title}, {"enabled", true}, {"iconSource", icon.token()},
            {"symbol", symbol}};
}

} // namespace

TurnActionsModel::TurnActionsModel(QObject *parent) : QObject(parent)
{
    // Rows depend on the connector list as well as on the answer, so both signals are passed on as
    // changed(), which makes bound views read rows() and others() again.
    connect(&Connectors::shared(), &Connectors::allChanged, this, &TurnActionsModel::changed);
    connect(&Connectors::shared(), &Connectors::refreshed, this, &TurnActionsModel::changed);
}

void TurnActionsModel::setTurns(ChatTurnsModel *turns)
{
    if (turns == turns_)
        return;
    turns_ = turns;
    emit changed();
}

void TurnActionsModel::setIndex(int index)
{
    if (index == index_)
        return;
    index_ = index;
    emit changed();
}

// Empty without a turns model, which includes one destroyed meanwhile, since the QPointer then
// reads null.
std::optional<AskAnswer> TurnActionsModel::answer() const
{
    return turns_ ? turns_->askAnswer(index_) : std::nullopt;
}

// The date of the turn itself, so that an old answer's to-dos are parsed against the day it was
// given. The bounds check covers the initial index of -1 and a thread that has fewer turns than
// the index; both fall back to the current time.
QDateTime TurnActionsModel::madeOn() const
{
    if (turns_) {
        if (const auto thread = AskService::shared().thread(turns_->threadID()); thread && index_ >= 0
                                                                                  && index_ < thread->turns.size())
            return thread->turns[index_].date;
    }
    return QDateTime::currentDateTime();
}

QVariantList TurnActionsModel::rows() const
{
    QVariantList out{
        fixedRow(QStringLiteral("reminders"), QStringLiteral("Add to Reminders"),
                 AppIcon::Source::app(QStringLiteral("Reminders")), QStringLiteral("checklist")),
        fixedRow(QStringLiteral("mail"), AppIcons::withMailApp(QStringLiteral("Draft in"), QStringLiteral("your mail app")),
                 AppIcon::Source::defaultApp(QStringLiteral("mailto"), QStringLiteral("mail")),
                 QStringLiteral("envelope"))};
    const auto a = answer();
    // Parses the whole answer at each call, only to decide whether the row appears; perform()
    // parses again for the event itself.
    if (a && EventDraft::parse(a->text))
        out << fixedRow(QStringLiteral("calendar"), QStringLiteral("Add to Calendar"),
                        AppIcon::Source::defaultApp(QStringLiteral("webcal"), QStringLiteral("calendar")),
                        QStringLiteral("calendar.badge.plus"));
    const auto &connectors = Connectors::shared();
    if (!connectors.usable().isEmpty())
        out << QVariantMap{{"kind", QStringLiteral("divider")}, {"id", QStringLiteral("divider")}};
    for (const Connector &c : connectors.featured())
        out << connectorRow(c);
    return out;
}

QVariantList TurnActionsModel::others() const
{
    QVariantList out;
    for (const Connector &c : Connectors::shared().others())
        out << connectorRow(c);
    return out;
}

// A person without a known address is skipped, so the result can be shorter than the list of
// people, or empty.
QStringList TurnActionsModel::recipients(const QList<AskSource> &sources)
{
    QStringList out;
    for (const AskSource &s : sources) {
        if (s.item.kind != SidebarItem::Kind::person)
            continue;
        if (const auto email = MemoryStore::shared().email(s.item.id, s.title))
            out << *email;
    }
    return out;
}

void TurnActionsModel::show(const QString &text)
{
    if (turns_)
        turns_->show(index_, text);
}

void TurnActionsModel::perform(const QString &target)
{
    const auto a = answer();
    if (!a)
        return;
    // The sheet callbacks below may run long after this call returns, so they hold a guarded
    // pointer and do nothing once the model is gone.
    QPointer<TurnActionsModel> self(this);
    if (target == QLatin1String("reminders")) {
        const QList<ActionItem> items = ActionItem::parse(a->text, madeOn());
        if (items.isEmpty()) {
            show(QStringLiteral("No to-dos in this answer"));
            return;
        }
        const QString note = QStringLiteral("From Ask Corvalint Bar: ") + a->question;
        // The callback's count is empty when nothing is to be reported: the sheet then closes
        // without a footer message.
        openSheet(target, new RemindersSheetModel(items, note, [self](std::optional<int> count) {
                      if (!self)
                          return;
                      self->closeSheet();
                      if (count)
                          self->show(QStringLiteral("Added ") + QString::number(*count) + QStringLiteral(" to Reminders"));
                  }));
    } else if (target == QLatin1String("mail")) {
        const EmailDraft draft = EmailDraft::parse(a->text, recipients(a->sources));
        // Only say the draft is open when the desktop took it.
        show(draft.open() ? AppIcons::withMailApp(QStringLiteral("Draft opened in"), QStringLiteral("your mail app"))
                          : QStringLiteral("No mail app could open the draft"));
    } else if (target == QLatin1String("calendar")) {
        const auto event = EventDraft::parse(a->text);
        // The menu offers this row only when an event parses, but perform() accepts any target at
        // any time, so the parse is checked again.
        if (!event) {
            show(QStringLiteral("No time found in this answer"));
            return;
        }
        const QString note = QStringLiteral("Booked by Corvalint Bar: ") + a->question;
        openSheet(target, new CalendarSheetModel(*event, note, [self](std::optional<QString> text) {
                      if (!self)
                          return;
                      self->closeSheet();
                      if (text)
                          self->show(*text);
                  }));
    } else if (target.startsWith(QLatin1String("connector-"))) {
        // 10 is the length of "connector-": "connector-abc" gives the id "abc". An id not among
        // the usable connectors falls through the loop and does nothing.
        const QString id = target.mid(10);
        for (const Connector &c : Connectors::shared().usable()) {
            if (c.id != id)
                continue;
            // The row is disabled in this state, yet a call can still arrive here, so it is
            // refused with a message instead of opening a sheet.
            if (c.status == Connector::Status::needsLogin) {
                show(QStringLiteral("Log in to ") + c.app + QStringLiteral(" in Claude Code first"));
                return;
            }
            ConnectorSheetModel::Request request;
            request.title = a->question;
            request.content = a->text;
            request.about = QStringLiteral("Ask Corvalint Bar answer to: ") + a->question;
            request.askThread = a->thread;
            openSheet(target, new ConnectorSheetModel(c, request, [self] {
                          if (self)
                              self->closeSheet();
                      }));
            return;
        }
    }
}

// Takes ownership of the sheet by parenting it to this model. The previous sheet is closed first,
// so replacing one emits sheetChanged() twice: once with no sheet, once with the new one.
void TurnActionsModel::openSheet(const QString &kind, QObject *sheet)
{
    closeSheet();
    sheet->setParent(this);
    sheet_ = sheet;
    sheetKind_ = kind;
    emit sheetChanged();
}

void TurnActionsModel::closeSheet()
{
    // The kind is tested too because the sheet pointer clears itself if the sheet is destroyed
    // elsewhere; the leftover kind must still be reset and announced.
    if (!sheet_ && sheetKind_.isEmpty())
        return;
    // Deferred deletion, because this is reached from the sheet's own callback, and deleting it at
    // once would destroy the object whose code may still be running.
    if (sheet_)
        sheet_->deleteLater();
    sheet_ = nullptr;
    sheetKind_.clear();
    emit sheetChanged();
}
