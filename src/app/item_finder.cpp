#include "app/item_finder.h"

#include <QGuiApplication>
#include <QJSValue>
#include <QPointingDevice>
#include <QQuickItem>
#include <QHash>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlFile>
#include <QQmlListReference>
#include <QQuickImageProvider>
#include <QtQml/qqml.h>
#include <QQuickView>
#include <QQuickWindow>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace ItemFinder {

QRectF visiblePart(QQuickItem *item)
{
    QRectF part = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (QQuickItem *up = item->parentItem(); up && !part.isEmpty(); up = up->parentItem()) {
        if (up->clip())
            part &= up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
    }
    return part & QRectF(QPointF(0, 0), item->window()->size());
}

namespace {

// The first shown item at the end of `names` (each inside the one before).
QQuickItem *search(QQuickItem *item, const QStringList &names)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return nullptr;
    if (item->objectName() == names.first() && !visiblePart(item).isEmpty()) {
        if (names.size() == 1)
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = search(child, names.mid(1)))
                return found;
        }
    }
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = search(child, names))
            return found;
    }
    return nullptr;
}

// The texts shown inside an item that has none of its own, in the order of
// its children: each shown item's "text", or the texts inside it.
void shownTexts(QQuickItem *item, QStringList &texts)
{
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible() || child->opacity() <= 0)
            continue;
        const QVariant text = child->property("text");
        if (text.isValid()) {
            if (!text.toString().isEmpty())
                texts << text.toString();
            continue;
        }
        shownTexts(child, texts);
    }
}

} // namespace

bool enabled()
{
    return qEnvironmentVariable("PELKO_TEST_HOOKS") == QLatin1String("1");
}

// The item with the keyboard focus, named by the named items it is in.
std::optional<Found> focused()
{
    auto *quick = qobject_cast<QQuickWindow *>(QGuiApplication::focusWindow());
    QQuickItem *item = quick ? quick->activeFocusItem() : nullptr;
    if (!item || item == quick->contentItem())
        return std::nullopt;
    QStringList names;
    for (QQuickItem *up = item; up; up = up->parentItem()) {
        if (!up->objectName().isEmpty())
            names.prepend(up->objectName());
    }
    const QRect part = visiblePart(item).toAlignedRect();
    return Found{QRect(quick->mapToGlobal(part.topLeft()), part.size()), names.join(QLatin1Char('/'))};
}

std::optional<Found> find(const QString &path)
{
    if (path == QLatin1String("@focus"))
        return focused();
    const QStringList names = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (names.isEmpty())
        return std::nullopt;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick || !quick->isVisible())
            continue;
        if (QQuickItem *item = search(quick->contentItem(), names)) {
            const QRect part = visiblePart(item).toAlignedRect();
            QString text = item->property("text").toString();
            if (!item->property("text").isValid()) {
                QStringList texts;
                shownTexts(item, texts);
                text = texts.join(QLatin1Char('\n'));
            }
            return Found{QRect(quick->mapToGlobal(part.topLeft()), part.size()), text};
        }
    }
    return std::nullopt;
}

