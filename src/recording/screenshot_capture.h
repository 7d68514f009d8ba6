#pragma once
#include "library/capture_record.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The interactive screenshot tool: the user picks a region and the tool
// writes it as a PNG file. `done` gets the tool's exit status (-1 when it
// could not be started) on the main thread.
class ScreenshotTool
{
public:
    virtual ~ScreenshotTool() = default;
    virtual void capture(const QString &path, std::function<void(int status)> done) = 0;
};

// A screen region kept as a capture of kind screenshot: "screen.png" and its
// recognised text as "screen.md".
namespace ScreenshotCapture {

using Done = std::function<void(std::optional<CaptureRecord>)>;
// The recognised text lines of an image, top to bottom; runs off the main
// thread.
using TextRecognizer = std::function<QStringList(const QImage &)>;

// The tool and the recogniser the app hands in at launch. Without a tool a
// screenshot is not taken; without a recogniser its text is empty.
void setTool(std::shared_ptr<ScreenshotTool> tool);
void setRecognizer(TextRecognizer recognizer);

// Lets the user pick a region, then saves the capture and recognises its
// text off the main thread. `done` runs on the main thread with the capture,
// or nothing when the user cancelled or the tool failed. Without a tool, the
// one handed in is used.
void run(Done done, std::shared_ptr<ScreenshotTool> tool = nullptr);

// The text of an image: one recognised line per line, joined with line
// feeds, no final line feed; empty when nothing is recognised.
QString recognizeText(const QString &imagePath);

// "pelko-shot-<UUID>.png" in the temporary folder.
QString temporaryImagePath();

} // namespace ScreenshotCapture
