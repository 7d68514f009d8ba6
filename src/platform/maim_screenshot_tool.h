#pragma once
#include "recording/screenshot_capture.h"

// maim: "maim -s -u <file>" (select a region, no cursor), started with an
// argument list and never through a shell.
class MaimScreenshotTool : public ScreenshotTool
{
public:
    void capture(const QString &path, std::function<void(int status)> done) override;
};
