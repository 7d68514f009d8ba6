// uses-x-display
// The Library window's keys in the real app on the test display, pressed on
// every place of the Library as the app lists them (a place added there is
// walked too), each place that names an item both with an item that is there
// and with one that is not ("Not found"). On each: Ctrl+[ goes back to the
// place before and Ctrl+] forward again; Ctrl+K puts the caret in the
// sidebar's search field and Escape closes it, or, on the page of a single
// capture, person or company, where the sidebar stays hidden, leaves the
// sidebar hidden and opens no search behind it; Ctrl+, shows Settings;
// Ctrl+Shift+H shows Today; Ctrl+W closes the window. Ctrl+Q ends the app
// from a "Not found" page. The pages are read from the app's log, the caret
// and the sidebar from the app itself (`--where`).
#include "desktop_fixture.h"
#include "library/context_library.h"
#include "ui/library_window/library_view_model.h"

#include <QtTest>

using TestSupport::xdotool;

namespace {

const QString libraryTitle = QStringLiteral("Corvalint Bar Library");
const QString settingsTitle = QStringLiteral("Corvalint Bar Settings");

bool activate(const TestSupport::Desk &desk, const QString &title)
{
    if (!QTest::qWaitFor([&] { return !desk.windows(title).isEmpty(); }, 15000))
        return false;
    const QString window = QString::number(desk.windows(title).first());
    return xdotool({"windowactivate", "--sync", window}) || xdotool({"windowfocus", "--sync", window});
}

QString focusOf(const TestSupport::DesktopFixture &desk)
{
    const auto shown = desk.where(QStringLiteral("@focus"));
    return shown ? shown->text : QString();
}

} // namespace

class LibraryKeysDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (const QString missing = TestSupport::desktopMissing({"xdotool"}); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void everyKeyOnEveryPlace()
    {
        TestSupport::DesktopFixture desk("promiseRemindersEnabled=false");
        desk.setEnv("PELKO_TEST_HOOKS", "1");
        const TestSupport::TempHome &home = desk.home;
        using TestSupport::lastLibraryPage;
        QVERIFY(TestSupport::copyTree(TestSupport::fixture("pages/memory"), home.root() + "/memory"));
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        CaptureRecord meeting = lib.createCapture(CaptureKind::meeting, "Budget review", {"mic", "system"},
                                                  QDateTime::currentDateTime().addDays(-1));
        meeting.meta.endedAt = meeting.meta.startedAt.addSecs(600);
        QVERIFY(lib.save(meeting));
        CaptureRecord note = lib.createCapture(CaptureKind::thought, "Pricing idea", {"mic"},
                                               QDateTime::currentDateTime().addSecs(-3600));
        note.meta.endedAt = note.meta.startedAt.addSecs(40);
        QVERIFY(lib.save(note));
        const QMap<QString, QStringList> samples{{"capture", {meeting.id(), note.id()}},
                                                 {"person", {"ana-lima"}},
                                                 {"project", {"atlas"}},
                                                 {"company", {"acme.co.uk"}}};
        QVERIFY2(desk.startWithLibrary(), desk.tail());

        // Every place, as the app lists them; an item that is not there after
        // each one that is.
        QStringList places;
        for (const LibraryViewModel::Place &place : LibraryViewModel::places()) {
            if (!place.takesID) {
                places << place.kind;
                continue;
            }
            QVERIFY2(samples.contains(place.kind), qPrintable("no sample for " + place.kind));
            for (const QString &id : samples.value(place.kind))
                places << place.kind + '/' + id;
            places << place.kind + "/no-such-" + place.kind;
        }
        // The walk starts on a place that is not there (the app shows Today).
        places.prepend("capture/gone-before-the-walk");

        const auto key = [](const QString &keys) { return xdotool({"key", keys}); };
        QStringList walked;
        QStringList notFound;
        int keysPressed = 0;
        QString before = lastLibraryPage(home);
        for (const QString &place : places) {
            const QString id = place.section('/', 1);
            const auto isPlace = [&](const QString &page) {
                return id.isEmpty() ? page == place : page.endsWith(' ' + id);
            };
            QCOMPARE(desk.again({"--open", place}), 0);
            QTRY_VERIFY2_WITH_TIMEOUT(isPlace(lastLibraryPage(home)), qPrintable(place + " not shown"), 15000);
            const QString page = lastLibraryPage(home);
            if (page.startsWith("notFound"))
                notFound << place;
            QVERIFY(activate(desk.screen, libraryTitle));
            const QString at = place + " (" + page + "): ";

            // Back to the place before, forward to this one.
            QVERIFY(key("ctrl+bracketleft"));
            QTRY_VERIFY2_WITH_TIMEOUT(lastLibraryPage(home) == before, qPrintable(at + "Ctrl+[ showed " + lastLibraryPage(home)), 10000);
            QVERIFY(key("ctrl+bracketright"));
            QTRY_VERIFY2_WITH_TIMEOUT(lastLibraryPage(home) == page, qPrintable(at + "Ctrl+] showed " + lastLibraryPage(home)), 10000);

            // The search: the caret in the sidebar's field, Escape closes it.
            // On an item page the sidebar stays hidden and nothing opens.
            const bool sidebar = desk.where("librarySidebar").has_value();
            QVERIFY(key("ctrl+k"));
            if (sidebar) {
                DESK_WAIT2(focusOf(desk).endsWith("searchField"), qPrintable(at + "Ctrl+K: caret in " + focusOf(desk)), 5000);
                QVERIFY(key("Escape"));
                DESK_WAIT2(!desk.where("searchField"), qPrintable(at + "Escape left the search open"), 5000);
            }

            // Settings, closed again with its own Ctrl+W.
            QVERIFY(key("ctrl+comma"));
            QVERIFY2(activate(desk.screen, settingsTitle), qPrintable(at + "Ctrl+, showed no Settings"));
            QVERIFY(key("ctrl+w"));
            QTRY_VERIFY_WITH_TIMEOUT(desk.screen.windows(settingsTitle).isEmpty(), 10000);
            QVERIFY(activate(desk.screen, libraryTitle));
            // (Ctrl+K was handled before Ctrl+,.)
            if (!sidebar)
                QVERIFY2(!desk.where("librarySidebar"), qPrintable(at + "Ctrl+K showed the sidebar"));

            // Home, and back here.
            if (page != "today") {
                QVERIFY(key("ctrl+shift+h"));
                QTRY_VERIFY2_WITH_TIMEOUT(lastLibraryPage(home) == "today", qPrintable(at + "Ctrl+Shift+H showed " + lastLibraryPage(home)), 10000);
                // A search asked for on an item page does not open behind it.
                DESK_WAIT(desk.where("librarySidebar"), 10000);
                QVERIFY2(!desk.where("searchField"), qPrintable(at + "the search opened on Today"));
                QVERIFY(key("ctrl+bracketleft"));
                QTRY_VERIFY2_WITH_TIMEOUT(lastLibraryPage(home) == page, qPrintable(at + "Ctrl+[ from Today showed " + lastLibraryPage(home)), 10000);
                keysPressed += 2;
            }

            // Ctrl+W closes the window; the next place opens it again.
            QVERIFY(key("ctrl+w"));
            QTRY_VERIFY2_WITH_TIMEOUT(desk.screen.windows(libraryTitle).isEmpty(), qPrintable(at + "Ctrl+W left the window"), 10000);
            keysPressed += 5 + (sidebar ? 1 : 0);
            walked << place;
            before = page;
        }

        // Ctrl+Q ends the app from a page whose item is not there.
        QVERIFY(!notFound.isEmpty());
        QCOMPARE(desk.again({"--open", notFound.last()}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(lastLibraryPage(home).startsWith("notFound") && lastLibraryPage(home) != before, 15000);
        QVERIFY(activate(desk.screen, libraryTitle));
        QVERIFY(key("ctrl+q"));
        QVERIFY2(desk.app->process.waitForFinished(15000), "Ctrl+Q left the app running");
        QCOMPARE(desk.app->process.exitStatus(), QProcess::NormalExit);

        qInfo().noquote() << QStringLiteral("%1 keys on %2 places (%3 of them \"Not found\"): %4")
                                 .arg(keysPressed + 1)
                                 .arg(walked.size())
                                 .arg(notFound.size())
                                 .arg(walked.join(", "));
        QVERIFY(notFound.size() >= 3);
    }
};

QTEST_GUILESS_MAIN(LibraryKeysDesktopTest)
#include "test_library_keys_desktop.moc"
