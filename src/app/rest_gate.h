#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

// Lets work wait until the app is at rest: no key, pointer, hover or wheel
// on any of its windows and no window of it being shown for `quiet`
// milliseconds, and nothing `busy` (a recording or dictation running, which
// the pill animates meanwhile). The work runs one piece per rest turn: after
// a piece, the next waits for the main loop's next turn, and any input, or
// being busy, starts the quiet time over. Main thread only.
class RestGate : public QObject
{
public:
    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;

    explicit RestGate(int quiet = 2000, Clock clock = {}, QObject *parent = nullptr);
    ~RestGate() override;
    // The app's gate, watching every window of the app.
    static RestGate &shared();

    // Runs `work` at the next rest, unless `context` is gone by then.
    void whenAtRest(QObject *context, std::function<void()> work);
    // Something that counts as the app's activity (the pill changing, say)
    // starts the quiet time over.
    void stir();
    bool atRest() const;
    // Looks now whether the app is at rest and if so runs the next piece;
    // the gate's own timer does this by itself.
    void check();

    // Tells whether the app is busy now; unset, it never is.
    std::function<bool()> busy;
    int quiet;
    // Tests only: time as a test has it (unset: the monotonic clock again).
    void setClock(Clock clock);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wake(int in);

    Clock clock_;
    qint64 lastActivity_ = 0;
    QTimer timer_;
    struct Piece
    {
        QPointer<QObject> context;
        std::function<void()> work;
    };
    QList<Piece> waiting_;
};
