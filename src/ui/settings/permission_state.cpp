/*
 * Names the state for the views.
 */
#include "ui/settings/permission_state.h"

QString PermissionState::name() const
{
    // There is no default case, so a compiler can warn about a kind without a name.
    switch (kind) {
    case Kind::working: return QStringLiteral("working");
    case Kind::unknown: return QStringLiteral("unknown");
    case Kind::allowed: return QStringLiteral("allowed");
    case Kind::denied: return QStringLiteral("denied");
    }
    return QStringLiteral("unknown");
}
