#pragma once
#include "library/prep_event.h"
#include "ui/pill/pill_layout.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

// The texts of the pill's offers: a call that was detected, a brief that is
// ready, a call that ended while recording (one generic offer form), and a
// meeting about to start (the meeting form). Pure functions of the mode and
// the current time; the forms' buttons go through the pill's model.
struct OfferForm
{
    QString symbol;
    QString icon;      // an app-icon token; empty: none, the symbol shows
    QString title;
    QString detail;    // empty: no detail run
    QString secondary; // dismisses the pill
    QString primary;

    // The offer of an offerCapture, prep or callEnded mode; none for the
    // others. `callBundleID` is the call detector's id of the call app.
    static std::optional<OfferForm> of(const PillMode &mode, const QDateTime &now,
                                       const std::optional<QString> &callBundleID);
    QVariantMap toMap() const;
};

struct MeetingForm
{
    QString title;
    QString detail;    // "starts in 5 min · Zoom"
    QString icon;      // the meeting app of the link, else Calendar
    QString with;      // "with " and the first three attendees; empty without any
    std::optional<QString> briefID;
    QString primary;   // "Join & take notes" with a link, else "Take notes"

    static MeetingForm of(const MeetingOffer &offer, const QDateTime &now);
    QVariantMap toMap() const;
};