QByteArray answer(const QString &path)
{
    const auto found = find(path);
    if (!found)
        return "none\n";
    const QRect &r = found->rect;
    QString text = found->text;
    for (QChar &c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return QByteArray::number(r.x()) + ' ' + QByteArray::number(r.y()) + ' ' + QByteArray::number(r.width()) + ' '
           + QByteArray::number(r.height()) + '\t' + text.toUtf8() + '\n';
}

namespace {

QString typeName(const QObject *object)
{
    QString name = QString::fromLatin1(object->metaObject()->className());
    for (const char *mark : {"_QMLTYPE_", "_QML_"})
        if (const qsizetype at = name.indexOf(QLatin1String(mark)); at > 0)
            name.truncate(at);
    if (name.startsWith(QLatin1String("QQuick")))
        name.remove(0, 6);
    return name;
}

bool isType(const QObject *object, const char *qmlType) { return typeName(object) == QLatin1String(qmlType); }

// The object names from the window down to the item; an item without a
// name of its own ends with its type and its text or label.
QString describe(QQuickItem *item)
{
    QStringList names;
    for (QQuickItem *up = item->parentItem(); up; up = up->parentItem())
        if (!up->objectName().isEmpty())
            names.prepend(up->objectName());
    QString own = item->objectName();
    if (own.isEmpty()) {
        own = typeName(item);
        QString text = item->property("text").toString();
        if (text.isEmpty())
            text = item->property("label").toString();
        text = text.simplified().left(40);
        if (!text.isEmpty())
            own += QLatin1String(" \"") + text + QLatin1Char('"');
    }
    names << own;
    return names.join(QLatin1Char('/'));
}

double shownOpacity(QQuickItem *item)
{
    double opacity = 1;
    for (QQuickItem *up = item; up; up = up->parentItem())
        opacity *= up->opacity();
    return opacity;
}

// The item a pointer handler acts for.
QQuickItem *handlerItem(QObject *handler)
{
    if (auto *item = handler->property("parent").value<QQuickItem *>())
        return item;
    return qobject_cast<QQuickItem *>(handler->parent());
}

// The item's handlers that take a left press: taps, drags, points.
QList<QObject *> pressHandlers(QQuickItem *item)
{
    QList<QObject *> handlers;
    for (QObject *child : item->children()) {
        if (!child->inherits("QQuickTapHandler") && !child->inherits("QQuickDragHandler")
            && !child->inherits("QQuickPointHandler"))
            continue;
        if (!child->property("enabled").toBool() || handlerItem(child) != item)
            continue;
        if (!(Qt::MouseButtons(child->property("acceptedButtons").toInt()) & Qt::LeftButton))
            continue;
        handlers << child;
    }
    return handlers;
}

// Whether a tap handler grabs a press exclusively (its gesture policy is
// not the default "drag threshold", which only watches passively).
bool grabsExclusively(QObject *handler)
{
    return handler->inherits("QQuickTapHandler") && handler->property("gesturePolicy").toInt() != 0;
}

bool isPopupItem(QQuickItem *item) { return item->inherits("QQuickPopupItem"); }

bool hasPointerHandlers(QQuickItem *item)
{
    const QObjectList children = item->children();
    return std::any_of(children.begin(), children.end(),
                       [](QObject *child) { return child->inherits("QQuickPointerHandler"); });
}

// Whether the item itself takes a left press delivered to it.
bool acceptsPress(QQuickItem *item)
{
    if (!(item->acceptedMouseButtons() & Qt::LeftButton))
        return false;
    // A handler makes its item ask for every button, so that presses come
    // its way; the plain item itself takes none.
    if (hasPointerHandlers(item) && !item->inherits("QQuickMouseArea") && !item->inherits("QQuickControl")
        && !item->inherits("QQuickTextInput") && !item->inherits("QQuickTextEdit")
        && !item->inherits("QQuickFlickable"))
        return false;
    if (item->inherits("QQuickText"))
        return false;  // only on a link
    // A mouse area's own "enabled" leaves the item (and what it holds)
    // enabled: switched off, it lets presses pass.
    if (item->inherits("QQuickMouseArea") && !item->property("enabled").toBool())
        return false;
    if (item->inherits("QQuickTextEdit") && item->property("readOnly").toBool()
        && !item->property("selectByMouse").toBool())
        return false;
    if (item->inherits("QQuickOverlay")) {
        // The layer of popups takes presses outside them only while a
        // modal one dims the window.
        const QList<QQuickItem *> layer = item->childItems();
        return std::any_of(layer.begin(), layer.end(),
                           [](QQuickItem *child) { return child->isVisible() && !isPopupItem(child); });
    }
    return true;
}

// Items that only hold or guard others: never counted as controls.
// The dimming a modal popup lays over the window: an item on the layer of
// popups that is no popup itself.
bool isDimming(QQuickItem *item)
{
    return item->parentItem() && item->parentItem()->inherits("QQuickOverlay") && !isPopupItem(item);
}

// A popup's background: drawn under the popup, which takes the presses
// its content leaves.
bool isPopupBackground(QQuickItem *item)
{
    QQuickItem *up = item->parentItem();
    return up && isPopupItem(up) && up->property("background").value<QQuickItem *>() == item;
}

bool isContainer(QQuickItem *item)
{
    return item->inherits("QQuickFlickable") || isPopupBackground(item) || isDimming(item) || item->inherits("QQuickOverlay") || isPopupItem(item)
           || item->inherits("QQuickPane") || item->inherits("QQuickText") || isType(item, "PressGuard")
           || item == item->window()->contentItem() || !item->parentItem();
}

bool isControl(QQuickItem *item)
{
    if (isContainer(item) || shownOpacity(item) <= 0)
        return false;
    return acceptsPress(item) || !pressHandlers(item).isEmpty();
}

QRectF sceneRect(QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// The stops of a rectangle's gradient, by position: each with its alpha.
// A preset gradient (a number) is opaque; no gradient gives none.
QList<std::pair<double, double>> gradientStops(QQuickItem *item)
{
    const QJSValue gradient = item->property("gradient").value<QJSValue>();
    if (gradient.isUndefined() || gradient.isNull())
        return {};
    QObject *object = gradient.toQObject();
    if (!object)
        return {{0.0, 1.0}};
    QList<std::pair<double, double>> stops;
    const QQmlListReference list(object, "stops");
    for (qsizetype i = 0; i < list.count(); ++i)
        if (QObject *stop = list.at(i))
            stops.append({stop->property("position").toDouble(), stop->property("color").value<QColor>().alphaF()});
    std::stable_sort(stops.begin(), stops.end());
    return stops;
}

// The alpha of a gradient at a scene point: between the stops around the
// point's place along the rectangle (down it, or across it for a
// horizontal gradient).
double gradientAlphaAt(QQuickItem *item, const QList<std::pair<double, double>> &stops, const QPointF &scene)
{
    if (stops.isEmpty())
        return 0;
    QObject *object = item->property("gradient").value<QJSValue>().toQObject();
    const bool across = object && object->property("orientation").toInt() == Qt::Horizontal;
    const QPointF local = item->mapFromScene(scene);
    const double length = across ? item->width() : item->height();
    const double at = length > 0 ? (across ? local.x() : local.y()) / length : 0;
    if (at <= stops.first().first)
        return stops.first().second;
    for (qsizetype i = 1; i < stops.size(); ++i) {
        const auto &[from, fromAlpha] = stops[i - 1];
        const auto &[to, toAlpha] = stops[i];
        if (at <= to)
            return to > from ? fromAlpha + (toAlpha - fromAlpha) * (at - from) / (to - from) : toAlpha;
    }
    return stops.last().second;
}

// What an item draws that hides what lies beneath it: a plain fill (its
// colour), a fill drawn with a gradient (a fade or a shadow: it hides as
// much as its gradient where it is pressed), a picture (a shown image: as
// much as its pixel there), what code paints (a canvas, a shader effect, a
// shape, an item of the app's own that draws: all of its rectangle), or
// nothing that hides.
enum class Face { none, plain, gradient, picture, painted };

// Whether a drawing item's pixels come from code: Qt's painting items, or a
// class of the app's own (not Qt's) beneath the view file that made it.
bool paintsItself(QQuickItem *item)
{
    // An item drawn through its layer (`layer.enabled`) is drawn by an effect
    // source in its place; its own items are counted where they lie.
    if (item->inherits("QQuickShaderEffectSource")) {
        auto *source = item->property("sourceItem").value<QQuickItem *>();
        if (source && source->parentItem())
            return false;
    }
    for (const char *painter : {"QQuickCanvasItem", "QQuickPaintedItem", "QQuickShaderEffect",
                                "QQuickShaderEffectSource", "QQuickShape"})
        if (item->inherits(painter))
            return true;
    const QMetaObject *native = item->metaObject();
    while (native && (std::strstr(native->className(), "_QMLTYPE_") || std::strstr(native->className(), "_QML_")))
        native = native->superClass();
    return native && !QByteArray(native->className()).startsWith("QQuick");
}

Face faceOf(QQuickItem *item)
{
    if (!(item->flags() & QQuickItem::ItemHasContents))
        return Face::none;
    if (item->inherits("QQuickRectangle")) {
        const QJSValue gradient = item->property("gradient").value<QJSValue>();
        return gradient.isUndefined() || gradient.isNull() ? Face::plain : Face::gradient;
    }
    // An image shows once its picture is in ("Ready").
    if (item->inherits("QQuickImageBase"))
        return item->property("status").toInt() == 1 ? Face::picture : Face::none;
    return paintsItself(item) ? Face::painted : Face::none;
}

// The pictures read during one survey, by source and size asked for.
QHash<QString, QImage> &pictures()
{
    static QHash<QString, QImage> read;
    return read;
}

// The picture an image shows, read again from where it came: a file, a
// resource, or an image provider of the app's (a symbol, a masked photo);
// none where it cannot be had (an asynchronous or texture provider, the
// network).
QImage pictureOf(QQuickItem *item)
{
    const QUrl source = item->property("source").toUrl();
    const QSize size = item->property("sourceSize").toSize();
    const QString key = source.toString() + QLatin1Char(' ') + QString::number(size.width()) + QLatin1Char('x')
                        + QString::number(size.height());
    if (const auto found = pictures().constFind(key); found != pictures().cend())
        return *found;
    QImage image;
    if (source.scheme() == QLatin1String("image")) {
        QQmlEngine *engine = qmlEngine(item);
        auto *provider = engine ? dynamic_cast<QQuickImageProvider *>(engine->imageProvider(source.host())) : nullptr;
        const QString id = source.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
        QSize made;
        if (provider && provider->imageType() == QQmlImageProviderBase::Image)
            image = provider->requestImage(id, &made, size);
        else if (provider && provider->imageType() == QQmlImageProviderBase::Pixmap)
            image = provider->requestPixmap(id, &made, size).toImage();
    } else if (const QString path = QQmlFile::urlToLocalFileOrQrc(source); !path.isEmpty()) {
        image = QImage(path); // reads: a picture the window already shows, read again for its pixels
    }
    pictures().insert(key, image);
    return image;
}

// How much a shown picture hides at a scene point: its pixel's alpha there
// (nothing outside the part it is painted in), or all of it where the
// picture cannot be read again or is tiled.
double pictureAlphaAt(QQuickItem *item, const QPointF &scene)
{
    const int fillMode = item->property("fillMode").toInt();
    constexpr int tile = 3, tileVertically = 4, tileHorizontally = 5;
    if (fillMode == tile || fillMode == tileVertically || fillMode == tileHorizontally)
        return 1;
    const QImage image = pictureOf(item);
    if (image.isNull())
        return 1;
    if (!image.hasAlphaChannel())
        return 1;
    qreal width = item->property("paintedWidth").toReal();
    qreal height = item->property("paintedHeight").toReal();
    if (width <= 0 || height <= 0) {
        width = item->width();
        height = item->height();
    }
    const int horizontal = item->property("horizontalAlignment").toInt();
    const int vertical = item->property("verticalAlignment").toInt();
    const qreal left = horizontal & Qt::AlignLeft ? 0 : horizontal & Qt::AlignRight ? item->width() - width : (item->width() - width) / 2;
    const qreal top = vertical & Qt::AlignTop ? 0 : vertical & Qt::AlignBottom ? item->height() - height : (item->height() - height) / 2;
    const QPointF local = item->mapFromScene(scene);
    const qreal across = (local.x() - left) / width;
    const qreal down = (local.y() - top) / height;
    if (across < 0 || across >= 1 || down < 0 || down >= 1)
        return 0;
    return image.pixelColor(int(across * image.width()), int(down * image.height())).alphaF();
}

// How much of what lies beneath the item it hides at a scene point (or at
// its most hiding point, with none given), times the opacity it is drawn
// with.
double strength(QQuickItem *item, double opacity, const QPointF *scene = nullptr)
{
    switch (faceOf(item)) {
    case Face::none:
        return 0;
    case Face::plain:
        return item->property("color").value<QColor>().alphaF() * opacity;
    case Face::gradient: {
        const auto stops = gradientStops(item);
        if (scene)
            return gradientAlphaAt(item, stops, *scene) * opacity;
        double most = 0;
        for (const auto &stop : stops)
            most = std::max(most, stop.second);
        return most * opacity;
    }
    case Face::picture:
        return (scene ? pictureAlphaAt(item, *scene) : 1) * opacity;
    case Face::painted:
        return opacity;
    }
    return 0;
}

// A fill that is a control's own face: inside it, or drawn within its
// bounds under the same parent (the hover tint of a row over its mouse
// area). A fill under the same parent that reaches past the control (a
// sibling card or panel declared after it) lies over it.
bool ownFace(QQuickItem *fill, QQuickItem *control)
{
    for (QQuickItem *up = fill; up; up = up->parentItem())
        if (up == control)
            return true;
    bool sameParent = false;
    for (QQuickItem *up = fill; up && !sameParent; up = up->parentItem())
        sameParent = up == control->parentItem();
    return sameParent && sceneRect(control).adjusted(-1, -1, 1, 1).contains(sceneRect(fill));
}

struct Hit
{
    QQuickItem *item;
    bool covers;  // it hides what lies beneath (an opaque enough fill) or keeps its presses
    bool tints;   // a see-through fill: drawn over what it spans whole
};

// The items under a window point from the topmost down, in the order the
// scene draws them (children by z, those below zero under their parent),
// skipping hidden ones and what a clipping item cuts away.
void hitsAt(QQuickItem *item, const QPointF &scene, double opacity, QList<Hit> &hits)
{
    if (!item->isVisible())
        return;
    opacity *= item->opacity();
    const bool inside = item->contains(item->mapFromScene(scene));
    if (item->clip() && !inside)
        return;
    QList<QQuickItem *> children = item->childItems();
    std::stable_sort(children.begin(), children.end(), [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        if ((*child)->z() >= 0)
            hitsAt(*child, scene, opacity, hits);
    // What dims the window under an overlay hides all beneath it, however
    // light the dimming: the layer of popups while a modal one shows, its
    // dimming, and a guard that keeps an overlay's presses (a question drawn
    // over a sheet in a faint shade of its own).
    // A see-through plain fill tints what it spans; a fade or a picture
    // hides where it is drawn strong enough, and nothing elsewhere.
    if (inside) {
        const double hides = strength(item, opacity, &scene);
        hits.append({item,
                     hides >= 0.5 || (item->inherits("QQuickOverlay") && acceptsPress(item))
                         || (isDimming(item) && acceptsPress(item)) || isType(item, "PressGuard"),
                     hides > 0 && faceOf(item) == Face::plain});
    }
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        if ((*child)->z() < 0)
            hitsAt(*child, scene, opacity, hits);
}

struct Taker
{
    QQuickItem *item;
    bool acts;  // a click acts on it (not a drag's watch nor a guard)
};

// What a press at that point reaches, topmost first: the items and the
// items of the handlers that would grab it.
QList<Taker> takersAt(const QList<Hit> &hits)
{
    QList<Taker> takers;
    bool exclusive = false;
    bool handlersOnly = false;
    for (const Hit &hit : hits) {
        if (!hit.item->isEnabled())
            continue;
        // The item's handlers see the press first; the item itself still
        // gets it when nothing above had taken it.
        const bool itemGetsIt = !handlersOnly;
        for (QObject *handler : pressHandlers(hit.item)) {
            if (exclusive)
                break;  // a grabbed press is declined
            // A drag handler only watches the press; it acts once the
            // pointer moves, not on a click.
            const bool acts = handler->inherits("QQuickTapHandler") && !isType(hit.item, "PressGuard");
            if (takers.isEmpty() || takers.last().item != hit.item)
                takers << Taker{hit.item, acts};
            else
                takers.last().acts |= acts;
            exclusive = grabsExclusively(handler);
            handlersOnly = true;
        }
        if (itemGetsIt && acceptsPress(hit.item)) {
            if (!takers.isEmpty() && takers.last().item == hit.item)
                takers.removeLast();  // its own handler's grab gives way
            takers << Taker{hit.item, !isType(hit.item, "PressGuard")};
            exclusive = true;
            handlersOnly = true;
        }
    }
    return takers;
}

bool within(QQuickItem *item, QQuickItem *outer)
{
    for (QQuickItem *up = item; up; up = up->parentItem())
        if (up == outer)
            return true;
    return false;
}

Control judge(QQuickItem *control, const QString &window)
{
    Control judged;
    judged.window = window;
    judged.name = describe(control);
    const QRectF part = visiblePart(control);
    judged.rect = QRect(control->window()->mapToGlobal(part.topLeft().toPoint()), part.size().toSize());
    QList<Hit> hits;
    hitsAt(control->window()->contentItem(), part.center(), 1, hits);
    // The control shows at its centre unless an opaque fill from another
    // part of the window lies over it first, or a see-through one that
    // spans it whole: a shade, a dimmed question's backdrop, a panel's
    // tinted face, which the eye takes for a layer over it whether or not
    // it keeps the presses (a fill inside it, or within its bounds under the
    // same parent, is its own face).
    const auto spans = [&part](QQuickItem *item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).contains(part);
    };
    bool shown = false;
    for (const Hit &hit : hits) {
        if (within(hit.item, control)) {
            shown = true;
            break;
        }
        if ((hit.covers || (hit.tints && spans(hit.item))) && !ownFace(hit.item, control)) {
            judged.drawn = describe(hit.item);
            break;
        }
    }
    bool takes = false;
    bool others = false;
    for (const Taker &taker : takersAt(hits)) {
        judged.takers << describe(taker.item);
        if (within(taker.item, control))
            takes = true;
        else if (taker.acts)
            others = true;
    }
    judged.verdict = shown ? (!takes ? Verdict::misses : others ? Verdict::shared : Verdict::takes)
                           : (takes ? Verdict::hidden : Verdict::covered);
    return judged;
}

// Whether the item may hide what lies beneath it somewhere: a plain fill
// of any shade (a see-through one tints what it spans), a fade, a picture
// (a glyph too: a symbol is a control's own face only inside it, or within
// it under the same parent) or a painted item strong enough at some point.
bool isLayer(QQuickItem *item)
{
    if (visiblePart(item).isEmpty())
        return false;
    const double most = strength(item, shownOpacity(item));
    return faceOf(item) == Face::plain ? most > 0 : most >= 0.5;
}

// A shown overlay: a popup (not a help tip, which takes no press of its
// own) or the item a guard fills; the guard's part, or the popup's.
struct Shown
{
    QQuickItem *root;
    QRectF part;
    bool probed = true;  // help tips and a modal popup's dimming are not
};

void collect(QQuickItem *item, const QString &window, Survey &survey, QList<Shown> &overlays,
             QList<QQuickItem *> &fills)
{
    if (!item->isVisible())
        return;
    if (isLayer(item) && !isDimming(item) && !isPopupBackground(item))
        fills << item;
    if ((isType(item, "PressGuard") || isPopupItem(item)) && !visiblePart(item).isEmpty()) {
        ++survey.overlays;
        if (isType(item, "PressGuard") && item->parentItem())
            overlays << Shown{item->parentItem(), visiblePart(item)};
        else if (isPopupItem(item))
            overlays << Shown{item, visiblePart(item),
                              !(item->parent() && item->parent()->inherits("QQuickToolTip"))};
    }
    if (isDimming(item) && !visiblePart(item).isEmpty())
        overlays << Shown{item, visiblePart(item), false};
    if (isControl(item) && item->isEnabled() && !visiblePart(item).isEmpty()) {
        survey.controls << judge(item, window);
        if (item->inherits("QQuickComboBox") && survey.controls.last().verdict == Verdict::takes)
            survey.combos << survey.controls.last();
    }
    for (QQuickItem *child : item->childItems())
        collect(child, window, survey, overlays, fills);
}

// Presses over a grid of each layer (5 by 5, in from its edges by half its
// corners' radius) that lies over something else, whether beneath it lies
// what holds it or an item of another branch or of the same parent drawn
// before it: where the layer is drawn topmost, a press that it and what it
// holds leave must not reach an item beneath that the layer hides (all of
// it where the layer is opaque enough there; what it spans whole for a
// see-through plain shade). What holds the layer, and a control whose own
// face it is (see ownFace), are no such item.
void probeLayers(QQuickWindow *window, const QString &title, const QList<QQuickItem *> &fills, Survey &survey)
{
    for (QQuickItem *fill : fills) {
        const QRectF part = visiblePart(fill);
        const double inset = std::max(1.0, fill->property("radius").toDouble() / 2);
        const QRectF grid = part.adjusted(inset, inset, -inset, -inset);
        Overlay found;
        bool over = false;  // something else lies beneath it
        int points = 0;
        for (int row = 0; row < 5 && grid.isValid(); ++row) {
            for (int column = 0; column < 5; ++column) {
                const QPointF at(grid.left() + grid.width() * column / 4, grid.top() + grid.height() * row / 4);
                QList<Hit> hits;
                hitsAt(window->contentItem(), at, 1, hits);
                const auto self = std::find_if(hits.begin(), hits.end(), [fill](const Hit &hit) { return hit.item == fill; });
                if (self == hits.end())
                    continue;
                // Where another layer covers it, the press is that layer's.
                if (std::any_of(hits.begin(), self, [fill](const Hit &hit) { return hit.covers && !within(hit.item, fill); }))
                    continue;
                ++points;
                const auto beneath = [&](QQuickItem *item) {
                    return std::any_of(self + 1, hits.end(), [item](const Hit &hit) { return hit.item == item; })
                           && !within(item, fill) && !within(fill, item);
                };
                over |= std::any_of(self + 1, hits.end(), [&](const Hit &hit) { return beneath(hit.item); });
                for (const Taker &taker : takersAt(hits)) {
                    if (!taker.acts || !beneath(taker.item) || ownFace(fill, taker.item))
                        continue;
                    const bool hides = self->covers
                                       || (self->tints
                                           && fill->mapRectToScene(QRectF(0, 0, fill->width(), fill->height()))
                                                  .contains(visiblePart(taker.item)));
                    if (!hides)
                        continue;
                    const QPoint screen = window->mapToGlobal(at.toPoint());
                    found.leaks << QStringLiteral("%1,%2 to %3").arg(screen.x()).arg(screen.y()).arg(describe(taker.item));
                    break;
                }
            }
        }
        if (!over)
            continue;
        ++survey.layers;
        survey.points += points;
        found.window = title;
        found.name = describe(fill);
        found.rect = QRect(window->mapToGlobal(part.topLeft().toPoint()), part.size().toSize());
        survey.layerList << found;
    }
}

// Presses over a grid of each overlay (7 by 7, a point in from its edges):
// what takes each must lie in an overlay, this one or one drawn over it.
void probeOverlays(QQuickWindow *window, const QString &title, const QList<Shown> &overlays, Survey &survey)
{
    const auto inAnOverlay = [&overlays](QQuickItem *item) {
        return std::any_of(overlays.begin(), overlays.end(),
                           [item](const Shown &overlay) { return within(item, overlay.root); });
    };
    for (const Shown &overlay : overlays) {
        if (!overlay.probed)
            continue;
        Overlay found;
        found.window = title;
        // A popup is named by its own object name, or its type ("Menu").
        QObject *popup = isPopupItem(overlay.root) ? overlay.root->parent() : nullptr;
        found.name = !popup ? describe(overlay.root)
                     : popup->objectName().isEmpty() ? typeName(popup) : popup->objectName();
        found.rect = QRect(window->mapToGlobal(overlay.part.topLeft().toPoint()), overlay.part.size().toSize());
        const QRectF grid = overlay.part.adjusted(1, 1, -1, -1);
        for (int row = 0; row < 7 && grid.isValid(); ++row) {
            for (int column = 0; column < 7; ++column) {
                const QPointF at(grid.left() + grid.width() * column / 6, grid.top() + grid.height() * row / 6);
                QList<Hit> hits;
                hitsAt(window->contentItem(), at, 1, hits);
                const QList<Taker> takers = takersAt(hits);
                const auto leak = std::find_if(takers.begin(), takers.end(), [&](const Taker &taker) {
                    return taker.acts && !inAnOverlay(taker.item);
                });
                if (takers.isEmpty() || leak != takers.end()) {
                    const QPoint screen = window->mapToGlobal(at.toPoint());
                    found.leaks << QStringLiteral("%1,%2 to %3")
                                       .arg(screen.x())
                                       .arg(screen.y())
                                       .arg(takers.isEmpty() ? QStringLiteral("nothing") : describe(leak->item));
                }
            }
        }
        survey.overlayList << found;
    }
}

// What took the last press, and when it came.
QString pressTakers;
quint64 pressStamp = 0;

} // namespace

namespace {

// The help tips shown in a window: the popups of type ToolTip (each
// control's own and the one the window shares among them) that are visible.
void collectTips(QQuickWindow *window, const QString &title, Survey &survey)
{
    QList<QObject *> objects = window->findChildren<QObject *>();
    objects += window->contentItem()->findChildren<QObject *>();
    // The tip a window shares among its controls hangs from no item: it is
    // found through its popup item on the window's layer of popups.
    for (QQuickItem *child : window->contentItem()->childItems())
        if (child->inherits("QQuickOverlay"))
            for (QQuickItem *popup : child->childItems())
                if (isPopupItem(popup) && popup->parent())
                    objects << popup->parent();
    QList<QObject *> seen;
    for (QObject *object : objects) {
        if (!object->inherits("QQuickToolTip") || seen.contains(object) || !object->property("visible").toBool())
            continue;
        seen << object;
        auto *content = object->property("contentItem").value<QQuickItem *>();
        QQuickItem *shown = content && content->parentItem() ? content->parentItem() : content;
        if (!shown || shown->window() != window)
            continue;
        Tip tip;
        tip.window = title;
        tip.text = object->property("text").toString().simplified();
        const QRectF scene = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
        tip.rect = QRect(window->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
        if (auto *control = object->property("parent").value<QQuickItem *>())
            tip.coversItsControl = control->window() == window && !(scene & visiblePart(control)).isEmpty();
        survey.tips << tip;
    }
}

// The view files of which an instance is drawn in the item's subtree.
void collectDrawn(QQuickItem *item, QSet<QString> &drawn)
{
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible() || child->opacity() <= 0)
            continue;
        const QByteArray name = child->metaObject()->className();
        if (name.contains("_QMLTYPE_") || name.contains("_QML_"))
            drawn << typeName(child);
        collectDrawn(child, drawn);
    }
}

QByteArray tipLine(const Tip &tip)
{
    const QRect &r = tip.rect;
    return QStringLiteral("tip\t%1\t%2\t%3 %4 %5 %6\t%7\n")
        .arg(tip.window, tip.text)
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .arg(tip.coversItsControl ? QStringLiteral("covers its control") : QString())
        .toUtf8();
}

} // namespace

QString verdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::takes:
        return QStringLiteral("takes");
    case Verdict::covered:
        return QStringLiteral("covered");
    case Verdict::misses:
        return QStringLiteral("misses");
    case Verdict::shared:
        return QStringLiteral("shared");
    case Verdict::hidden:
        return QStringLiteral("hidden");
    }
    return {};
}

