// The click audit's rule for a layer drawn over a control, on small scenes:
// whatever the eye takes for a layer over the button (an opaque panel, or a
// see-through shade spanning it) hides it, and must then keep the press
// (a press guard); a press that goes through reaches a control the user
// cannot tell is there to take it. A faint fill over a part of the button,
// or an item that draws nothing, leaves it in view.
#include "app/item_finder.h"
#include "qml_smoke.h"

#include <QtTest>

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
        const auto view = QmlSmoke::loadSnippet("layer",
                                                "import QtQuick.Controls\n"
                                                "Item {\n"
                                                "    Item { anchors.fill: parent\n"
                                                "        Button { objectName: \"beneath\"; x: 50; y: 30; width: 100; "
                                                "height: 40; text: \"Go\" } }\n    "
                                                    + layer + "\n}\n",
                                                QSize(200, 100));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QStringList seen;
        for (const ItemFinder::Control &control : ItemFinder::survey().controls) {
            if (control.name.endsWith("beneath"))
                seen << ItemFinder::verdictName(control.verdict);
        }
        QCOMPARE(seen, QStringList{verdict});
    }
};

QTEST_MAIN(TestItemFinder)
#include "test_item_finder.moc"
