/*
 * Draws a picture file, scaled and clipped to a shape, onto a transparent canvas. requestImage()
 * does it all in one call: it splits the id into shape and path, decodes the file, settles the
 * canvas size and paints. It keeps no state between calls.
 */
#include "ui/kit/masked_image_provider.h"

#include "library/media_file.h"
#include "library/text_utils.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

MaskedImageProvider::MaskedImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading)
{
}

QImage MaskedImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // "r12/%2Fpics%2Fa.png?v=2" gives the shape "r12" and the path "/pics/a.png". An id without a
    // slash is taken as a bare path with no shape.
    const int slash = id.indexOf(QLatin1Char('/'));
    const QString shape = slash < 0 ? QString() : id.left(slash);
    QString path = slash < 0 ? id : QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8());
    if (const int query = path.lastIndexOf(QLatin1Char('?')); query >= 0)
        path.truncate(query);

    QImage source;
    if (const auto bytes = TextUtils::readFile(path)) {
        QBuffer buffer;
        buffer.setData(*bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer); // reads: the bytes the bounded reader read
        // Applies the orientation stored in the file, so the size used below is that of the
        // upright picture.
        reader.setAutoTransform(true);
        source = reader.read();
    }
    const bool circle = shape == QStringLiteral("circle");

    QSize target = requestedSize;
    if (!source.isNull() && (target.width() <= 0 || target.height() <= 0))
        target = source.size();
    // With neither a picture nor a usable request, one transparent pixel keeps the canvas valid.
    if (target.width() <= 0 || target.height() <= 0)
        target = QSize(1, 1);

    QImage out(target, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, which would show around the picture.
    out.fill(Qt::transparent);
    if (!source.isNull()) {
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // For a 200x100 picture on a 50x50 canvas, the circle scales it to 100x50 and draws from x
        // = -25, cropping the sides; otherwise it becomes 50x25, drawn from y = 12.5.
        const QImage scaled = source.scaled(target, circle ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio,
                                            Qt::SmoothTransformation);
        const QRectF drawn((target.width() - scaled.width()) / 2.0, (target.height() - scaled.height()) / 2.0,
                           scaled.width(), scaled.height());
        QPainterPath clip;
        if (circle) {
            clip.addEllipse(QRectF(QPointF(0, 0), QSizeF(target)));
        } else {
            // A radius that is no number reads as 0 and gives square corners. The rounding follows
            // the drawn picture, not the canvas.
            const double radius = shape.startsWith(QLatin1Char('r')) ? shape.mid(1).toDouble() : 0;
            clip.addRoundedRect(drawn, radius, radius);
        }
        painter.setClipPath(clip);
        painter.drawImage(drawn, scaled);
    }
    if (size)
        *size = target;
    return out;
}