bool isFault(Verdict verdict) { return verdict != Verdict::takes && verdict != Verdict::covered; }

Survey survey()
{
    Survey result;
    pictures().clear();  // a picture may have changed since the last survey
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick || !quick->isVisible())
            continue;
        ++result.windows;
        const QString title = quick->title().isEmpty() ? typeName(quick) : quick->title();
        QList<Shown> overlays;
        QList<QQuickItem *> fills;
        collect(quick->contentItem(), title, result, overlays, fills);
        probeOverlays(quick, title, overlays, result);
        probeLayers(quick, title, fills, result);
        collectTips(quick, title, result);
    }
    return result;
}

QByteArray controlsAnswer()
{
    const Survey found = survey();
    QByteArray answer = "windows " + QByteArray::number(found.windows) + " overlays "
                        + QByteArray::number(found.overlays) + " controls " + QByteArray::number(found.controls.size())
                        + " layers " + QByteArray::number(found.layers) + " points " + QByteArray::number(found.points)
                        + '\n';
    for (const Control &control : found.controls) {
        const QRect &r = control.rect;
        QStringList fields{verdictName(control.verdict), control.window, control.name,
                           QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()),
                           control.drawn, control.takers.join(QLatin1String(", "))};
        for (QString &field : fields)
            field.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        answer += fields.join(QLatin1Char('\t')).toUtf8() + '\n';
    }
    for (const Tip &tip : found.tips)
        answer += tipLine(tip);
    const auto probed = [&answer](const char *kind, const QList<Overlay> &list) {
        for (const Overlay &overlay : list) {
            const QRect &r = overlay.rect;
            QString line = QStringLiteral("%1\t%2\t%3\t%4 %5 %6 %7\t%8")
                               .arg(QLatin1String(kind), overlay.window, overlay.name)
                               .arg(r.x())
                               .arg(r.y())
                               .arg(r.width())
                               .arg(r.height())
                               .arg(overlay.leaks.join(QLatin1String("; ")));
            line.replace(QLatin1Char('\n'), QLatin1Char(' '));
            answer += line.toUtf8() + '\n';
        }
    };
    probed("overlay", found.overlayList);
    probed("layer", found.layerList);
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick || !quick->isVisible())
            continue;
        const QString title = quick->title().isEmpty() ? typeName(quick) : quick->title();
        QSet<QString> drawn;
        collectDrawn(quick->contentItem(), drawn);
        QStringList types(drawn.begin(), drawn.end());
        types.sort();
        for (const QString &type : types)
            answer += QStringLiteral("drawn\t%1\t%2\n").arg(title, type).toUtf8();
    }
    for (const Control &combo : found.combos) {
        const QRect &r = combo.rect;
        answer += QStringLiteral("combo\t%1\t%2\t%3 %4 %5 %6\n")
                      .arg(combo.window, combo.name)
                      .arg(r.x())
                      .arg(r.y())
                      .arg(r.width())
                      .arg(r.height())
                      .toUtf8();
    }
    return answer + "end\n";
}

