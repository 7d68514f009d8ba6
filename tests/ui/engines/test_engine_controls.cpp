// The shared engine controls: the flow row's row breaking, then the flow item,
// the capsule button, the search field and the shade offscreen.
#include "qml_smoke.h"
#include "testsupport.h"

#include "ui/engines/engine_flow.h"

#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

namespace {


// Takes the item's midpoint in its own coordinates and maps it to the scene, so a click lands on
// the item wherever the row or column around it has put it. QTest wants whole window points, hence
// toPoint.
QPoint centre(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// "0,1|2": the items of each row.
QString rowsText(const QList<FlowRows::Row> &rows)
{
    // Rows hold indexes into the list of sizes, not the sizes, so the text shows grouping and
    // order together. An empty text can mean no row or one row without items; the size checks in
    // rowBreaking settle that an empty list gives one row.
    QStringList text;
    for (const FlowRows::Row &row : rows) {
        QStringList items;
        for (int i : row.items)
            items << QString::number(i);
        text << items.join(',');
    }
    return text.join('|');
}

} // namespace

// The flow's arithmetic is tested on plain sizes first, without any QML. The later tests load
// snippets into a real view and drive them with mouse and key events, and each of those also fails
// on a recorded QML warning.
class EngineControlsTest : public QObject
{
    Q_OBJECT
private slots:
    void rowBreaking_data()
    {
        // The column names and types have to match the QFETCH lines in rowBreaking exactly, since
        // QTest looks the values up by name at run time.
        QTest::addColumn<QList<double>>("widths");
        QTest::addColumn<double>("width");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<double>("oneRowWidth");  // reported without a proposed width
        // Spacing 10 throughout.
        QTest::newRow("no items") << QList<double>{} << 100.0 << "" << 0.0;
        // 40 + 10 + 50 is exactly 100, so an item breaks only when the row would become wider than
        // the line, not when it fills it. The next row has the same items with 99 and breaks.
        QTest::newRow("exact fit stays in the row") << QList<double>{40, 50} << 100.0 << "0,1" << 100.0;
        QTest::newRow("one point less breaks") << QList<double>{40, 50} << 99.0 << "0|1" << 100.0;
        // Four items of 20 and three gaps of 10 make 110. Counting a gap after the last item as
        // well would give 120 and break the row.
        QTest::newRow("spacing only between neighbours") << QList<double>{20, 20, 20, 20} << 110.0 << "0,1,2,3"
                                                         << 110.0;
        // 150 is over 100, but a row takes its first item whatever its width, so no empty row
        // comes before it. The 20 then has no room beside it. In one row they need 150 + 10 + 20 =
        // 180.
        QTest::newRow("first item wider than the line stays first") << QList<double>{150, 20} << 100.0 << "0|1"
                                                                     << 180.0;
        // 30 + 10 + 150 is 190 and breaks, then 150 + 10 + 20 is 180 and breaks again, and the
        // last two fit with 50. One row needs 220 for the items and 30 for three gaps.
        QTest::newRow("wide item after others stands alone") << QList<double>{30, 150, 20, 20} << 100.0 << "0|1|2,3"
                                                             << 250.0;
        // 60 + 10 + 50 is 120, so item 1 opens the second row. Item 2 would still fit beside item
        // 0 with 80, but a row is closed once the next one has begun, which keeps the items in
        // reading order.
        QTest::newRow("no moving back to earlier rows") << QList<double>{60, 50, 10} << 100.0 << "0|1,2" << 140.0;
    }
    void rowBreaking()
    {
        QFETCH(QList<double>, widths);
        QFETCH(double, width);
        QFETCH(QString, rows);
        QFETCH(double, oneRowWidth);
        // The heights are all the same because only the widths decide where a row breaks.
        QList<QSizeF> sizes;
        for (double w : widths)
            sizes << QSizeF(w, 20);
        QCOMPARE(rowsText(FlowRows::arrange(sizes, width, 10)), rows);
        // Without a width everything is one row, as wide as its items.
        QCOMPARE(FlowRows::arrange(sizes, FlowRows::unlimited, 10).size(), 1);
        // Here a missing width is std::nullopt, while arrange takes the unlimited constant for the
        // same case. For the empty list the width is 0, so no gap is counted without items.
        QCOMPARE(FlowRows::size(sizes, std::nullopt, 10, 6).width(), oneRowWidth);
        // The reported width is the proposed one, however narrow the content.
        QCOMPARE(FlowRows::size(sizes, width, 10, 6).width(), width);
        // A flow given exactly its one-row width keeps one row.
        QCOMPARE(FlowRows::arrange(sizes, oneRowWidth, 10).size(), 1);
    }

