#pragma once
#include <QQuickImageProvider>

// Local pictures clipped to a shape, for avatars and thumbnails:
// "image://masked/circle/<path>" fills a circle (cropped, not distorted),
// "image://masked/r<radius>/<path>" fits a rounded rectangle whose corner
// radius is given in pixels of the requested size. A query after the path
// ("?v=2") is ignored; it only makes views load a changed file anew.
// A file that cannot be read gives an empty, transparent image. Read and
// drawn off the main thread, whatever the image that asks.
class MaskedImageProvider : public QQuickImageProvider
{
public:
    MaskedImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
