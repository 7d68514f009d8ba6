#include "app/hot_key.h"

#include "library/app_log.h"

#include <QMetaObject>
#include <QCoreApplication>

namespace {

// Stands in until the app hands in its backend: every grab fails.
class NoHotKeys : public HotKeyBackend
{
public:
    bool grab(quint32, int, quint32) override { return false; }
    void ungrab(quint32) override {}
};

struct Registry
{
    std::map<quint32, std::function<void()>> handlers;
    quint32 nextID = 1;
    HotKeyBackend *backend = nullptr;
    bool installed = false;
};

Registry &registry()
{
    static Registry r;
    return r;
}

void dispatch(quint32 id)
{
    // Run the action from the event loop, never inside the backend's handler.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [id] {
            auto &handlers = registry().handlers;
            auto it = handlers.find(id);
            if (it != handlers.end() && it->second)
                it->second();
        },
        Qt::QueuedConnection);
}

} // namespace

void HotKey::setBackend(HotKeyBackend *backend)
{
    registry().backend = backend;
    registry().installed = false;
}

HotKeyBackend *HotKey::backend()
{
    auto &r = registry();
    if (!r.backend) {
        static NoHotKeys none;
        r.backend = &none;
    }
    if (!r.installed) {
        r.installed = true;
        r.backend->pressed = dispatch;
    }
    return r.backend;
}

HotKey::HotKey(int keyCode, quint32 modifiers, std::function<void()> action)
{
    auto &r = registry();
    HotKeyBackend *b = backend();
    id_ = r.nextID++;
    r.handlers[id_] = std::move(action);
    registered_ = b->grab(id_, keyCode, modifiers);
    if (!registered_)
        AppLog::write(QStringLiteral("ERROR"), QStringLiteral("app"),
                      QStringLiteral("hot key %1 (key code %2) is unavailable").arg(id_).arg(keyCode));
}

HotKey::~HotKey()
{
    // The action stays in the table; its id is never handed out again.
    if (registered_)
        backend()->ungrab(id_);
}
