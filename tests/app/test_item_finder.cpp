// The click audit's rule for a layer drawn over a control, on small scenes:
// whatever the eye takes for a layer over the button (an opaque panel, or a
// see-through shade spanning it) hides it, and must then keep the press
// (a press guard); a press that goes through reaches a control the user
// cannot tell is there to take it. A faint fill over a part of the button,
// or an item that draws nothing, leaves it in view. The same holds at every
// point of a layer over a part of the button, not only at its centre.
#include "app/item_finder.h"
#include "qml_smoke.h"

#include <QtTest>

namespace {

// A button named "beneath" (its centre at 100,50) in a scene of 200 by 100,
// with the layer declared after it.
QmlSmoke::LoadedView overAButton(const QString &layer)
{
    return QmlSmoke::loadSnippet("layer",
                                 "import QtQuick.Controls\n"
                                 "Item {\n"
                                 "    Item { anchors.fill: parent\n"
                                 "        Button { objectName: \"beneath\"; x: 50; y: 30; width: 100; "
                                 "height: 40; text: \"Go\" } }\n    "
                                     + layer + "\n}\n",
                                 QSize(200, 100));
}

} // namespace

class TestItemFinder : public QObject
{
    Q_OBJECT
private slots:
    void layerOverAButton_data()
    {
        QTest::addColumn<QString>("layer");
        QTest::addColumn<QString>("verdict");
        const QString shade = "Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.25)%1 }";
        QTest::newRow("see-through shade") << shade.arg("") << "hidden";
        QTest::newRow("see-through shade, guarded") << shade.arg("; PressGuard {}") << "covered";
        QTest::newRow("faint white face") << "Rectangle { anchors.fill: parent; color: Qt.rgba(1, 1, 1, 0.1) }"
                                          << "hidden";
        QTest::newRow("opaque panel") << "Rectangle { anchors.fill: parent; color: \"white\" }" << "hidden";
        QTest::newRow("opaque panel, guarded") << "Rectangle { anchors.fill: parent; color: \"white\"; PressGuard {} }"
                                               << "covered";
        QTest::newRow("tint over a part") << "Rectangle { x: 90; y: 40; width: 20; height: 20; color: Qt.rgba(0, 0, 0, 0.2) }"
                                          << "takes";
        QTest::newRow("clear fill") << "Rectangle { anchors.fill: parent; color: \"transparent\" }" << "takes";
        QTest::newRow("item drawing nothing") << "Item { anchors.fill: parent }" << "takes";
    }
    void layerOverAButton()
    {
        QFETCH(QString, layer);
        QFETCH(QString, verdict);
        const auto view = overAButton(layer);
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QStringList seen;
        for (const ItemFinder::Control &control : ItemFinder::survey().controls) {
            if (control.name.endsWith("beneath"))
                seen << ItemFinder::verdictName(control.verdict);
        }
        QCOMPARE(seen, QStringList{verdict});
    }

    // A layer lying over a part of the button, clear of its centre: a
    // press on the layer's empty part must stay with it, not reach the
    // button it hides.
    void layerBesideTheCentre_data()
    {
        QTest::addColumn<QString>("layer");
        QTest::addColumn<bool>("leaks");
        const QString card = "Rectangle { x: 110; y: 20; width: 80; height: 60; color: %1 }";
        QTest::newRow("opaque card") << card.arg("\"white\"") << true;
        QTest::newRow("opaque card, guarded") << card.arg("\"white\"; PressGuard {}") << false;
        QTest::newRow("see-through shade") << card.arg("Qt.rgba(0, 0, 0, 0.25)") << false;
        QTest::newRow("card with a button of its own")
            << card.arg("\"white\"; Button { anchors.fill: parent; text: \"Its own\" }") << false;
        QTest::newRow("face of a mouse area over it")
            << "MouseArea { anchors.fill: parent; " + card.arg("\"white\"") + " }" << false;
    }
    void layerBesideTheCentre()
    {
        QFETCH(QString, layer);
        QFETCH(bool, leaks);
        const auto view = overAButton(layer);
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        const ItemFinder::Survey found = ItemFinder::survey();
        QStringList leaked;
        for (const ItemFinder::Overlay &fill : found.layerList)
            leaked += fill.leaks;
        QCOMPARE(found.layers, 1);
        QVERIFY2(leaks == !leaked.isEmpty(), qPrintable(leaked.join("; ")));
        for (const QString &leak : leaked)
            QVERIFY2(leak.endsWith("beneath"), qPrintable(leak));
    }
};

QTEST_MAIN(TestItemFinder)
#include "test_item_finder.moc"
