#pragma once
#include "ui/pill/pill_mode.h"

#include <QString>

// The two pure rules every pill page stands on: how wide the pill is for a
// mode, and the identity of its content (a new key replaces the content with
// a fade; the same key keeps it). Widths are in points.
namespace PillLayout {

constexpr int dictationWidth = 136;
const QString dictationKey = QStringLiteral("dictation");

int width(const PillMode &mode, bool hovering, bool consent);
QString key(const PillMode &mode, bool hovering, bool consent);

// The corner radius of a pill `width` wide whose content is `height` high:
// half the height up to 34, above that 22 from a width of 520 on, else 20.
double radius(double width, double height);

} // namespace PillLayout
