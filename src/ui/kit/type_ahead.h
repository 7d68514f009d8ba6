#pragma once
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <vector>

// The keys typed while a text field is being made. An action that opens a
// field the user types into at once (Ctrl+K's search, "New project", a new
// chat, a new engine, the pill's home page) may make that field a few frames
// or a file write later; keys typed meanwhile would reach nothing, or the
// field that had the keyboard before. The action calls `hold`: from then on
// the keys that reach that window wait here. The field, once made, calls
// `handTo`: it takes the keyboard and the waiting keys are typed into it in
// the order they came, before any key typed after them. A waiting key that
// opens another field (Return sending a new chat's first question) has the
// keys after it wait for that one. Nothing is lost when no field comes
// (its file could not be written, a press elsewhere, another window of the
// app took the keyboard, or `giveUpMs` went by): `letGo` types what waits
// where the keyboard is then. A window's shortcut pressed while keys wait
// waits with them and reaches the field as a key. Main thread only.
class TypeAhead : public QObject
{
    Q_OBJECT
public:
    static TypeAhead &shared();
    ~TypeAhead() override;

    // How long keys wait for a field that does not come.
    static constexpr int giveUpMs = 15000;

    // From now on the keys that reach the window of `place` (an item, or a
    // window) wait for a field. A hold of another window lets go first.
    Q_INVOKABLE void hold(QObject *place);
    // The same for the window that has the keyboard now.
    void holdFocused();
    // Gives `field` the keyboard. When keys wait in its window, they are
    // typed into it once this turn's work is done (the field has taken its
    // value and selected it), and the hold ends.
    Q_INVOKABLE void handTo(QQuickItem *field);
    // No field comes: what waits is typed where the keyboard is now. With
    // `place`, only a hold of the window of `place` ends.
    Q_INVOKABLE void letGo(QObject *place = nullptr);

    bool holding() const { return bool(window_); }
    // The text of the keys waiting now.
    QString waiting() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TypeAhead();
    static QWindow *windowOf(QObject *place);
    void typeOut();

    QPointer<QWindow> window_;  // whose keys wait
    QPointer<QQuickItem> field_;  // where they go, once handed
    std::vector<std::unique_ptr<QKeyEvent>> keys_;  // in the order they came
    QTimer giveUp_;
    bool filtering_ = false;
    bool handing_ = false;  // typeOut is on its way
};
