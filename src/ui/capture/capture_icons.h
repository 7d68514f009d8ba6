#pragma once
#include "library/capture_record.h"
#include "library/prep_event.h"
#include "ui/kit/app_icons.h"

#include <optional>

// The app a capture or a calendar event came from.
namespace CaptureIcons {
std::optional<AppIcon::Source> appIcon(const CaptureMeta &meta);
AppIcon::Source appIcon(const PrepEvent &event);
} // namespace CaptureIcons