void watchPresses()
{
    for (const QInputDevice *device : QInputDevice::devices()) {
        const auto *pointing = qobject_cast<const QPointingDevice *>(device);
        if (!pointing)
            continue;
        QObject::connect(pointing, &QPointingDevice::grabChanged, qApp,
                         [](QObject *grabber, QPointingDevice::GrabTransition transition, const QPointerEvent *event,
                            const QEventPoint &point) {
                             if (!grabber || point.state() != QEventPoint::Pressed
                                 || (transition != QPointingDevice::GrabExclusive
                                     && transition != QPointingDevice::GrabPassive))
                                 return;
                             // A new press starts a new list.
                             if (event->timestamp() != pressStamp) {
                                 pressTakers.clear();
                                 pressStamp = event->timestamp();
                             }
                             QQuickItem *item = qobject_cast<QQuickItem *>(grabber);
                             if (!item)
                                 item = handlerItem(grabber);
                             const QString name = item ? describe(item) : typeName(grabber);
                             if (!pressTakers.split(QLatin1String(", ")).contains(name))
                                 pressTakers += (pressTakers.isEmpty() ? QString() : QStringLiteral(", ")) + name;
                         });
    }
}

QByteArray pressedAnswer() { return pressTakers.toUtf8() + '\n'; }

