#include "ui/windows/held_keys.h"

#include "library/app_log.h"

#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QWindow>

namespace HeldKeys {

namespace {

// What a key is by itself, whatever the modifiers held with it: one held
// with others (Ctrl, Shift), one that acts (Return, Escape), one that only
// moves (the focus, a row, the text cursor, a scroll).
enum class Kind { modifier, acting, moving };

// Whether `key` is of `kind`; most keys are none of these.
bool is(int key, Kind kind)
{
    static const QHash<int, Kind> kinds = {
        {Qt::Key_Control, Kind::modifier}, {Qt::Key_Shift, Kind::modifier},   {Qt::Key_Alt, Kind::modifier},
        {Qt::Key_AltGr, Kind::modifier},   {Qt::Key_Meta, Kind::modifier},    {Qt::Key_Super_L, Kind::modifier},
        {Qt::Key_Super_R, Kind::modifier}, {Qt::Key_CapsLock, Kind::modifier},
        {Qt::Key_Return, Kind::acting},    {Qt::Key_Enter, Kind::acting},     {Qt::Key_Space, Kind::acting},
        {Qt::Key_Escape, Kind::acting},
        {Qt::Key_Up, Kind::moving},        {Qt::Key_Down, Kind::moving},      {Qt::Key_Left, Kind::moving},
        {Qt::Key_Right, Kind::moving},     {Qt::Key_Tab, Kind::moving},       {Qt::Key_Backtab, Kind::moving},
        {Qt::Key_PageUp, Kind::moving},    {Qt::Key_PageDown, Kind::moving},  {Qt::Key_Home, Kind::moving},
        {Qt::Key_End, Kind::moving},
    };
    const auto found = kinds.constFind(key);
    return found != kinds.cend() && *found == kind;
}

bool isModifierKey(int key)
{
    return is(key, Kind::modifier);
}

// Whether the repeats of `key` type into `object`, a text field: Space and
// the keys with Ctrl or Alt (a held Ctrl+V, Ctrl+Left) in any, Return also in
// one of many lines. Return in a line field accepts it; Escape never types.
bool typesInto(const QObject *object, int key)
{
    if (!object || key == Qt::Key_Escape)
        return false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return object->inherits("QQuickTextEdit");
    return object->inherits("QQuickTextInput") || object->inherits("QQuickTextEdit");
}

class Guard : public QObject
{
public:
    using QObject::QObject;

    // A key pressed in another window types nowhere here on its return.
    void focusMoved() { owners_.clear(); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const int code = key->key();
        if (isModifierKey(code))
            return false;
        const bool acting = acts(code, int(key->modifiers()));
        // The same event goes to the window and then up from the focused
        // item; the one that has the keyboard now is what matters.
        QObject *focus = QGuiApplication::focusObject();
        const quint64 at = key->timestamp();
        if (type == QEvent::KeyRelease) {
            releasedAt_.insert(code, at);
            if (!acting)
                return false;
            const bool pressedHere = owners_.contains(code) && owners_.value(code) == focus;
            if (!key->isAutoRepeat()) {
                // The last release of a key pressed where the keyboard no
                // longer is (a field that sent its text and moved on, a
                // window since closed) acts on nothing here.
                if (pressedHere)
                    return false;
                event->accept();
                return true;
            }
            if (pressedHere && typesInto(focus, code))
                return false;
        } else {
            // A held key repeats as a release and a press of the same
            // moment; the press is not always marked as a repeat.
            const auto released = releasedAt_.constFind(code);
            const bool repeat = key->isAutoRepeat() || (at != 0 && released != releasedAt_.cend() && *released == at);
            if (!repeat) {
                owners_.insert(code, focus);
                warned_.remove(code);
                return false;
            }
            // A shortcut runs once per press whatever its key: the repeats
            // of a key that does not act go on to the focused item as keys
            // (Backspace in a field), never to a shortcut. Keys that move
            // go on moving.
            if (!acting) {
                if (type != QEvent::ShortcutOverride || moves(code))
                    return false;
                event->accept();
                return true;
            }
            // A held key repeats as typing into the field it was pressed in.
            const QPointer<QObject> owner = owners_.value(code);
            if (owner && owner == focus && typesInto(focus, code))
                return false;
        }
        if (!warned_.contains(code)) {
            warned_.insert(code);
            AppLog::write(QStringLiteral("INFO"), QStringLiteral("keys"),
                          QKeySequence(code).toString() +
                              QStringLiteral(" is held; it acts again once pressed anew"));
        }
        event->accept();
        return true;
    }

private:
    QHash<int, QPointer<QObject>> owners_;  // what had the keyboard at each fresh press
    QHash<int, quint64> releasedAt_;        // the time of each key's last release
    QSet<int> warned_;
};

} // namespace

bool acts(int key, int modifiers)
{
    if (isModifierKey(key))
        return false;
    return is(key, Kind::acting) || (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
}

bool moves(int key)
{
    return is(key, Kind::moving);
}

void install(QObject *application)
{
    if (!application || application->findChild<QObject *>(QStringLiteral("heldKeys"), Qt::FindDirectChildrenOnly))
        return;
    auto *guard = new Guard(application);
    guard->setObjectName(QStringLiteral("heldKeys"));
    application->installEventFilter(guard);
    if (auto *gui = qobject_cast<QGuiApplication *>(application))
        QObject::connect(gui, &QGuiApplication::focusWindowChanged, guard, &Guard::focusMoved);
}

} // namespace HeldKeys
