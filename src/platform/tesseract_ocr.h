#pragma once
#include <QImage>
#include <QString>
#include <QStringList>

// Text recognition on the device with Tesseract (English).
namespace TesseractOcr {

// The folder of the trained data: $TESSDATA_PREFIX when set, else the
// system's tessdata folder.
QString dataPath();

// The recognised text lines of an image, top to bottom, blank lines left
// out. Empty when the image is null or the engine cannot start.
QStringList lines(const QImage &image);

} // namespace TesseractOcr
