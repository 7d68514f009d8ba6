// The click audit's rule for a layer drawn over a control, on small scenes:
// whatever the eye takes for a layer over the button (an opaque panel, a
// see-through shade spanning it, a fade where it is strong, a picture)
// hides it, and must then keep the press (a press guard); a press that goes
// through reaches a control the user cannot tell is there to take it. A
// faint fill over a part of the button, the faint end of a fade, a shadow,
// or an item that draws nothing, leaves it in view. The same holds at every
// point of a layer over a part of the button, not only at its centre, and
// whether the layer lies in another branch of the scene or beside the
// button under the same parent. A picture hides where its pixels do, not
// where it is clear; a glyph is a layer like any picture; what code paints
// (a canvas, a shader effect, an item of the app's own) hides all of its
// rectangle.
#include "app/item_finder.h"
#include "qml_smoke.h"

#include <QImage>
#include <QPainter>
#include <QQuickPaintedItem>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// An item that paints itself, as the app's own drawn items do.
class Painted : public QQuickPaintedItem
{
public:
    void paint(QPainter *painter) override { painter->fillRect(boundingRect(), Qt::white); }
};

// A button named "beneath" (its centre at 100,50) in a scene of 200 by 100,
// with the layer declared after it: in a branch of its own, or beside the
// button under the same parent. "%PICTURE%" in the layer is a picture's URL.
QmlSmoke::LoadedView overAButton(const QString &layer, bool beside, const QString &picture, const QString &halfClear)
{
    const QString button = "Button { objectName: \"beneath\"; x: 50; y: 30; width: 100; height: 40; text: \"Go\" }";
    const QString shown = QString(layer).replace("%PICTURE%", picture).replace("%HALFCLEAR%", halfClear);
    return QmlSmoke::loadSnippet("layer",
                                 "import QtQuick.Controls\nimport ItemFinderTest\nItem {\n"
                                     + (beside ? button + "\n" + shown
                                               : "Item { anchors.fill: parent\n" + button + " }\n" + shown)
                                     + "\n}\n",
                                 QSize(200, 100));
}

// A fade down the scene: clear down to `clear`, white from `white` on.
QString fade(const char *clear, const char *white, const QString &more = {})
{
    return QString("Rectangle { anchors.fill: parent; gradient: Gradient { "
                   "GradientStop { position: %1; color: \"transparent\" } "
                   "GradientStop { position: %2; color: \"white\" } }\n%3 }")
        .arg(clear, white, more);
}

} // namespace

class TestItemFinder : public QObject
{
    Q_OBJECT
    QTemporaryDir folder_;
    QString picture_;
    QString halfClear_;  // clear on its left half, opaque on its right

    // Each case twice: the layer in a branch of its own, and beside the
    // button under the same parent.
    static void bothWays(const char *name, const QString &layer, const QVariant &expected)
    {
        for (const bool beside : {false, true})
            QTest::addRow("%s%s", name, beside ? ", beside it" : "") << layer << beside << expected;
    }

private slots:
    void initTestCase()
    {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        picture_ = folder_.filePath("picture.png");
        QVERIFY(image.save(picture_));
        picture_ = QUrl::fromLocalFile(picture_).toString();
        QImage half(40, 40, QImage::Format_ARGB32);
        half.fill(Qt::transparent);
        QPainter(&half).fillRect(20, 0, 20, 40, Qt::darkCyan);
        halfClear_ = folder_.filePath("half.png");
        QVERIFY(half.save(halfClear_));
        halfClear_ = QUrl::fromLocalFile(halfClear_).toString();
        qmlRegisterType<Painted>("ItemFinderTest", 1, 0, "Painted");
    }