namespace {

// The help tips declared in the item's subtree (ToolTipText items, which
// take no room and are never visible themselves), each with the control it
// explains: the item it is declared in.
void collectTipped(QQuickItem *item, QQuickWindow *window, const QString &title, QByteArray &answer)
{
    for (QQuickItem *child : item->childItems()) {
        if (!isType(child, "ToolTipText")) {
            if (child->isVisible() && shownOpacity(child) > 0)
                collectTipped(child, window, title, answer);
            continue;
        }
        const QString text = child->property("text").toString().simplified();
        const QRectF part = visiblePart(item);
        if (text.isEmpty() || part.isEmpty())
            continue;
        const QQmlContext *context = qmlContext(child);
        const QString file = context ? context->baseUrl().fileName() : QString();
        const Verdict verdict = judge(item, title).verdict;
        const QString state = !item->isEnabled() ? QStringLiteral("disabled")
                              : verdict == Verdict::covered || verdict == Verdict::hidden ? QStringLiteral("covered")
                                                                                        : QStringLiteral("drawn");
        const QRect r(window->mapToGlobal(part.topLeft().toPoint()), part.size().toSize());
        answer += QStringLiteral("tipped\t%1\t%2\t%3\t%4 %5 %6 %7\t%8\t%9\n")
                      .arg(title, file, text)
                      .arg(r.x())
                      .arg(r.y())
                      .arg(r.width())
                      .arg(r.height())
                      .arg(state, describe(item))
                      .toUtf8();
    }
}

} // namespace

QByteArray tipsAnswer()
{
    QByteArray answer;
    pictures().clear();
    Survey shown;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick || !quick->isVisible())
            continue;
        const QString title = quick->title().isEmpty() ? typeName(quick) : quick->title();
        const auto *view = qobject_cast<QQuickView *>(quick);
        answer += QStringLiteral("window\t%1\t%2\n").arg(title, view ? view->source().fileName() : QString()).toUtf8();
        QSet<QString> drawn;
        collectDrawn(quick->contentItem(), drawn);
        for (const QString &type : drawn)
            answer += QStringLiteral("drawn\t%1\t%2\n").arg(title, type).toUtf8();
        collectTipped(quick->contentItem(), quick, title, answer);
        collectTips(quick, title, shown);
    }
    for (const Tip &tip : shown.tips)
        answer += tipLine(tip);
    return answer + "end\n";
}

} // namespace ItemFinder
