#pragma once
#include "ui/core/ask_types.h"
#include "ui/pill/pill_view_model.h"

#include <QObject>
#include <QPointer>

// A model over the answer a pill shows: it follows the pill's answer and
// announces every change through `changed`. Main thread only.
class PillAnswerFollower : public QObject
{
    Q_OBJECT
    Q_PROPERTY(PillViewModel *pill READ pill WRITE setPill NOTIFY changed)
public:
    using QObject::QObject;

    PillViewModel *pill() const { return pill_; }
    void setPill(PillViewModel *pill);
    void setAnswer(const AskAnswer &answer);
    const AskAnswer &answer() const { return answer_; }

signals:
    void changed();

protected:
    QPointer<PillViewModel> pill_;
    AskAnswer answer_;
};
