#pragma once
#include <QObject>
#include <QTimer>

#include <functional>

// One global key or button event as the trigger source reports it: the keys
// are sorted into the three that matter and the rest.
struct TriggerEvent
{
    enum class Kind { keyDown, keyUp, buttonDown, buttonUp };
    enum class Key { hold, space, escape, other };
    Kind kind = Kind::keyDown;
    Key key = Key::other;
    bool repeat = false;  // a key's auto-repeat
    int button = 0;       // 2 = middle
};

// Where the global input comes from: raw key and button events of the whole
// display, seen without taking them from anyone, plus grabs that keep a key
// or button from reaching the application in front.
class TriggerInput
{
public:
    struct Events
    {
        std::function<void(const TriggerEvent &)> event;
        // The input went away (the display connection was lost).
        std::function<void()> lost;
    };
    virtual ~TriggerInput() = default;
    // False when global input cannot be watched (no X display, no XInput
    // 2.2, Wayland).
    virtual bool start(Events events) = 0;
    virtual void stop() = 0;
    virtual bool running() const = 0;
    // Space with the hold key's modifier, while the hold key is down.
    virtual void grabSpace(bool on) = 0;
    // Escape, while a dictation records.
    virtual void grabEscape(bool on) = 0;
    // The middle button, while it is a trigger.
    virtual void grabMiddleButton(bool on) = 0;
};

// Turns global input into the three gestures of dictation: holding the
// dictation key (or the middle button, when it is a trigger) dictates while
// held, and the hold ends when the last of the two is released; Space while
// the key is held switches hands-free mode; Escape while recording cancels,
// and so does any other key pressed during a plain hold and the loss of the
// input. The key counts as held only once it has stayed down alone for
// holdProof: a key pressed with it before then makes a shortcut for the app
// in front (Right Ctrl+C), and a shorter tap is nothing; neither starts
// anything. The callbacks are posted to the main thread, never called from
// inside the event.
class DictationTriggers : public QObject
{
    Q_OBJECT
public:
    static constexpr int holdProof = 250;  // ms

    DictationTriggers(TriggerInput &input, std::function<void(bool)> onHold, std::function<void()> onToggle,
                      std::function<void()> onCancel, QObject *parent = nullptr);
    ~DictationTriggers() override;

    // Starts watching; when already watching, whether the input still runs.
    bool start();
    void stop();

    bool middleButton() const { return middleButton_; }
    void setMiddleButton(bool on);

    bool isRecording() const { return isRecording_; }
    void setRecording(bool on);
    // Set by the owner while dictation is latched on: keys pressed with the
    // hold key then are no shortcut.
    void setHandsFree(bool on) { handsFree_ = on; }

    struct Hold
    {
        bool key = false;
        bool mouse = false;
    };
    Hold hold() const { return hold_; }
    // The hold has begun (onHold(true) was given) and has not ended.
    bool holding() const { return holding_; }

    void handle(const TriggerEvent &event);
    void handleLost();

private:
    void post(std::function<void()> fn);
    // The key's hold is proven: it begins now.
    void beginHold();

    TriggerInput &input_;
    std::function<void(bool)> onHold_;
    std::function<void()> onToggle_;
    std::function<void()> onCancel_;
    Hold hold_;
    QTimer proof_{this};  // runs while the key is down and not yet a hold
    bool holding_ = false;
    bool isRecording_ = false;
    bool handsFree_ = false;
    bool middleButton_ = false;
    bool started_ = false;
};
