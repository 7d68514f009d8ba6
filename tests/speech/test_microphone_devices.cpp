/*
 * Checks how microphones are listed and how a saved choice becomes the index of a sound source. An
 * in-memory server supplies sources and a default; the code under test filters out monitors, sorts
 * the rest by name and looks up the default's index. Resolving then combines the three: a saved id
 * that is in the list wins, and otherwise the default's index is passed on. The table-driven tests
 * call the comparison and the resolving directly, without a server.
 */
#include "memory_sound_server.h"
#include "speech/microphone_devices.h"

#include <QtTest>

using Device = MicrophoneDevices::Device;
// Qt Test stores table columns as QVariant, so the optional index has to be a known metatype
// before addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(std::optional<quint32>)

namespace {

SoundSource input(quint32 index, const QString &name, const QString &description)
{
    return {index, name, description, false, {48000, 2}};
}

// Differs from input() in the flag that marks an output's monitor, and reuses the name as the
// description.
SoundSource monitor(quint32 index, const QString &name)
{
    return {index, name, name, true, {48000, 2}};
}

QStringList names(const std::vector<Device> &devices)
{
    QStringList list;
    for (const Device &device : devices)
        list << device.name;
    return list;
}

} // namespace

class TestMicrophoneDevices : public QObject
{
    Q_OBJECT

private slots:
    // Monitors of outputs are never inputs; names sort like a file manager
    // sorts them, and equal names keep the server's order.
    void listsInputsSortedByName()
    {
        MemorySoundServer server;
        // Given out of order on purpose: "mic 2" must come before "Mic 10" although 1 sorts before
        // 2 as text, and the monitor must vanish.
        server.setSources({monitor(0, "speakers.monitor"), input(1, "usb-b", "Mic 10"), input(2, "usb-a", "mic 2"),
                           input(3, "builtin", "Built-in Microphone"), input(4, "twin-1", "Headset"),
                           input(5, "twin-2", "Headset")});
        const auto devices = MicrophoneDevices::available(server);
        QCOMPARE(names(devices), (QStringList{"Built-in Microphone", "Headset", "Headset", "mic 2", "Mic 10"}));
        // The two headsets look the same by name, so only their ids show that the server's order
        // was kept.
        QCOMPARE(devices[1].id, QString("twin-1"));
        QCOMPARE(devices[2].id, QString("twin-2"));
        // The id comes from the source's name and the shown name from its description; 3 is the
        // server's index.
        QCOMPARE(devices[0], (Device{"builtin", 3, "Built-in Microphone"}));
    }

    void nameOrder_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("digits by value") << "Mic 9" << "Mic 10";
        QTest::newRow("case ignored") << "alpha" << "Beta";
        QTest::newRow("prefix first") << "Mic" << "Mic 1";
        // 20 and 21 digits, both beyond what 64 bits can hold, so the comparison cannot rely on
        // converting the digits to an integer.
        QTest::newRow("long numbers") << "In 99999999999999999999" << "In 100000000000000000000";
    }
    void nameOrder()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QVERIFY(MicrophoneDevices::nameLess(first, second));
        // The reverse must be false as well, as sorting needs a strict order.
        QVERIFY(!MicrophoneDevices::nameLess(second, first));
    }

    void unreachableServerGivesNothing()
    {
        MemorySoundServer server;
        server.setSources({input(1, "usb", "USB")});
        server.setDefaultSource(QString("usb"));
        // Sources and default are set first, so the empty answers can only come from the server
        // being out of reach.
        server.setReachable(false);
        QVERIFY(MicrophoneDevices::available(server).empty());
        QCOMPARE(MicrophoneDevices::defaultInputID(server), std::nullopt);
    }

    void defaultInput()
    {
        MemorySoundServer server;
        server.setSources({input(0, "first", "First"), input(7, "usb", "USB")});
        QCOMPARE(MicrophoneDevices::defaultInputID(server), std::nullopt);
        server.setDefaultSource(QString("first"));
        QCOMPARE(MicrophoneDevices::defaultInputID(server), std::optional<quint32>(0));  // index 0 is a real source here
        // The default names a source that is not listed, so there is no index to give.
        server.setDefaultSource(QString("unplugged"));
        QCOMPARE(MicrophoneDevices::defaultInputID(server), std::nullopt);
    }

    void resolve_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<std::optional<quint32>>("defaultID");
        QTest::addColumn<std::optional<quint32>>("expected");
        QTest::newRow("saved device beats the default") << "usb" << std::optional<quint32>(3) << std::optional<quint32>(7);
        QTest::newRow("disconnected device: default") << "gone" << std::optional<quint32>(3) << std::optional<quint32>(3);
        QTest::newRow("empty: default") << "" << std::optional<quint32>(3) << std::optional<quint32>(3);
        // 42 is not among the devices 3 and 7, yet it is returned as it is: the default is not
        // checked against the list.
        QTest::newRow("default not listed is kept") << "" << std::optional<quint32>(42) << std::optional<quint32>(42);
        QTest::newRow("no match, no default") << "gone" << std::optional<quint32>() << std::optional<quint32>();
        // "USB" is the shown name of device 7, but its id is "usb". Neither the name nor another
        // case counts as a match, so the default 3 is used.
        QTest::newRow("exact match only") << "USB" << std::optional<quint32>(3) << std::optional<quint32>(3);
    }
    void resolve()
    {
        QFETCH(QString, uid);
        QFETCH(std::optional<quint32>, defaultID);
        QFETCH(std::optional<quint32>, expected);
        const std::vector<Device> devices{{"builtin", 3, "Built-in"}, {"usb", 7, "USB"}};
        QCOMPARE(MicrophoneDevices::resolve(uid, devices, defaultID), expected);
    }

    // An output's monitor named in the setting is no input: the default is used.
    void monitorIsNeverResolved()
    {
        MemorySoundServer server;
        server.setSources({monitor(1, "speakers.monitor"), input(2, "builtin", "Built-in")});
        server.setDefaultSource(QString("builtin"));
        // The monitor has index 1 and the default index 2, so the result tells which of them was
        // taken.
        QCOMPARE(MicrophoneDevices::resolve("speakers.monitor", MicrophoneDevices::available(server),
                                            MicrophoneDevices::defaultInputID(server)),
                 std::optional<quint32>(2));
    }
};

QTEST_GUILESS_MAIN(TestMicrophoneDevices)
#include "test_microphone_devices.moc"
