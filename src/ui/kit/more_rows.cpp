#include "ui/kit/more_rows.h"

#include "ui/kit/next_turn.h"
#include "ui/kit/view_rows.h"

#include <QAbstractItemModel>
#include <QQuickWindow>
#include <QSet>

namespace {

// How many rows past the first new one are looked through for a control:
// a heading of its own (a day, a group) comes before the rows it heads.
constexpr int kRowsLookedThrough = 8;

// The keyboard on its way from a control pressed to the first new row of
// its view, once the view's model has brought it. It lives with the view,
// not the control, which goes with the rows it stood after. It goes at the
// first change of the rows: what that brought, if anything, was what the
// control asked for.
class Handover : public QObject
{
public:
    Handover(QQuickItem *view, QQuickItem *control)
        : QObject(view)
        , view_(view)
        , control_(control)
        , model_(ViewRows::modelOf(view))
    {
        setObjectName(QStringLiteral("moreRowsHandover"));
        const int role = ViewRows::keyRole(model_);
        if (role >= 0) {
            const int rows = model_->rowCount();
            before_.reserve(rows);
            for (int i = 0; i < rows; ++i)
                before_.insert(model_->data(model_->index(i, 0), role).toString());
        }
        countBefore_ = model_->rowCount();
        connect(&later_, &NextTurn::turn, this, &Handover::handOver);
        connect(model_, &QAbstractItemModel::rowsInserted, &later_, &NextTurn::restart);
        connect(model_, &QAbstractItemModel::modelReset, &later_, &NextTurn::restart);
        connect(model_, &QAbstractItemModel::layoutChanged, &later_, &NextTurn::restart);
        connect(model_, &QObject::destroyed, this, &QObject::deleteLater);
    }

private:
    // The first row the model did not hold before, -1 when none came.
    int firstNew() const
    {
        if (!model_)
            return -1;
        const int role = ViewRows::keyRole(model_);
        const int rows = model_->rowCount();
        if (role < 0)
            return rows > countBefore_ ? countBefore_ : -1;
        for (int i = 0; i < rows; ++i) {
            if (!before_.contains(model_->data(model_->index(i, 0), role).toString()))
                return i;
        }
        return -1;
    }

    // Whether the keyboard is still where the press left it: on the
    // control, or nowhere (the control went, or is going).
    bool keyboardFree() const
    {
        QQuickWindow *window = view_->window();
        QQuickItem *focused = window ? window->activeFocusItem() : nullptr;
        return !focused || focused == control_ || !focused->activeFocusOnTab() || !focused->isVisible();
    }

    void handOver()
    {
        deleteLater();
        if (!view_ || !keyboardFree())
            return;
        const int first = firstNew();
        if (first < 0)
            return;
        const int rows = ViewRows::count(view_);
        for (int i = first; i < rows && i < first + kRowsLookedThrough; ++i) {
            if (QQuickItem *stop = ViewRows::stopIn(ViewRows::rowAt(view_, i))) {
                stop->forceActiveFocus(Qt::TabFocusReason);
                return;
            }
        }
    }

    QPointer<QQuickItem> view_;
    QPointer<QQuickItem> control_;
    QPointer<QAbstractItemModel> model_;
    QSet<QString> before_;
    int countBefore_ = 0;
    NextTurn later_;
};

bool saysClicked(const QQuickItem *item)
{
    return item->metaObject()->indexOfSignal("clicked()") >= 0;
}

} // namespace

MoreRows::MoreRows(QObject *parent)
    : QObject(parent)
{
}

void MoreRows::setView(QQuickItem *view)
{
    if (view_ == view)
        return;
    view_ = view;
    emit viewChanged();
}

void MoreRows::setControl(QQuickItem *control)
{
    if (control_ == control)
        return;
    disconnect(pressed_);
    control_ = control;
    if (control_)
        pressed_ = connect(control_, SIGNAL(clicked()), this, SLOT(press()));
    emit controlChanged();
}

void MoreRows::componentComplete()
{
    if (control_)
        return;
    QObject *up = parent();
    while (up && !qobject_cast<QQuickItem *>(up))
        up = up->parent();
    for (auto *item = qobject_cast<QQuickItem *>(up); item; item = item->parentItem()) {
        if (saysClicked(item)) {
            setControl(item);
            return;
        }
    }
}

void MoreRows::press()
{
    if (view_ && control_ && control_->hasActiveFocus() && ViewRows::modelOf(view_)) {
        // One hand-over at a time: a second press asks anew.
        delete view_->findChild<QObject *>(QStringLiteral("moreRowsHandover"), Qt::FindDirectChildrenOnly);
        new Handover(view_, control_);
    }
    emit more();
}
