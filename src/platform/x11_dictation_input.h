#pragma once
#include "dictation/dictation_triggers.h"

#include <QObject>
#include <QString>

#include <vector>

class QSocketNotifier;

// The dictation keys on X11: XInput2 (2.2) raw key and button events selected
// on the root window, on a connection of its own. Raw events reach every
// client that asks and take nothing from the application in front, so the
// hold key is never grabbed; Space (with the hold key's modifier, and the
// Caps/Num Lock variants) is grabbed only while the hold key is down, Escape
// only while a dictation records, and the middle button only when it is a
// trigger. Under its grab the middle button's release goes to nobody else
// either (X cannot pass one half of a grabbed click on): the button then
// never pastes the primary selection, which is why it is off by default.
class X11DictationInput : public QObject, public TriggerInput
{
    Q_OBJECT
public:
    // `holdKey` is a keysym name, e.g. "Control_R".
    explicit X11DictationInput(const QString &holdKey, QObject *parent = nullptr);
    ~X11DictationInput() override;

    bool start(Events events) override;
    void stop() override;
    bool running() const override { return display_ != nullptr; }
    void grabSpace(bool on) override;
    void grabEscape(bool on) override;
    void grabMiddleButton(bool on) override;

private:
    void readEvents();
    void readQueuedLater();
    void grabKeys(const std::vector<int> &keyCodes, unsigned int modifiers, bool on);
    TriggerEvent::Key classify(int keyCode) const;

    QString holdKey_;
    Events events_;
    void *display_ = nullptr;
    int opcode_ = 0;
    QSocketNotifier *notifier_ = nullptr;
    std::vector<int> holdCodes_, spaceCodes_, escapeCodes_;
    unsigned int holdModifier_ = 0;
    bool spaceGrabbed_ = false, escapeGrabbed_ = false, buttonGrabbed_ = false;
    bool warned_ = false;
};
