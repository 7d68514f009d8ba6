/*
 * Three in-memory implementations of the dictation interfaces, whose public fields the test sets
 * and reads directly. The pasteboard keeps its items, a change number and a write count. The
 * trigger input keeps the callbacks given to start() and replays events into them, and the window
 * list reports a front window the test can set. Nothing here locks, and callbacks run inside the
 * call that triggers them, before it returns.
 */
#pragma once
// Stand-ins for the desktop around dictation: a clipboard in memory, a
// trigger input the test feeds by hand, and a window list it sets.
#include "dictation/active_window.h"
#include "dictation/dictation_triggers.h"
#include "dictation/paste_transaction.h"

#include <QSet>

class MemoryPasteBoard : public PasteBoard
{
public:
    QList<Item> items;
    QSet<QString> unreadable;   // formats whose data cannot be read
    bool refuseWrites = false;  // every write fails
    // Compared with the running total in writes: from a fresh board, 2 lets two writes through and
    // the third returns false. A negative value sets no limit.
    int refuseWritesAfter = -1; // writes succeed this many times, then fail
    qint64 changes = 0;
    int writes = 0;

    QString name() const override { return QStringLiteral("memory"); }
    qint64 changeCount() override { return changes; }
    void snapshot(QObject *, std::function<void(std::optional<QList<Item>>)> done) override
    {
        // One unreadable format anywhere fails the whole snapshot: done gets nullopt rather than
        // the readable part.
        for (const Item &item : items)
            for (const auto &entry : item)
                if (unreadable.contains(entry.first)) {
                    done(std::nullopt);
                    return;
                }
        done(items);
    }
    void clear() override
    {
        items.clear();
        ++changes;
    }
    bool write(const QList<Item> &newItems) override
    {
        // A refused write changes nothing, so after a clear() the board stays empty.
        if (refuseWrites || (refuseWritesAfter >= 0 && writes >= refuseWritesAfter))
            return false;
        ++writes;
        // Appends, so replacing the contents takes a clear() first, and the pair moves changes by
        // two.
        items += newItems;
        ++changes;
        return true;
    }
    std::optional<QString> text() override
    {
        for (const Item &item : items)
            for (const auto &entry : item)
                if (entry.first == QLatin1String("text/plain"))
                    return QString::fromUtf8(entry.second);
        return std::nullopt;
    }
    // Another program copies something.
    void copy(const QString &text)
    {
        items = {{{QStringLiteral("text/plain"), text.toUtf8()}}};
        ++changes;
    }
};

class FakeTriggerInput : public TriggerInput
{
public:
    Events events;
    bool available = true;
    bool isRunning = false;
    bool space = false, escape = false, button = false;  // grabbed now
    int starts = 0;

    bool start(Events e) override
    {
        // Counted before the check, so failed starts count too.
        ++starts;
        if (!available)
            return false;
        events = std::move(e);
        isRunning = true;
        return true;
    }
    void stop() override { isRunning = false; }
    bool running() const override { return isRunning; }
    void grabSpace(bool on) override { space = on; }
    void grabEscape(bool on) override { escape = on; }
    void grabMiddleButton(bool on) override { button = on; }

    void send(TriggerEvent::Kind kind, TriggerEvent::Key key = TriggerEvent::Key::other, bool repeat = false,
              int buttonNumber = 0)
    {
        if (events.event)
            events.event(TriggerEvent{kind, key, repeat, buttonNumber});
    }
    void lose()
    {
        isRunning = false;
        // Called through a copy, since a handler that calls start() again assigns events and would
        // destroy the function while it runs.
        if (auto lost = events.lost)
            lost();
    }
};

class FakeWindows : public ActiveWindows
{
public:
    std::optional<WindowInfo> front;
    QSet<quint64> gone;

    std::optional<WindowInfo> active() override { return front; }
    bool isAlive(const WindowInfo &window) override { return !gone.contains(window.id); }
    bool activate(const WindowInfo &window) override
    {
        front = window;
        return true;
    }
};
