/*
 * Renders a symbol's SVG into a fresh image and tints it, reading name and colour from the id that
 * SymbolIcons::url() builds.
 */
#include "ui/kit/symbol_image_provider.h"

#include "ui/kit/shared_views.h"

#include <QPainter>
#include <QSvgRenderer>

SymbolImageProvider::SymbolImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading)
{
}

QImage SymbolImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const int mark = id.indexOf(QLatin1Char('?'));
    const QString name = mark < 0 ? id : id.left(mark);
    // Restores the "#" that url() left out; an id without a "?" is drawn in black.
    const QColor color = mark < 0 ? QColor(Qt::black) : QColor(QLatin1Char('#') + id.mid(mark + 1));
    // A width or height that was not asked for falls back to 24, each on its own.
    const QSize target(requestedSize.width() > 0 ? requestedSize.width() : 24,
                       requestedSize.height() > 0 ? requestedSize.height() : 24);
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QString resource = SymbolIcons::resource(name);
    if (!resource.isEmpty()) {
        QSvgRenderer renderer(resource);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        // Keep the drawn shape, paint it in the wanted colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // SourceIn multiplies the colour by the alpha already drawn, so smooth edges stay smooth
        // and the SVG's own colours are lost.
        painter.fillRect(image.rect(), color);
    }
    if (size)
        *size = target;
    return image;
}
