// The microphone picker over an in-memory sound server: its rows, the saved
// device going away and coming back, the lock while the microphone is taken,
// and both forms drawn offscreen.
#include "library/settings.h"
#include "memory_sound_server.h"
#include "qml_smoke.h"
#include "testsupport.h"
#include "ui/settings/microphone_picker_model.h"

#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

using namespace TestSupport;

namespace {

// Each test source gets the same last member, since the tests here tell sources apart by index,
// name, description and the monitor flag.
SoundSource source(quint32 index, const QString &name, const QString &description, bool monitor = false)
{
    return {index, name, description, monitor, {48000, 1}};
}

// Reads the "title" of each row in the model's own order, so one string list comparison checks the
// wording, the order and the number of rows together.
QStringList titles(const MicrophonePickerModel &model)
{
    QStringList out;
    for (const QVariant &row : model.choices())
        out << row.toMap().value("title").toString();
    return out;
}

} // namespace

// One in-memory server serves the whole class and is put back to a known state before each test.
// The models built here and the ones QML builds for itself find it through SoundServer's shared
// instance.
class TestMicrophonePicker : public QObject
{
    Q_OBJECT
    MemorySoundServer server;

private slots:
    void initTestCase() { SoundServer::setShared(&server); }

    void init()
    {
        // The sources are handed over out of title order and with a monitor among them. The
        // expected rows below therefore prove that the list is sorted, with Built-in before USB,
        // and that monitors are left out.
        server.setSources({source(7, "usb", "USB Mic"), source(3, "speakers.monitor", "Monitor of Speakers", true),
                           source(2, "builtin", "Built-in Microphone")});
        server.setDefaultSource(QString("usb"));
        // The busy flag is shared by the whole process and bothFormsOffscreen() ends with it set,
        // so without this a later test would start with the picker locked.
        MicrophoneUse::shared().setBusy(false);
    }

    void rowsFollowTheDefaultAndTheSavedDevice_data()
    {
        QTest::addColumn<std::optional<QString>>("defaultSource");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("missing");
        const QString sysUsb = "System Default — USB Mic";
        QTest::newRow("empty setting, default listed")
            << std::optional<QString>("usb") << "" << QStringList{sysUsb, "Built-in Microphone", "USB Mic"} << 0 << false;
        QTest::newRow("no default")
            << std::optional<QString>() << "" << QStringList{"System Default", "Built-in Microphone", "USB Mic"} << 0
            << false;
        // The default is named in the first row when it is itself a listed device. A monitor is
        // not listed, so the title stays plain.
        QTest::newRow("default is a monitor, not listed")
            << std::optional<QString>("speakers.monitor") << ""
            << QStringList{"System Default", "Built-in Microphone", "USB Mic"} << 0 << false;
        QTest::newRow("saved device present")
            << std::optional<QString>("usb") << "builtin" << QStringList{sysUsb, "Built-in Microphone", "USB Mic"} << 1
            << false;
        // A saved name that matches no source gets an extra row at the end. With the default and
        // two devices before it, that is index 3, and it is the selected one.
        QTest::newRow("saved device never seen")
            << std::optional<QString>("usb") << "gone"
            << QStringList{sysUsb, "Built-in Microphone", "USB Mic", "Disconnected — using System Default"} << 3 << true;
    }
    void rowsFollowTheDefaultAndTheSavedDevice()
    {
        QFETCH(std::optional<QString>, defaultSource);
        QFETCH(QString, saved);
        TempHome home;
        server.setDefaultSource(defaultSource);
        Settings::shared().setValue("microphoneDeviceUID", saved);
        MicrophonePickerModel model;
        QFETCH(QStringList, rows);
        QFETCH(int, selected);
        QFETCH(bool, missing);
        // The rows are read in the background, so this waits for them. The checks after it can
        // compare at once, as they look at the same finished read.
        QTRY_COMPARE(titles(model), rows);
        QCOMPARE(model.selectedIndex(), selected);
        QCOMPARE(model.missing(), missing);
        // The selected row carries the saved name as its value, even for the disconnected row:
        // "gone" stays "gone", and an empty setting selects the row with an empty value.
        QCOMPARE(model.choices().at(model.selectedIndex()).toMap().value("value").toString(), saved);
    }