    void rowHeightsAndCentring()
    {
        // Rows 20, 30 and 20 high, 6 apart; the short item is centred in its row.
        const QList<QSizeF> sizes{{90, 20}, {40, 30}, {40, 10}, {90, 20}};
        // 90 + 10 + 40 is over 100, 40 + 10 + 40 fits and the last 90 breaks again, which makes
        // three rows: 20 + 6 + 30 + 6 + 20 = 82.
        QCOMPARE(FlowRows::size(sizes, 100.0, 10, 6).height(), 82.0);
        // Line spacing is counted between rows only, so an empty flow is 0 high and not negative.
        QCOMPARE(FlowRows::size({}, 100.0, 10, 6).height(), 0.0);
        // The second row starts at 20 + 6 = 26. Its 10 high item sits at x 40 + 10 = 50 and y 26 +
        // (30 - 10) / 2 = 36, and the third row starts at 26 + 30 + 6 = 62.
        const QList<QPointF> at = FlowRows::positions(sizes, 100, 10, 6);
        QCOMPARE(at, (QList<QPointF>{{0, 0}, {0, 26}, {50, 36}, {0, 62}}));
    }

    void flowItemPlacesVisibleChildren()
    {
        // Created before the snippet loads, so that warnings raised during loading can be caught
        // too.
        QmlSmoke::WarningRecorder warnings;
        // The hidden rectangle is 30 by 30, larger than its neighbours in height, so counting it
        // would change both the breaks and the row heights. The Repeater's two delegates are 50
        // wide and 10 and 20 high.
        auto view = QmlSmoke::loadSnippet("Flows",
                                "Column {\n"
                                "    EngineFlow {\n"
                                "        objectName: \"wrapped\"; width: 100; spacing: 10; lineSpacing: 6\n"
                                "        Rectangle { objectName: \"a\"; width: 40; height: 20 }\n"
                                "        Rectangle { visible: false; width: 30; height: 30 }\n"
                                "        Repeater {\n"
                                "            model: 2\n"
                                "            Rectangle { objectName: \"r\" + index; width: 50; height: 10 * (index + 1) }\n"
                                "        }\n"
                                "    }\n"
                                "    EngineFlow {\n"
                                "        objectName: \"free\"; spacing: 10\n"
                                "        Rectangle { width: 40; height: 20 }\n"
                                "        Rectangle { width: 500; height: 20 }\n"
                                "    }\n"
                                "}\n");
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        auto *wrapped = QmlSmoke::findItem(view.root(), "wrapped");
        // position() is relative to the parent item, so the expected points are inside the flow
        // and do not depend on where the column puts it.
        auto pos = [&](const QString &name) { return QmlSmoke::findItem(view.root(), name)->position(); };
        // The hidden rectangle and the Repeater take no room.
        QTRY_COMPARE(wrapped->implicitHeight(), 20.0 + 6 + 20);
        QCOMPARE(pos("a"), QPointF(0, 0));
        // a and r0 fill the first row exactly with 40 + 10 + 50 = 100. r0 is 10 high in a row of
        // 20, which centres it at y 5, and r1 moves down to 20 + 6 = 26.
        QCOMPARE(pos("r0"), QPointF(50, 5));
        QCOMPARE(pos("r1"), QPointF(0, 26));
        // Without a width of its own the flow is one row as wide as its items.
        auto *free = QmlSmoke::findItem(view.root(), "free");
        // 40 + 10 + 500 = 550: with no width set, nothing breaks however wide the items are.
        QCOMPARE(free->width(), 550.0);
        QCOMPARE(free->height(), 20.0);
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    void buttonKindsSizesAndPressing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("small");
        QTest::addColumn<QColor>("rest");
        QTest::addColumn<QColor>("pressed");
        QTest::addColumn<int>("border");
        // The colours are the expected fill at rest and while pressed. The last value is the
        // border's width, which only the outline kind has.
        QTest::newRow("black") << "black" << false << QColor(Qt::black) << QColor::fromRgbF(0.2, 0.2, 0.2) << 0;
        QTest::newRow("quiet, small") << "quiet" << true << QColor::fromRgbF(0, 0, 0, 0.045)
                                      << QColor::fromRgbF(0, 0, 0, 0.08) << 0;
        QTest::newRow("outline") << "outline" << false << QColor(Qt::transparent) << QColor::fromRgbF(0, 0, 0, 0.045)
                                 << 1;
    }
    void buttonKindsSizesAndPressing()
    {
        QFETCH(QString, kind);
        QFETCH(bool, small);
        QFETCH(QColor, rest);
        QFETCH(QColor, pressed);
        QFETCH(int, border);
        QmlSmoke::WarningRecorder warnings;
        // Both buttons raise the same counter on the root item, so one number at the end shows
        // that the enabled button reacted and the disabled one did not.
        auto view = QmlSmoke::loadSnippet("Buttons",
                                QStringLiteral("Row {\n"
                                               "    property int clicks: 0\n"
                                               "    spacing: 8; padding: 8\n"
                                               "    EngineButton { objectName: \"on\"; kind: \"%1\"; small: %2;"
                                               " text: \"Copy\"; symbol: \"doc.on.doc\"; onClicked: parent.clicks++ }\n"
                                               "    EngineButton { objectName: \"off\"; kind: \"%1\"; small: %2;"
                                               " text: \"Run\"; enabled: false; onClicked: parent.clicks++ }\n"
                                               "}\n")
                                    .arg(kind, small ? "true" : "false"));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        auto *on = QmlSmoke::findItem(view.root(), "on");
        auto *off = QmlSmoke::findItem(view.root(), "off");
        QCOMPARE(on->height(), small ? 26.0 : 30.0);
        QCOMPARE(on->opacity(), 1.0);
        QCOMPARE(off->opacity(), 0.4);
        // Compared as 8 bit RGBA values, because comparing QColor directly also compares the
        // colour spec and the finer 16 bit channels, which can differ for the same visible colour.
        auto fill = [](QQuickItem *item) { return item->property("color").value<QColor>().rgba(); };
        QCOMPARE(fill(on), rest.rgba());
        QCOMPARE(fill(off), rest.rgba());  // disabled keeps its colours
        // border is a grouped property, so its width is reached through the object the property
        // returns.
        QCOMPARE(on->property("border").value<QObject *>()->property("width").toInt(), border);
        QVERIFY(!QmlSmoke::grab(*view.window, "engine-buttons-" + kind).isEmpty());

        // Press and release are sent apart so that the pressed colour can be seen in between. Both
        // colour checks retry, as the fill may change only after events are processed.
        QTest::mousePress(view.window.get(), Qt::LeftButton, {}, centre(on));
        QTRY_COMPARE(fill(on), pressed.rgba());
        QTest::mouseRelease(view.window.get(), Qt::LeftButton, {}, centre(on));
        QTRY_COMPARE(fill(on), rest.rgba());
        // The release above already made one click. This one goes to the disabled button and must
        // leave the counter at 1.
        QTest::mouseClick(view.window.get(), Qt::LeftButton, {}, centre(off));
        QCOMPARE(view.root()->property("clicks").toInt(), 1);
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    void searchFieldAndShade()
    {
        QmlSmoke::WarningRecorder warnings;
        // The alias puts the field's text on the root item, because a QML id cannot be looked up
        // from C++.
        auto view = QmlSmoke::loadSnippet("SearchAndShade",
                                "Row {\n"
                                "    property int taps: 0\n"
                                "    property alias search: field.text\n"
                                "    EngineShade { objectName: \"shade\"; width: 120; height: 60; onTapped: parent.taps++ }\n"
                                "    EngineSearchField { id: field; objectName: \"field\"; width: 200 }\n"
                                "}\n");
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        auto *field = QmlSmoke::findItem(view.root(), "field");
        QCOMPARE(field->height(), 28.0);
        QTest::mouseClick(view.window.get(), Qt::LeftButton, {}, centre(QmlSmoke::findItem(view.root(), "shade")));
        QCOMPARE(view.root()->property("taps").toInt(), 1);

        // The click gives the field the keyboard focus; key events sent to the window go to its
        // focus item, so without it the letters would not arrive.
        QTest::mouseClick(view.window.get(), Qt::LeftButton, {}, centre(field));
        // Iterating over the byte array gives the three letters only. A plain string literal would
        // also yield its closing null character as a key.
        for (char c : QByteArrayLiteral("dig"))
            QTest::keyClick(view.window.get(), c);
        QCOMPARE(view.root()->property("search").toString(), QStringLiteral("dig"));
        QVERIFY(!QmlSmoke::grab(*view.window, "engine-search").isEmpty());
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }
};

// The view tests need a GUI application object, which this macro creates. The moc file is included
// below it because the class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(EngineControlsTest)
#include "test_engine_controls.moc"
