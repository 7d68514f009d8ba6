/*
 * Merges calls of restart() into one turn() signal through a single-shot timer, which stop() can
 * cancel.
 */
#include "ui/kit/next_turn.h"

NextTurn::NextTurn(QObject *parent)
    : QObject(parent)
{
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &NextTurn::turn);
}

void NextTurn::restart()
{
    if (!timer_.isActive())
        timer_.start();
}

void NextTurn::stop() { timer_.stop(); }