    // Unplugging the saved device shows it as disconnected on the next
    // refresh, without touching the setting; plugging it back selects it.
    void unplugAndReplug()
    {
        TempHome home;
        MicrophonePickerModel model;
        QVERIFY(model.choose("builtin"));
        QTRY_COMPARE(model.selectedIndex(), 1);

        server.setSources({source(7, "usb", "USB Mic")});
        QSignalSpy changed(&model, &MicrophonePickerModel::changed);
        QVERIFY(changed.wait(MicrophonePickerModel::refreshMs * 3));  // the timer's own refresh
        QVERIFY(model.missing());
        QCOMPARE(titles(model).last(), MicrophonePickerModel::disconnected);
        // Three rows are left: System Default, USB Mic and the disconnected one, so the selection
        // moves from 1 to 2 while the setting stays.
        QCOMPARE(model.selectedIndex(), 2);
        QCOMPARE(Settings::shared().string("microphoneDeviceUID"), QString("builtin"));

        // The device comes back with index 9 instead of 2. It is selected again all the same,
        // because the setting holds its name and not the server's index.
        server.setSources({source(9, "builtin", "Built-in Microphone"), source(7, "usb", "USB Mic")});
        model.refresh();
        QTRY_VERIFY(!model.missing());
        QCOMPARE(model.selectedIndex(), 1);
        QCOMPARE(titles(model).size(), 3);

        // Off screen nothing is read again.
        model.setActive(false);
        // The emptied list would change the rows if it were read. Waiting one refresh period and
        // 500 ms more leaves time for a tick that must not come.
        server.setSources({});
        changed.clear();
        QVERIFY(!changed.wait(MicrophonePickerModel::refreshMs + 500));
    }

    // A sound server slow to answer never holds up the thread that shows
    // the picker: the rows come when the answer does.
    void slowServerDoesNotBlock()
    {
        TempHome home;
        // Each sources() call takes one permit and waits for it, so the test decides when an
        // answer arrives. The wait ends after 3 seconds, which turns a blocked picker into a
        // failed check rather than a hang. The flag is atomic because reads run on another thread
        // than the test.
        struct SlowServer : MemorySoundServer
        {
            QSemaphore answer;
            std::atomic<bool> gaveUp{false};
            std::vector<SoundSource> sources() override
            {
                if (!answer.tryAcquire(1, 3000))
                    gaveUp = true;
                return MemorySoundServer::sources();
            }
        };
        auto *slow = new SlowServer();  // a read may outlive the test
        slow->setSources({source(4, "headset", "Headset Mic")});
        slow->setDefaultSource(QString("headset"));
        SoundServer::setShared(slow);
        // Runs on an early return from a failed check too. The many permits let a read that is
        // still waiting finish, and the next tests get the usual server back.
        auto restore = qScopeGuard([&] {
            slow->answer.release(1000);
            SoundServer::setShared(&server);
        });
        MicrophonePickerModel model;
        // No permit has been given yet. A refresh that read on this thread would sit here for the
        // full 3 seconds and set gaveUp, which is checked below.
        model.refresh();
        slow->answer.release(2);  // the first read: the devices, then the default's index
        QTRY_COMPARE(titles(model), QStringList({"System Default — Headset Mic", "Headset Mic"}));
        QVERIFY(!slow->gaveUp);
        QSignalSpy changed(&model, &MicrophonePickerModel::changed);
        slow->setSources({source(4, "headset", "Headset Mic"), source(5, "line", "Line In")});
        // Enough permits that no later read has to wait. The new row must then arrive through the
        // model's own timer, as refresh() is not called again.
        slow->answer.release(1000);
        QVERIFY(changed.wait());
        QCOMPARE(titles(model).size(), 3);
    }

