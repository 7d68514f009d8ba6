#include "dictation/dictation_triggers.h"

#include <QPointer>

DictationTriggers::DictationTriggers(TriggerInput &input, std::function<void(bool)> onHold,
                                     std::function<void()> onToggle, std::function<void()> onCancel, QObject *parent)
    : QObject(parent), input_(input), onHold_(std::move(onHold)), onToggle_(std::move(onToggle)),
      onCancel_(std::move(onCancel))
{
}

DictationTriggers::~DictationTriggers()
{
    stop();
}

bool DictationTriggers::start()
{
    if (started_ && input_.running())
        return true;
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
    hold_ = {};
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
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void DictationTriggers::handleLost()
{
    hold_ = {};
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
            if (down != previous)
                input_.grabSpace(down);
            if (down != previous && !hold_.mouse)
                post([this, down] { onHold_(down); });
            return;
        }
        if (!down)
            return;
        if (event.key == Key::escape && isRecording_) {
            post([this] { onCancel_(); });
            return;
        }
        if (event.key == Key::space && hold_.key) {
            if (!event.repeat)
                post([this] { onToggle_(); });
            return;
        }
        // Another key with the hold key down: a shortcut, not a dictation.
        if (hold_.key && !handsFree_ && !event.repeat)
            post([this] { onCancel_(); });
        return;
    }
    case Kind::buttonDown:
    case Kind::buttonUp: {
        if (event.button != 2 || !middleButton_)
            return;
        const bool down = event.kind == Kind::buttonDown;
        if (hold_.key) {
            hold_.mouse = down;
            return;
        }
        const bool previous = hold_.mouse;
        hold_.mouse = down;
        if (down != previous)
            post([this, down] { onHold_(down); });
        return;
    }
    }
}
