#pragma once
#include <QObject>
#include <QTimer>

// Work cut into pieces, one piece a turn of the event loop: restart() asks
// for the next turn, and `turn` comes once the loop has handled what came
// meanwhile (input, the frame due, the other timers). A QML Timer of no
// interval is run by the animation timer, which hands a piece asked for
// within a piece on at once: a chain of pieces so made holds the loop
// until the last is done.
class NextTurn : public QObject
{
    Q_OBJECT
public:
    explicit NextTurn(QObject *parent = nullptr);

    // The next turn, unless one is asked for already.
    Q_INVOKABLE void restart();
    Q_INVOKABLE void stop();

signals:
    void turn();

private:
    QTimer timer_;
};
