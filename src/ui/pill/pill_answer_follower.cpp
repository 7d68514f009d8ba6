/*
 * Moves its watch from one pill to the next and emits changed() only when the pill or the answer
 * differs from the one held.
 */
#include "ui/pill/pill_answer_follower.h"

void PillAnswerFollower::setPill(PillViewModel *pill)
{
    if (pill_ == pill)
        return;
    if (pill_)
        disconnect(pill_, nullptr, this, nullptr);
    pill_ = pill;
    if (pill_)
        pill_->watchAnswer(this, [this](const AskAnswer &answer) { setAnswer(answer); });
    emit changed();
}

void PillAnswerFollower::setAnswer(const AskAnswer &answer)
{
    if (answer_ == answer)
        return;
    answer_ = answer;
    emit changed();
}
