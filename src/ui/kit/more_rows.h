#pragma once
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>

// What every control that brings more rows into a list does ("Show older
// notes", "Show 5 more people", "Show 12 more matches"): put inside the
// control (the nearest item around it that says clicked()), it asks for the
// rows with `more` as the control is pressed. Pressed while it holds the
// keyboard (Return on it, or a click once Tab has reached it), the control
// goes with the rows it stood after, or moves below the new ones, and the
// keyboard would be left nowhere: once the new rows are in the view, the
// first of them with a control takes the keyboard, the list moved to show it.
// A row is new when its key (the model's "key" role) was not in the list as
// the control was pressed; a model without keys grows at its end.
class MoreRows : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // Where the rows are made: a ListView, or a Repeater.
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    // The control pressed: found around it when not given.
    Q_PROPERTY(QQuickItem *control READ control WRITE setControl NOTIFY controlChanged)
public:
    explicit MoreRows(QObject *parent = nullptr);

    QQuickItem *view() const { return view_; }
    void setView(QQuickItem *view);
    QQuickItem *control() const { return control_; }
    void setControl(QQuickItem *control);

    void classBegin() override {}
    void componentComplete() override;

public slots:
    // The control was pressed: the keyboard goes on to the new rows if the
    // control holds it now, and `more` asks for them.
    void press();

signals:
    void viewChanged();
    void controlChanged();
    void more();

private:
    QPointer<QQuickItem> view_;
    QPointer<QQuickItem> control_;
    QMetaObject::Connection pressed_;
};