    void layerOverAButton_data()
    {
        QTest::addColumn<QString>("layer");
        QTest::addColumn<bool>("beside");
        QTest::addColumn<QVariant>("verdict");
        const QString shade = "Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.25)%1 }";
        bothWays("see-through shade", shade.arg(""), "hidden");
        bothWays("see-through shade, guarded", shade.arg("; PressGuard {}"), "covered");
        bothWays("faint white face", "Rectangle { anchors.fill: parent; color: Qt.rgba(1, 1, 1, 0.1) }", "hidden");
        bothWays("opaque panel", "Rectangle { anchors.fill: parent; color: \"white\" }", "hidden");
        bothWays("opaque panel, guarded", "Rectangle { anchors.fill: parent; color: \"white\"; PressGuard {} }",
                 "covered");
        bothWays("tint over a part", "Rectangle { x: 90; y: 40; width: 20; height: 20; color: Qt.rgba(0, 0, 0, 0.2) }",
                 "takes");
        bothWays("clear fill", "Rectangle { anchors.fill: parent; color: \"transparent\" }", "takes");
        bothWays("item drawing nothing", "Item { anchors.fill: parent }", "takes");
        // A fade hides what lies where it is half opaque or more (at the
        // button's centre, half way down: 0.62 and 0.17 here).
        bothWays("fade, strong at the centre", fade("0", "0.8"), "hidden");
        bothWays("fade, strong at the centre, guarded", fade("0", "0.8", "PressGuard {}"), "covered");
        bothWays("fade, faint at the centre", fade("0.4", "1"), "takes");
        bothWays("shadow", "Rectangle { anchors.fill: parent; gradient: Gradient { orientation: Gradient.Horizontal; "
                           "GradientStop { position: 0; color: \"transparent\" } "
                           "GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.06) } } }",
                 "takes");
        bothWays("picture", "Image { anchors.fill: parent; source: \"%PICTURE%\" }", "hidden");
        bothWays("picture, guarded", "Image { anchors.fill: parent; source: \"%PICTURE%\"; PressGuard {} }", "covered");
        bothWays("picture not in", "Image { anchors.fill: parent; source: \"\" }", "takes");
        // The button's centre under the clear half of a picture, then under its opaque half.
        bothWays("picture clear at the centre", "Image { x: 80; width: 100; height: 100; source: \"%HALFCLEAR%\" }",
                 "takes");
        bothWays("picture opaque at the centre", "Image { x: 20; width: 100; height: 100; source: \"%HALFCLEAR%\" }",
                 "hidden");
        bothWays("canvas", "Canvas { anchors.fill: parent }", "hidden");
        bothWays("shader effect", "ShaderEffectSource { anchors.fill: parent; sourceItem: Rectangle { width: 4; height: 4 } }",
                 "hidden");
        bothWays("painted item", "Painted { anchors.fill: parent }", "hidden");
        // A fill drawn through its layer hides no more than without one.
        bothWays("tint over a part, drawn through a layer",
                 "Rectangle { x: 90; y: 40; width: 20; height: 20; color: Qt.rgba(0, 0, 0, 0.2); layer.enabled: true }",
                 "takes");
        bothWays("painted item, guarded", "Painted { anchors.fill: parent; PressGuard {} }", "covered");
    }
    void layerOverAButton()
    {
        QFETCH(QString, layer);
        QFETCH(bool, beside);
        QFETCH(QVariant, verdict);
        const auto view = overAButton(layer, beside, picture_, halfClear_);
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QStringList seen;
        for (const ItemFinder::Control &control : ItemFinder::survey().controls) {
            if (control.name.endsWith("beneath"))
                seen << ItemFinder::verdictName(control.verdict);
        }
        QCOMPARE(seen, QStringList{verdict.toString()});
    }

    // A layer lying over a part of the button, clear of its centre: a
    // press on the layer's empty part must stay with it, not reach the
    // button it hides.
    void layerBesideTheCentre_data()
    {
        QTest::addColumn<QString>("layer");
        QTest::addColumn<bool>("beside");
        QTest::addColumn<QVariant>("leaks");
        const QString card = "Rectangle { x: 110; y: 20; width: 80; height: 60; color: %1 }";
        bothWays("opaque card", card.arg("\"white\""), true);
        bothWays("opaque card, guarded", card.arg("\"white\"; PressGuard {}"), false);
        bothWays("see-through shade", card.arg("Qt.rgba(0, 0, 0, 0.25)"), false);
        bothWays("card with a button of its own",
                 card.arg("\"white\"; Button { anchors.fill: parent; text: \"Its own\" }"), false);
        bothWays("face of a mouse area over it", "MouseArea { anchors.fill: parent; " + card.arg("\"white\"") + " }",
                 false);
        bothWays("picture", "Image { x: 110; y: 20; width: 80; height: 60; source: \"%PICTURE%\" }", true);
        bothWays("fade", "Rectangle { x: 110; y: 20; width: 80; height: 60; gradient: Gradient { "
                         "GradientStop { position: 0; color: \"white\" } } }",
                 true);
        // Over the button lies the picture's clear half only.
        bothWays("clear part of a picture", "Image { x: 110; y: 20; width: 80; height: 60; source: \"%HALFCLEAR%\" }",
                 false);
        bothWays("canvas", "Canvas { x: 110; y: 20; width: 80; height: 60 }", true);
        bothWays("shader effect", "ShaderEffectSource { x: 110; y: 20; width: 80; height: 60; "
                                  "sourceItem: Rectangle { width: 4; height: 4 } }",
                 true);
        bothWays("painted item", "Painted { x: 110; y: 20; width: 80; height: 60 }", true);
        // A glyph over the button's edge hides what it covers; beside the
        // button, within it, it is the button's own face.
        const QString glyph = "Image { x: 130; y: 40; width: 16; height: 16; source: \"%PICTURE%\" }";
        QTest::addRow("glyph") << glyph << false << QVariant(true);
        QTest::addRow("glyph, beside it") << glyph << true << QVariant(false);
        QTest::addRow("glyph, guarded") << QString(glyph).replace(" }", "; PressGuard {} }") << false << QVariant(false);
    }
    void layerBesideTheCentre()
    {
        QFETCH(QString, layer);
        QFETCH(bool, beside);
        QFETCH(QVariant, leaks);
        const auto view = overAButton(layer, beside, picture_, halfClear_);
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        const ItemFinder::Survey found = ItemFinder::survey();
        QStringList leaked;
        for (const ItemFinder::Overlay &fill : found.layerList)
            leaked += fill.leaks;
        QVERIFY(found.layers >= 1);  // the layer, and the face of a button of its own
        QVERIFY2(leaks.toBool() == !leaked.isEmpty(), qPrintable(leaked.join("; ")));
        for (const QString &leak : leaked)
            QVERIFY2(leak.endsWith("beneath"), qPrintable(leak));
    }
};

QTEST_MAIN(TestItemFinder)
#include "test_item_finder.moc"
