#pragma once
#include "platform/hot_key_backend.h"

#include <QtGlobal>

#include <functional>
#include <map>

// One system-wide key combination that runs an action on the main thread for
// as long as the object lives. Identifiers count up from 1 and are never reused.
class HotKey
{
public:
    // X key codes of the physical B, A, N, S and R keys, and Control+Alt.
    static constexpr int keyB = 56;
    static constexpr int keyA = 38;
    static constexpr int keyN = 57;
    static constexpr int keyS = 39;
    static constexpr int keyR = 27;
    static constexpr quint32 controlAlt = (1u << 2) | (1u << 3);  // ControlMask | Mod1Mask

    HotKey(int keyCode, quint32 modifiers, std::function<void()> action);
    ~HotKey();
    HotKey(const HotKey &) = delete;
    HotKey &operator=(const HotKey &) = delete;

    quint32 id() const { return id_; }
    bool isRegistered() const { return registered_; }

    // The backend every hot key uses, handed in by the app at launch; until
    // then no combination can be grabbed.
    static void setBackend(HotKeyBackend *backend);
    static HotKeyBackend *backend();

private:
    quint32 id_ = 0;
    bool registered_ = false;
};
