/*
 * Turns a pill mode or a meeting offer into the texts and icon tokens its form shows, and into
 * maps for QML. The current time is passed in, so the same input and time give the same wording.
 * No button is wired here: the forms carry only the labels.
 */
#include "ui/pill/offer_forms.h"

#include "library/meeting_link.h"
#include "ui/kit/elapsed_text.h"
#include "ui/kit/app_icons.h"

namespace {

QString token(const std::optional<AppIcon::Source> &source)
{
    return source ? source->token() : QString();
}

} // namespace

std::optional<OfferForm> OfferForm::of(const PillMode &mode, const QDateTime &now,
                                       const std::optional<QString> &callBundleID)
{
    using K = PillMode::Kind;
    switch (mode.kind) {
    case K::offerCapture:
        // The values fill the fields by position (symbol, icon, title, detail, secondary,
        // primary), so reordering the struct would silently swap texts.
        return OfferForm{QStringLiteral("phone.fill"), token(AppIcons::meeting(mode.text, callBundleID)),
                         QStringLiteral("Meeting detected"), mode.text, QStringLiteral("Not now"),
                         QStringLiteral("Take notes")};
    case K::prep:
        return OfferForm{QStringLiteral("calendar"), AppIcon::Source::app(QStringLiteral("Calendar")).token(),
                         mode.text, PrepTime::phrase(mode.start, now) + QStringLiteral(" · brief ready"),
                         QStringLiteral("Not now"), QStringLiteral("Open brief")};
    case K::callEnded:
        // The empty icon token makes the form show its symbol.
        return OfferForm{QStringLiteral("phone.down.fill"), QString(), QStringLiteral("Call ended"),
                         QStringLiteral("still recording"), QStringLiteral("Keep going"),
                         QStringLiteral("Stop & enhance")};
    default:
        return std::nullopt;
    }
}

QVariantMap OfferForm::toMap() const
{
    return {{QStringLiteral("symbol"), symbol},       {QStringLiteral("icon"), icon},
            {QStringLiteral("title"), title},         {QStringLiteral("detail"), detail},
            {QStringLiteral("secondary"), secondary}, {QStringLiteral("primary"), primary}};
}

MeetingForm MeetingForm::of(const MeetingOffer &offer, const QDateTime &now)
{
    const PrepEvent &event = offer.event;
    MeetingForm form;
    form.title = event.title;
    const QString phrase = PrepTime::phrase(event.start, now);
    // "starts " is put only before a time still ahead: five minutes before, the detail begins
    // "starts in 5 min"; from the start on, the phrase stands alone.
    QStringList parts{event.start > now ? QStringLiteral("starts ") + phrase : phrase};
    if (event.link) {
        // A link whose app is not recognised adds no part, yet the button below still offers to
        // join.
        if (const auto app = MeetingLink::app(*event.link))
            parts << *app;
    }
    form.detail = parts.join(QStringLiteral(" · "));
    form.icon = AppIcons::forEvent(event).token();
    const QStringList names = event.attendeeNames();
    // mid(0, 3) takes what there is: two attendees give both names, five give the first three with
    // no sign of the rest.
    if (!names.isEmpty())
        form.with = QStringLiteral("with ") + names.mid(0, 3).join(QStringLiteral(", "));
    form.briefID = offer.briefID;
    form.primary = event.link ? QStringLiteral("Join & take notes") : QStringLiteral("Take notes");
    return form;
}

QVariantMap MeetingForm::toMap() const
{
    // QML gets an empty string for a missing brief; hasBrief tells the two apart.
    return {{QStringLiteral("title"), title},
            {QStringLiteral("detail"), detail},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("with"), with},
            {QStringLiteral("briefID"), briefID.value_or(QString())},
            {QStringLiteral("hasBrief"), briefID.has_value()},
            {QStringLiteral("primary"), primary}};
}
