#pragma once
// The app as the desktop walks go through it (every help tip, every
// control's press): its test hooks on, its error output kept, no reminder
// of the promises nor search for the day's ideas of its own (the pill each
// shows would lie over the Library, at an hour of the day), a fake
// agent on PATH, and content for every kind of place. A walk adds only what
// it alone needs.
#include "desktop_fixture.h"

#include "library/capture_record.h"

namespace TestSupport {

class WalkFixture : public DesktopFixture
{
public:
    // Writes the content into the fresh home: the people, a company, a
    // project, promises and ideas of tests/fixtures/pages; a meeting
    // "Budget review" with its transcript, enhanced notes and a recording;
    // a spoken note "Budget chat" whose follow-up holds an event and an
    // action item (its page has a tab of hand-offs); and an engine of the
    // user's own, "Standup recap", among the built-in ones.
    WalkFixture();

    // Whether all of it was written (the fake agent too).
    bool made = false;
    CaptureRecord meeting;
    CaptureRecord spoken;
    // The spoken note's follow-up: an event tomorrow at 15:00 and an action
    // item, in markdown.
    QString followUp;
    // The user's engine's file.
    QString engine;

    // Every place of the Library as the app lists them, those that take an
    // id with a sample of the content ("today", "person/ana-lima"); a
    // place of a kind with no sample as "<kind>/", which no page answers.
    QStringList places() const;
    // Opens a place with a second start; true once the Library logged its
    // page (Today shows already at the start).
    bool open(const QString &place) const;
    // Opens Settings from the Library window (Ctrl+,), turns its page down
    // with the wheel until `button` shows whole and stands still (the page
    // glides after a turn), and presses it. `seen`, when given, is called
    // with "settings" once Settings is open and with "settings, below" once
    // the button shows. The empty text when all went well, else the step
    // that failed.
    QString pressInSettings(const QString &button, const std::function<void(const QString &part)> &seen = {}) const;
};

} // namespace TestSupport
