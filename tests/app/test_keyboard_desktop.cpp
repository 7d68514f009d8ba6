// uses-x-display uses-audio-server
// Each window of the real app walked from the keyboard alone (xdotool keys,
// no clicks): the Library (Tab through the sidebar, Today and past the Ask
// field; arrows and Return in the sidebar, on a capture and in the search
// results; Ctrl+W), Settings (every Tab stop scrolled into view with the
// focus ring around it; Escape and Ctrl+W close it), set-up (Tab and Space
// press its buttons, a held Return goes on one step; Escape closes it) and
// the pill's answer card (Escape closes it). The app answers where its
// keyboard focus is (`--where @focus`).
#include "desktop_fixture.h"
#include "library/context_library.h"
#include "ui/kit/theme.h"
#include "ui/today/search_page.h"
#include "ui/today/today_model.h"

#include <QSettings>
#include <QtTest>

using TestSupport::Desk;
using TestSupport::lastLibraryPage;
using TestSupport::xdotool;

namespace {

const QString libraryTitle = QStringLiteral("Corvalint Bar Library");
const QString settingsTitle = QStringLiteral("Corvalint Bar Settings");
const QString setupTitle = QStringLiteral("Set up Corvalint Bar");

struct Focus
{
    QRect rect;
    QString names;  // the named items it is in, outermost first
};

Focus focusOf(const TestSupport::DesktopFixture &fixture)
{
    const auto shown = fixture.where(QStringLiteral("@focus"));
    return shown ? Focus{shown->rect, shown->text} : Focus{};
}

// Presses a key and waits until the focus leaves `before` (a key that moves
// the focus, read back once the app has taken it).
Focus pressAndFollow(const TestSupport::DesktopFixture &fixture, const QString &key, const Focus &before)
{
    xdotool({"key", key});
    Focus now = before;
    QTest::qWaitFor([&] {
        now = focusOf(fixture);
        return now.rect != before.rect || now.names != before.names;
    }, 3000);
    return now;
}
Focus pressAndFollow(const TestSupport::DesktopFixture &fixture, const QString &key)
{
    return pressAndFollow(fixture, key, focusOf(fixture));
}

bool focusWindow(const Desk &desk, const QString &title)
{
    if (!QTest::qWaitFor([&] { return !desk.windows(title).isEmpty(); }, 15000))
        return false;
    return xdotool({"windowactivate", "--sync", QString::number(desk.windows(title).first())})
           || xdotool({"windowfocus", "--sync", QString::number(desk.windows(title).first())});
}

// The focus ring is drawn around the focused control, in the theme's colour.
void ringAround(const TestSupport::DesktopFixture &fixture, const Focus &focus)
{
    QVERIFY(!focus.rect.isEmpty());
    std::optional<TestSupport::DesktopFixture::Shown> ring;
    DESK_WAIT((ring = fixture.where(QStringLiteral("focusRing"))) && ring->rect.contains(focus.rect), 5000);
    const QColor blue = Theme::focusRing();
    const auto isRing = [&blue](const QColor &c) {
        return qAbs(c.red() - blue.red()) < 40 && qAbs(c.green() - blue.green()) < 40 && qAbs(c.blue() - blue.blue()) < 40;
    };
    // Its top and bottom edges (2 pixels each) show most of their length.
    const QRect top(ring->rect.x() + 8, ring->rect.y(), ring->rect.width() - 16, 2);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.screen.pixels(top, isRing) > top.width(), 5000);
}

} // namespace

class KeyboardDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (const QString missing = TestSupport::desktopMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void libraryFromTheKeyboard()
    {
        TestSupport::DesktopFixture fixture;
        fixture.setEnv("PELKO_TEST_HOOKS", "1");
        const TestSupport::TempHome &home = fixture.home;
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        CaptureRecord note =
            lib.createCapture(CaptureKind::thought, "Pricing idea", {"mic"}, QDateTime::currentDateTime().addSecs(-3600));
        note.meta.endedAt = note.meta.startedAt.addSecs(40);
        QVERIFY(lib.save(note));
        lib.writeTranscript({TestSupport::segment(Speaker::me, 1, "Raise the price in May.")}, note);
        const QString row = "capture-" + note.id();
        const QString opened = "captureDetail " + note.id();

        QVERIFY2(fixture.startWithLibrary(), fixture.tail());
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QStringLiteral("today"), 15000);
        DESK_WAIT(fixture.where(row), 15000);
        QVERIFY(focusWindow(fixture.screen, libraryTitle));
        const QRect frame = fixture.libraryFrame();

        // Tab goes from the sidebar through Today to the capture's row and on
        // past the Ask field (it used to stay there); each stop shows in the
        // window.
        QStringList stops;
        bool pastAsk = false;
        Focus now;
        for (int i = 0; i < 80 && !(pastAsk && !stops.filter(QRegularExpression(row + "$")).isEmpty()); ++i) {
            now = pressAndFollow(fixture, "Tab", now);
            QVERIFY2(frame.contains(now.rect), qPrintable(now.names));
            if (stops.value(stops.size() - 1).endsWith("dockField") && !now.names.endsWith("dockField"))
                pastAsk = true;
            stops << now.names;
            if (now.names.endsWith("homeRow"))
                ringAround(fixture, now);
        }
        for (const QString &name : QStringList{"homeRow", "askRow", "needsYouRow", "settingsTool", "dockField", row})
            QVERIFY2(!stops.filter(QRegularExpression(QStringLiteral("/%1$").arg(name))).isEmpty(),
                     qPrintable(name + QStringLiteral(" not in ") + stops.join(", ")));
        QVERIFY2(pastAsk, qPrintable(stops.join(", ")));
        qInfo("Library stops: %s", qPrintable(stops.join(", ")));

        // Back to the capture's row with Shift+Tab; Return opens it.
        for (int i = 0; i < 6 && !now.names.endsWith(row); ++i)
            now = pressAndFollow(fixture, "shift+Tab", now);
        QVERIFY2(now.names.endsWith(row), qPrintable(now.names));
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), opened, 10000);
        QVERIFY(xdotool({"key", "ctrl+shift+h"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QStringLiteral("today"), 10000);

        // The sidebar: from the search field Tab reaches Home; Down and Up move
        // through the places, Return, Enter and Space open one.
        QVERIFY(xdotool({"key", "ctrl+k"}));
        DESK_WAIT(focusOf(fixture).names.endsWith("searchField"), 5000);
        const auto moves = [&](const QString &key, const QString &to) {
            const QString names = pressAndFollow(fixture, key).names;
            if (!names.endsWith(to))
                qWarning("%s went to %s", qPrintable(key), qPrintable(names));
            return names.endsWith(to);
        };
        QVERIFY(moves("Tab", "homeRow"));
        QVERIFY(moves("Down", "askRow"));
        QVERIFY(moves("Down", "needsYouRow"));
        QVERIFY(xdotool({"key", "KP_Enter"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QStringLiteral("promises"), 10000);
        QVERIFY(moves("Up", "askRow"));
        QVERIFY(xdotool({"key", "space"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QStringLiteral("ask"), 10000);
        // The Ask page gives its composer the caret.
        DESK_WAIT(focusOf(fixture).names.endsWith("composerField"), 5000);
        QVERIFY(xdotool({"key", "ctrl+shift+h"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QStringLiteral("today"), 10000);

        // Search: Down from the field goes into the results, Down again to the
        // note's card, Return opens the note.
        QVERIFY(xdotool({"key", "ctrl+k"}));
        DESK_WAIT(focusOf(fixture).names.endsWith("searchField"), 5000);
        QVERIFY(xdotool({"type", "--delay", "40", "may"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QStringLiteral("results"), 10000);
        DESK_WAIT(fixture.where("result-" + note.id()), 10000);
        Focus result = pressAndFollow(fixture, "Down");
        QVERIFY2(result.names.contains("searchResults/askRow"), qPrintable(result.names));
        ringAround(fixture, result);
        result = pressAndFollow(fixture, "Down");
        QVERIFY2(result.names.contains("searchResults/result-" + note.id()), qPrintable(result.names));
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), opened, 10000);

        // Ctrl+W closes the window.
        QVERIFY(xdotool({"key", "ctrl+w"}));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.screen.windows(libraryTitle).isEmpty(), 10000);
    }

    // The search's results, a list that makes the rows on screen: Down and
    // Tab from the ask row reach the first card, Up and Shift+Tab go back;
    // Down goes through every card in its order to "Show more", whose
    // Return hands the keyboard to the first result it brings; Up goes back
    // from there, Return opens the card.
    void searchResultsFromTheKeyboard()
    {
        TestSupport::DesktopFixture fixture;
        fixture.setEnv("PELKO_TEST_HOOKS", "1");
        const TestSupport::TempHome &home = fixture.home;
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        // One note more than a page of results, every one a match.
        const QDateTime start = QDateTime::currentDateTime().addDays(-3);
        for (int i = 0; i <= SearchPageModel::pageSize; ++i) {
            CaptureRecord note = lib.createCapture(CaptureKind::thought, QString("Plan %1").arg(i), {"mic"},
                                                   start.addSecs(-600 * i));
            note.meta.endedAt = note.meta.startedAt.addSecs(40);
            QVERIFY(lib.save(note));
            lib.writeTranscript({TestSupport::segment(Speaker::me, 1, "Ship it in May.")}, note);
        }
        QVERIFY2(fixture.startWithLibrary(), fixture.tail());
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QStringLiteral("today"), 15000);
        QVERIFY(focusWindow(fixture.screen, libraryTitle));
        QVERIFY(xdotool({"key", "ctrl+k"}));
        DESK_WAIT(focusOf(fixture).names.endsWith("searchField"), 5000);
        QVERIFY(xdotool({"type", "--delay", "40", "may"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QStringLiteral("results"), 10000);
        const QString matches = QString("%1 matches").arg(SearchPageModel::pageSize + 1);
        std::optional<TestSupport::DesktopFixture::Shown> title;
        DESK_WAIT((title = fixture.where("searchTitle")) && title->text == matches, 10000);

        // The card a focus is in ("result-<id>"), or none.
        static const QRegularExpression inCard(QStringLiteral("searchResults/(result-[^/]+)"));
        const auto cardOf = [](const Focus &focus) { return inCard.match(focus.names).captured(1); };
        Focus ask = pressAndFollow(fixture, "Down");
        QVERIFY2(ask.names.endsWith("searchResults/askRow"), qPrintable(ask.names));
        Focus first = pressAndFollow(fixture, "Down", ask);
        QVERIFY2(!cardOf(first).isEmpty(), qPrintable(first.names));
        QVERIFY2(pressAndFollow(fixture, "Up", first).names.endsWith("askRow"), "Up from the first card");
        QCOMPARE(cardOf(pressAndFollow(fixture, "Tab", ask)), cardOf(first));
        QVERIFY2(pressAndFollow(fixture, "shift+Tab", first).names.endsWith("askRow"), "Shift+Tab from the first card");
        Focus now = pressAndFollow(fixture, "Down", ask);

        // Down through every card of the page, each once, to "Show more".
        QStringList cards{cardOf(now)};
        for (int i = 0; i < 6 * SearchPageModel::pageSize && !now.names.endsWith("showMore"); ++i) {
            now = pressAndFollow(fixture, "Down", now);
            const QString card = cardOf(now);
            if (card.isEmpty() || card == cards.last())
                continue;
            QVERIFY2(!cards.contains(card), qPrintable(card + " again after " + cards.join(", ")));
            cards << card;
        }
        QVERIFY2(now.names.endsWith("searchResults/showMore"), qPrintable(now.names));
        QCOMPARE(cards.size(), SearchPageModel::pageSize);

        // Return on "Show 1 more match": the keyboard goes to the new card.
        QVERIFY(xdotool({"key", "Return"}));
        QTest::qWaitFor([&] { return !cardOf(focusOf(fixture)).isEmpty(); }, 10000);
        now = focusOf(fixture);
        const QString added = cardOf(now);
        QVERIFY2(!added.isEmpty() && !cards.contains(added), qPrintable(now.names));
        QVERIFY(!fixture.where("showMore"));
        ringAround(fixture, now);
        // Up goes back into the last card of the first page.
        QCOMPARE(cardOf(pressAndFollow(fixture, "Up", now)), cards.last());
        now = pressAndFollow(fixture, "Down");
        QCOMPARE(cardOf(now), added);
        QVERIFY(xdotool({"key", "KP_Enter"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), "captureDetail " + added.mid(QStringLiteral("result-").size()),
                                  10000);
    }

    // Today's "Show older notes" from the keyboard: the button goes with the
    // last page, and the keyboard goes on to the first older note; Down and
    // Tab go on through them. Then the row with the keyboard is scrolled off
    // by the wheel (the list lets the row go): Down and Shift+Tab go on from
    // that row, brought back, not from nowhere.
    void todayFromTheKeyboard()
    {
        TestSupport::DesktopFixture fixture;
        fixture.setEnv("PELKO_TEST_HOOKS", "1");
        const TestSupport::TempHome &home = fixture.home;
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        // Five notes more than the page Today lists at first, newest first.
        const int notes = TodayPage::shownCaptures + 5;
        QStringList ids;
        const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
        for (int i = 0; i < notes; ++i) {
            CaptureRecord note = lib.createCapture(CaptureKind::thought, QString("Plan %1").arg(i), {"mic"},
                                                   start.addSecs(-600 * i));
            note.meta.endedAt = note.meta.startedAt.addSecs(40);
            QVERIFY(lib.save(note));
            lib.writeTranscript({TestSupport::segment(Speaker::me, 1, "Ship it in May.")}, note);
            ids << note.id();
        }
        QVERIFY2(fixture.startWithLibrary(), fixture.tail());
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QStringLiteral("today"), 15000);
        DESK_WAIT(fixture.where("capture-" + ids.first()), 15000);
        QVERIFY(focusWindow(fixture.screen, libraryTitle));

        // The row a focus is in (its capture's place, newest first), or -1.
        static const QRegularExpression inRow(QStringLiteral("todayList/.*capture-([^/]+)"));
        const auto rowOf = [&ids](const Focus &focus) { return int(ids.indexOf(inRow.match(focus.names).captured(1))); };
        // Shift+Tab from the ask field below the list comes to the button.
        QVERIFY(fixture.click("dockField"));
        DESK_WAIT(focusOf(fixture).names.endsWith("dockField"), 5000);
        Focus now = pressAndFollow(fixture, "shift+Tab");
        QVERIFY2(now.names.endsWith("showOlder"), qPrintable(now.names));
        QVERIFY(xdotool({"key", "Return"}));
        QTest::qWaitFor([&] { return rowOf(focusOf(fixture)) >= 0; }, 10000);
        now = focusOf(fixture);
        QCOMPARE(rowOf(now), TodayPage::shownCaptures);
        QVERIFY(!fixture.where("showOlder"));
        ringAround(fixture, now);
        // Down and Tab through the older notes, each in its order (a row
        // has a stop or more: `stops`, from its first to the next row's).
        int stops = 0;
        for (const QString &key : {QStringLiteral("Down"), QStringLiteral("Tab")}) {
            const int from = rowOf(now);
            int pressed = 0;
            for (; pressed < 6 && rowOf(now) == from; ++pressed)
                now = pressAndFollow(fixture, key, now);
            QCOMPARE(rowOf(now), from + 1);
            QVERIFY(stops == 0 || stops == pressed);
            stops = pressed;
        }

        // The wheel takes the list back to its top: the row is let go.
        const int held = rowOf(now);
        const QRect list = fixture.where("todayList")->rect;
        QVERIFY(xdotool({"mousemove", QString::number(list.center().x()), QString::number(list.center().y())}));
        const auto scrolledOff = [&] {
            QVERIFY(fixture.wheelTo("capture-" + ids.first(), {}, 4));
            DESK_WAIT(!fixture.where("capture-" + ids.at(rowOf(now))), 10000);
            QCOMPARE(rowOf(focusOf(fixture)), -1);
        };
        scrolledOff();
        if (QTest::currentTestFailed())
            return;
        // From the row's first stop, each Down goes on through its stops to
        // the next row's first.
        for (int i = 1; i <= stops; ++i) {
            now = pressAndFollow(fixture, "Down");
            QCOMPARE(rowOf(now), i < stops ? held : held + 1);
        }
        // From that first stop, Shift+Tab goes back into the row before.
        scrolledOff();
        if (QTest::currentTestFailed())
            return;
        now = pressAndFollow(fixture, "shift+Tab");
        QCOMPARE(rowOf(now), held);
        ringAround(fixture, now);
    }

    void settingsFromTheKeyboard()
    {
        TestSupport::DesktopFixture fixture;
        fixture.setEnv("PELKO_TEST_HOOKS", "1");
        const Desk &desk = fixture.screen;
        QVERIFY2(fixture.startWithLibrary(), fixture.tail());
        QVERIFY(focusWindow(desk, libraryTitle));
        QVERIFY(xdotool({"key", "ctrl+comma"}));
        QVERIFY(focusWindow(desk, settingsTitle));
        const QRect window = desk.geometry(desk.windows(settingsTitle).first());

        // Every Tab stop, all the way round, is shown whole in the window,
        // scrolled to where it is, with the ring around it: the last section
        // lies below the window at first and comes into view on the way.
        DESK_WAIT(fixture.where("shortcutsRow"), 10000);
        QVERIFY(!fixture.where("keptRow"));
        QList<Focus> stops;
        bool lastSectionShown = false;
        Focus now;
        // Back at the first stop (scrolled elsewhere, so at another height): round.
        const auto first = [&] {
            return !stops.isEmpty() && now.names == stops.first().names && now.rect.x() == stops.first().rect.x()
                   && now.rect.size() == stops.first().rect.size();
        };
        for (int i = 0; i < 80; ++i) {
            now = pressAndFollow(fixture, "Tab", now);
            QVERIFY2(!now.rect.isEmpty(), qPrintable(QStringLiteral("stop %1 is not shown").arg(i)));
            QVERIFY2(window.contains(now.rect), qPrintable(QStringLiteral("stop %1 lies outside the window").arg(i)));
            if (first())
                break;
            stops << now;
            if (!lastSectionShown && now.rect.bottom() > window.bottom() - 120)
                lastSectionShown = fixture.where("keptRow").has_value();
            if (stops.size() == 3)
                ringAround(fixture, now);
        }
        QVERIFY2(first(), "Tab comes round to the first stop");
        QVERIFY2(stops.size() >= 12, qPrintable(QString::number(stops.size())));
        QVERIFY(lastSectionShown);

        // Return on a switch flips it as a click does, and the setting is
        // written each time.
        for (int i = 0; i < 80 && !now.names.endsWith("prepToggle"); ++i)
            now = pressAndFollow(fixture, "Tab", now);
        QVERIFY2(now.names.endsWith("prepToggle"), qPrintable(now.names));
        const auto prep = [&] {
            return QSettings(fixture.home.path() + "/.config/Pelko/settings.conf", QSettings::IniFormat)
                .value("meetingPrepEnabled");
        };
        const QVariant before = prep();
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(prep().isValid() && (!before.isValid() || prep() != before), 10000);
        const bool once = prep().toBool();
        QVERIFY(xdotool({"key", "KP_Enter"}));
        QTRY_COMPARE_WITH_TIMEOUT(prep().toBool(), !once, 10000);

        // Escape closes Settings; shown again, Ctrl+W closes it.
        QVERIFY(xdotool({"key", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(desk.windows(settingsTitle).isEmpty(), 10000);
        QVERIFY(focusWindow(desk, libraryTitle));
        QVERIFY(xdotool({"key", "ctrl+comma"}));
        QVERIFY(focusWindow(desk, settingsTitle));
        QVERIFY(xdotool({"key", "ctrl+w"}));
        QTRY_VERIFY_WITH_TIMEOUT(desk.windows(settingsTitle).isEmpty(), 10000);
        QVERIFY(!desk.windows(libraryTitle).isEmpty());
    }

    void setupFromTheKeyboard()
    {
        TestSupport::DesktopFixture fixture({}, false);
        fixture.setEnv("PELKO_TEST_HOOKS", "1");
        const TestSupport::TempHome &home = fixture.home;
        QVERIFY(!fixture.useFakeAgent().isEmpty());
        QVERIFY(fixture.agentReplies(TestSupport::DesktopFixture::agentResult("ok")));
        const Desk &desk = fixture.screen;
        QVERIFY2(fixture.start(), fixture.tail());
        QVERIFY(focusWindow(desk, setupTitle));
        const auto logged = [&](const QString &message) {
            return !home.logLines().filter(QRegularExpression("INFO \\[onboarding\\] " + message + "$")).isEmpty();
        };

        // Tab reaches "Continue"; Space presses it.
        const auto tabTo = [&](const QString &name) {
            for (int i = 0; i < 20; ++i) {
                if (pressAndFollow(fixture, "Tab").names.endsWith(name))
                    return true;
            }
            return false;
        };
        QVERIFY(tabTo("mainButton"));
        QVERIFY(xdotool({"key", "space"}));
        QTRY_VERIFY_WITH_TIMEOUT(logged("step 2"), 10000);
        // Back, reached with Tab, goes back a step.
        QVERIFY(tabTo("backButton"));
        ringAround(fixture, focusOf(fixture));
        QVERIFY(xdotool({"key", "space"}));
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter(QRegularExpression("INFO \\[onboarding\\] step 1$")).size() >= 1,
                                 10000);

        // Return held down on "Continue" for well past the display's repeat
        // delay goes on one step only.
        const auto stepsTo = [&](int step) {
            return home.logLines().filter(QRegularExpression(QString("INFO \\[onboarding\\] step %1$").arg(step))).size();
        };
        QVERIFY(tabTo("mainButton"));
        const int before = stepsTo(2);
        QVERIFY(xdotool({"keydown", "Return", "sleep", "1.5", "keyup", "Return"}));
        QTRY_COMPARE_WITH_TIMEOUT(stepsTo(2), before + 1, 10000);

        // Escape closes the window without finishing; the keys before it
        // have all been taken by then.
        QVERIFY(xdotool({"key", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(desk.windows(setupTitle).isEmpty(), 10000);
        QCOMPARE(stepsTo(2), before + 1);
        QCOMPARE(stepsTo(3), 0);
        QVERIFY(!logged("finished"));
        QSettings settings(home.path() + "/.config/Pelko/settings.conf", QSettings::IniFormat);
        QVERIFY(!settings.value("onboarded").toBool());
    }

    void pillAnswerCardFromTheKeyboard()
    {
        TestSupport::DesktopFixture fixture;
        fixture.setEnv("PELKO_TEST_HOOKS", "1");
        const TestSupport::TempHome &home = fixture.home;
        QVERIFY(fixture.agentReplies(TestSupport::DesktopFixture::agentResult("Ana owns the launch.\nSOURCES: memory/ideas.md")));
        QVERIFY(!fixture.useFakeAgent().isEmpty());
        const Desk &desk = fixture.screen;
        QVERIFY2(fixture.startWithPill(), fixture.tail());
        const Window pill = desk.pills().first();
        const auto width = [&] {
            const QList<QRect> shape = desk.inputShape(pill);
            return shape.isEmpty() ? 0 : shape.first().width() - 12;
        };

        QVERIFY(xdotool({"key", "ctrl+alt+a"}));
        QTRY_VERIFY_WITH_TIMEOUT(desk.hasFocus(pill), 10000);
        QVERIFY(xdotool({"type", "--delay", "40", "who do i owe"}));
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter("INFO [ask] answer shown in the pill").size() == 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(width(), 480, 10000);
        // Tab reaches the card's controls; Escape closes the card.
        QVERIFY(desk.hasFocus(pill));
        DESK_WAIT(pressAndFollow(fixture, "Tab").names.contains("answerForm"), 5000);
        // (Left alone the card would stay for 30 seconds.)
        QVERIFY(xdotool({"key", "Escape"}));
        QTRY_COMPARE_WITH_TIMEOUT(width(), 46, 5000);
        QVERIFY(desk.windows(libraryTitle).isEmpty());
    }
};

QTEST_GUILESS_MAIN(KeyboardDesktopTest)
#include "test_keyboard_desktop.moc"
