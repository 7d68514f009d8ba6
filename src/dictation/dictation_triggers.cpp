/*
 * Reduces raw key and button events to three callbacks: hold on or off, toggle and cancel.
 * handle() records what is down in hold_ and, for the key, runs a 250 ms timer; the timer, Space
 * or the middle button then turns the press into a hold through beginHold(). holding_ remembers
 * that a begin was posted, so an early release of the key posts no end.
 */
#include "dictation/dictation_triggers.h"

#include <QPointer>

#include <utility>

DictationTriggers::DictationTriggers(TriggerInput &input, std::function<void(bool)> onHold,
                                     std::function<void()> onToggle, std::function<void()> onCancel, QObject *parent)
    : QObject(parent), input_(input), onHold_(std::move(onHold)), onToggle_(std::move(onToggle)),
      onCancel_(std::move(onCancel))
{
    proof_.setSingleShot(true);
    proof_.setInterval(holdProof);
    connect(&proof_, &QTimer::timeout, this, [this] {
        if (hold_.key)
            beginHold();
    });
}

DictationTriggers::~DictationTriggers()
{
    stop();
}

bool DictationTriggers::start()
{
    if (started_ && input_.running())
        return true;
    // The guarded pointer makes an event that arrives after this object is destroyed do nothing.
    QPointer<DictationTriggers> self(this);
    TriggerInput::Events events;
    events.event = [self](const TriggerEvent &event) {
        if (self)
            self->handle(event);
    };
    events.lost = [self] {
        if (self)
            self->handleLost();
    };
    started_ = input_.start(std::move(events));
    if (started_) {
        // The setters just store their values while nothing is started, so both are applied here.
        input_.grabMiddleButton(middleButton_);
        input_.grabEscape(isRecording_);
    }
    return started_;
}

void DictationTriggers::stop()
{
    if (started_)
        input_.stop();
    started_ = false;
    // Cleared silently: a hold under way ends without onHold_(false).
    hold_ = {};
    proof_.stop();
    holding_ = false;
}

void DictationTriggers::setMiddleButton(bool on)
{
    middleButton_ = on;
    if (started_)
        input_.grabMiddleButton(on);
    if (!on)
        hold_.mouse = false;
}

void DictationTriggers::setRecording(bool on)
{
    if (isRecording_ == on)
        return;
    isRecording_ = on;
    if (started_)
        input_.grabEscape(on);
}

void DictationTriggers::post(std::function<void()> fn)
{
    // Runs the callback in a later event loop pass, in posting order, and drops it if this object
    // is destroyed first.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void DictationTriggers::beginHold()
{
    proof_.stop();
    holding_ = true;
    post([this] { onHold_(true); });
}

void DictationTriggers::handleLost()
{
    hold_ = {};
    proof_.stop();
    holding_ = false;
    started_ = false;
    post([this] { onCancel_(); });
    // Watch again at once when the display is back; otherwise the owner's
    // retries start it later.
    start();
}

void DictationTriggers::handle(const TriggerEvent &event)
{
    using Kind = TriggerEvent::Kind;
    using Key = TriggerEvent::Key;
    switch (event.kind) {
    case Kind::keyDown:
    case Kind::keyUp: {
        const bool down = event.kind == Kind::keyDown;
        if (event.key == Key::hold) {
            if (event.repeat)
                return;
            const bool previous = hold_.key;
            hold_.key = down;
            if (down == previous)
                return;
            // Comes before the button check, so Space is grabbed even when the button began the
            // hold.
            input_.grabSpace(down);
            if (hold_.mouse)
                return;  // the button holds already
            if (down) {
                proof_.start();
                return;
            }
            // A tap, or a shortcut made with the key: nothing began.
            proof_.stop();
            // Released after 120 ms, holding_ is still false and nothing is posted; released after
            // 400 ms, the begin went out at 250 and the end goes out now.
            if (std::exchange(holding_, false))
                post([this] { onHold_(false); });
            return;
        }
        if (!down)
            return;
        if (event.key == Key::escape && isRecording_) {
            post([this] { onCancel_(); });
            return;
        }
        if (event.key == Key::space && hold_.key) {
            // Auto-repeat of Space is swallowed, or it would keep toggling.
            if (!event.repeat) {
                // Space proves the hold at once: it latches the dictation.
                if (proof_.isActive())
                    beginHold();
                post([this] { onToggle_(); });
            }
            return;
        }
        // Another key with the hold key down: a shortcut, not a dictation.
        // Before the hold is proven nothing has begun, and nothing does.
        if (proof_.isActive()) {
            proof_.stop();
            return;
        }
        // holding_ stays set, so letting go of the key still posts onHold_(false) after the
        // cancel. A hold by the button alone is not cancelled here.
        if (hold_.key && holding_ && !handsFree_ && !event.repeat)
            post([this] { onCancel_(); });
        return;
    }
    case Kind::buttonDown:
    case Kind::buttonUp: {
        if (event.button != 2 || !middleButton_)
            return;
        const bool down = event.kind == Kind::buttonDown;
        if (hold_.key) {
            // The button proves a hold the key began; the last one up ends it.
            if (down && proof_.isActive())
                beginHold();
            hold_.mouse = down;
            return;
        }
        const bool previous = hold_.mouse;
        hold_.mouse = down;
        if (down == previous)
            return;
        // The button needs no proof time: pressing it begins the hold at once.
        holding_ = down;
        post([this, down] { onHold_(down); });
        return;
    }
    }
}
