/*
 * Picks the app icon that stands for a capture or an event.
 */
#include "ui/capture/capture_icons.h"

std::optional<AppIcon::Source> CaptureIcons::appIcon(const CaptureMeta &meta)
{
    switch (meta.kind) {
    case CaptureKind::meeting:
        // The call app wins. Without an icon for it, a meeting tied to an event shows Calendar and
        // another one Notes.
        if (const auto app = AppIcons::meeting(meta.callApp, meta.callAppBundleID))
            return app;
        return AppIcon::Source::app(meta.eventID ? QStringLiteral("Calendar") : QStringLiteral("Notes"));
    case CaptureKind::thought:
        return AppIcon::Source::app(QStringLiteral("Notes"));
    case CaptureKind::prep:
        return AppIcon::Source::app(QStringLiteral("Calendar"));
    // These kinds have no app icon, so callers must handle an empty result.
    case CaptureKind::screenshot:
    case CaptureKind::selection:
    case CaptureKind::clipboard:
    case CaptureKind::session:
        return std::nullopt;
    }
    return std::nullopt;
}

AppIcon::Source CaptureIcons::appIcon(const PrepEvent &event)
{
    return AppIcons::forEvent(event);
}
