#pragma once
#include <QString>

#include <optional>

// The state of one readiness item: a request or test running (with its
// progress when one is known), not known yet, allowed, or denied.
struct PermissionState
{
    enum class Kind { working, unknown, allowed, denied };

    Kind kind = Kind::unknown;
    std::optional<double> progress;  // only while working

    static PermissionState working(std::optional<double> progress = std::nullopt) { return {Kind::working, progress}; }
    static PermissionState unknown() { return {Kind::unknown, std::nullopt}; }
    static PermissionState allowed() { return {Kind::allowed, std::nullopt}; }
    static PermissionState denied() { return {Kind::denied, std::nullopt}; }

    bool operator==(const PermissionState &other) const = default;

    // "working", "unknown", "allowed" or "denied", as the views read it.
    QString name() const;
    // The progress for a view: the fraction, or -1 when none is known.
    double shownProgress() const { return progress.value_or(-1.0); }
};
