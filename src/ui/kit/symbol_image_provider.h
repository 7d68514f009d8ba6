#pragma once
#include <QQuickImageProvider>

// Draws a shipped symbol in one colour: "image://symbol/<name>?<aarrggbb>".
// An unknown name gives an empty, transparent image. Drawn off the main
// thread, whatever the image that asks.
class SymbolImageProvider : public QQuickImageProvider
{
public:
    SymbolImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