    // One setting behind every picker; no change while the microphone is taken.
    void sharedChoiceAndBusyLock()
    {
        TempHome home;
        // Two models over the same setting, as when two pickers are open at once. A choice in one
        // must reach the other before choose() returns, so its signal is counted without waiting.
        MicrophonePickerModel pill, settings;
        QSignalSpy settingsChanged(&settings, &MicrophonePickerModel::changed);
        QVERIFY(pill.choose("usb"));
        QCOMPARE(settingsChanged.size(), 1);
        QCOMPARE(settings.selection(), QString("usb"));

        QSignalSpy busy(&settings, &MicrophonePickerModel::busyChanged);
        MicrophoneUse::shared().setBusy(true);
        QCOMPARE(busy.size(), 1);
        QVERIFY(settings.busy());
        // While busy, choose() answers false and leaves the setting alone. The same call succeeds
        // once the flag is cleared, and the empty value goes back to the system default.
        QVERIFY(!settings.choose(""));
        QCOMPARE(Settings::shared().string("microphoneDeviceUID"), QString("usb"));
        MicrophoneUse::shared().setBusy(false);
        QVERIFY(settings.choose(""));
        QCOMPARE(Settings::shared().string("microphoneDeviceUID"), QString());
    }

    void bothFormsOffscreen()
    {
        TempHome home;
        // No source has this name, so the full form has to show its note about the missing device.
        Settings::shared().setValue("microphoneDeviceUID", "gone");
        QmlSmoke::WarningRecorder warnings;
        auto full = QmlSmoke::load(QUrl("qrc:/qml/MicrophonePicker.qml"), QSize(420, 80));
        QVERIFY2(full.errors.isEmpty(), qPrintable(full.errors.join('\n')));
        QTRY_VERIFY(QmlSmoke::shown(full.root(), "missingNote"));
        QVERIFY(QmlSmoke::findItem(full.root(), "microphoneBox")->isEnabled());
        MicrophoneUse::shared().setBusy(true);
        QVERIFY(!QmlSmoke::findItem(full.root(), "microphoneBox")->isEnabled());
        QVERIFY(!QmlSmoke::grab(*full.window, "microphone-picker-full").isEmpty());

        // The compact form is loaded while the microphone is still busy. Its note is searched from
        // the window's content item, because what the button opens need not lie below the picker's
        // root item.
        auto compact = QmlSmoke::load(QUrl("qrc:/qml/MicrophonePicker.qml"), QSize(60, 40), {{"compact", true}});
        QVERIFY2(compact.errors.isEmpty(), qPrintable(compact.errors.join('\n')));
        QQuickItem *button = QmlSmoke::findItem(compact.root(), "chooseMicrophone");
        QVERIFY(QmlSmoke::click(*compact.window, button));
        QTRY_VERIFY(QmlSmoke::shown(compact.window->contentItem(), "busyNote"));
        QVERIFY(!QmlSmoke::grab(*compact.window, "microphone-picker-compact").isEmpty());
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }

    // The devices are read again only while the picker's window shows: a
    // closed settings window leaves its items visible.
    void readsOnlyWhileItsWindowShows()
    {
        TempHome home;
        auto shown = QmlSmoke::load(QUrl("qrc:/qml/MicrophonePicker.qml"), QSize(420, 80));
        QVERIFY2(shown.errors.isEmpty(), qPrintable(shown.errors.join('\n')));
        auto *model = qobject_cast<MicrophonePickerModel *>(shown.root()->property("model").value<QObject *>());
        QVERIFY(model);
        // The first activation may follow a moment after loading, so it is waited for. Later
        // changes of visibility must take effect at once.
        QTRY_VERIFY(model->active());
        shown.window->hide();
        QVERIFY(!model->active());
        shown.window->show();
        QVERIFY(model->active());
        // The window is still showing here: hiding the picker item alone must stop the reading as
        // well.
        shown.root()->setVisible(false);
        QVERIFY(!model->active());
    }
};

QTEST_MAIN(TestMicrophonePicker)
#include "test_microphone_picker.moc"
