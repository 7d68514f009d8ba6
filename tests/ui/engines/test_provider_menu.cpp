// The agent switch of the ask boxes: which agent it names, a choice held by
// the Ask service only, cleared by a new setting; then the capsule offscreen.
#include "qml_smoke.h"
#include "scripted_provider.h"
#include "testsupport.h"

#include "library/context_library.h"
#include "library/settings.h"
#include "ui/core/ask_service.h"
#include "ui/engines/provider_choice.h"

#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

// The choice lives in the shared Ask service and the default in the shared settings, so the tests
// check both places. Each test opens its own TempHome before it touches the settings.
class ProviderMenuTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row. Without it the choice made
    // in one row, such as codex, would still be held when the next row expects the setting to
    // decide.
    void init() { AskService::resetShared(); }

    // A choice wins over the setting in both directions. Without one, only the exact text "codex"
    // selects Codex; a missing, unknown or differently cased setting falls back to Claude.
    void currentAgent_data()
    {
        QTest::addColumn<QString>("setting");  // empty: none stored
        QTest::addColumn<QString>("chosen");   // empty: no choice
        QTest::addColumn<QString>("title");
        QTest::newRow("no choice, no setting") << "" << "" << "Claude";
        QTest::newRow("setting codex") << "codex" << "" << "Codex";
        QTest::newRow("setting Codex is not codex") << "Codex" << "" << "Claude";
        QTest::newRow("any other setting") << "gpt" << "" << "Claude";
        QTest::newRow("choice over the setting") << "claude" << "codex" << "Codex";
        QTest::newRow("choice of claude over codex") << "codex" << "claude" << "Claude";
    }
    void currentAgent()
    {
        QFETCH(QString, setting);
        QFETCH(QString, chosen);
        QFETCH(QString, title);
        TestSupport::TempHome home;
        // An empty column leaves the key out altogether, so the first row tests a missing setting
        // and not a stored empty string.
        if (!setting.isEmpty())
            Settings::shared().setValue("aiProvider", setting);
        ProviderChoice choice;
        if (!chosen.isEmpty())
            choice.choose(chosen);
        QCOMPARE(choice.title(), title);
        // The expected title doubles as the expected id once lowercased: "Codex" must go with
        // "codex".
        QCOMPARE(ProviderChoice::current().rawValue(), title.toLower());
    }

    void choiceNeverWritesTheSettingAndASettingChangeClearsIt()
    {
        TestSupport::TempHome home;
        Settings::shared().setValue("aiProvider", "claude");
        // The raw bytes of the file are kept, so a write of another key would show up too, not
        // just a changed agent.
        const QByteArray before = TestSupport::readAll(Settings::shared().path());
        // Two switches stand for two ask boxes. The spy sits on the one that does not choose,
        // which proves that the choice reaches it through the shared service.
        ProviderChoice one, other;
        QSignalSpy shown(&other, &ProviderChoice::currentChanged);

        one.choose("codex");
        QCOMPARE(AskService::shared().provider(), std::optional<AIProvider>(AIProvider::codex));
        QCOMPARE(other.title(), QStringLiteral("Codex"));  // every switch shows the choice
        QVERIFY(shown.count() >= 1);
        QCOMPARE(TestSupport::readAll(Settings::shared().path()), before);
        QCOMPARE(Settings::shared().string("aiProvider"), QStringLiteral("claude"));

        // Ids are matched by case: "Codex" is the title, "codex" the id. An unknown id keeps the
        // earlier choice and does not clear it.
        one.choose("Codex");  // not an agent: nothing changes
        QCOMPARE(one.title(), QStringLiteral("Codex"));

        // The settings window picks an agent: the choice ends.
        Settings::shared().setValue("aiProvider", "gpt");
        // The new setting names no known agent, yet it still ends the choice, and the title falls
        // back to Claude. The wait runs the event loop, so the clearing may arrive after setValue
        // returns.
        QTRY_VERIFY(!AskService::shared().provider());
        QCOMPARE(one.title(), QStringLiteral("Claude"));
        // With no choice held, the title now follows the setting itself.
        Settings::shared().setValue("aiProvider", "codex");
        QTRY_COMPARE(one.title(), QStringLiteral("Codex"));
    }

    void theNextQuestionGoesToTheChosenAgent()
    {
        TestSupport::TempHome home;
        ContextLibrary::shared().bootstrap();
        auto claude = std::make_shared<ScriptedProvider>();
        auto codex = std::make_shared<ScriptedProvider>();
        // Both agents are replaced before the question is asked, so the test can see which one
        // started and decide what it answers.
        CommandProviders::setProvider(AIProvider::claude, claude);
        CommandProviders::setProvider(AIProvider::codex, codex);
        // The switch is a temporary and is gone before the question is asked; the choice stays
        // because the service holds it.
        ProviderChoice().choose("codex");
        QStringList answers;
        AskService::shared().ask("Who called?", std::nullopt, nullptr, std::nullopt, AskScope::library(), std::nullopt,
                                 [&answers](const AskAnswer &a) { answers << a.text; });
        // The reply has to wait until the run has started on the fake agent.
        QTRY_COMPARE(codex->started(), 1);
        codex->reply("Who called?", AgentResult::success("Ana."));
        QTRY_COMPARE(answers, QStringList{"Ana."});
        // Checked after the answer has arrived, when the question has run its whole course.
        QCOMPARE(claude->started(), 0);
        CommandProviders::setProvider(AIProvider::claude, nullptr);
        CommandProviders::setProvider(AIProvider::codex, nullptr);
        AskService::resetShared();  // no run outlives the fake agents
    }

    void capsuleMenuChoosesTheAgent()
    {
        TestSupport::TempHome home;
        // Created before the view, so that warnings raised while the QML loads are recorded as
        // well.
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/ProviderMenu.qml"), QSize(200, 160));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        QQuickItem *capsule = view.root();
        auto *title = QmlSmoke::findItem(capsule, "providerTitle");
        QCOMPARE(title->property("text").toString(), QStringLiteral("Claude"));
        QCOMPARE(capsule->implicitHeight(), 26.0);

        // The click lands halfway down the capsule, whose height of 26 was checked just above.
        QTest::mouseClick(view.window.get(), Qt::LeftButton, {}, QPoint(capsule->width() / 2, 13));
        QObject *menu = capsule->property("menu").value<QObject *>();
        QTRY_VERIFY(menu->property("opened").toBool());
        // The rows are looked up from the window's content item and not from the capsule, so they
        // are found wherever in the window the open menu places them.
        auto *claude = QmlSmoke::findItem(view.window->contentItem(), "agent-claude");
        auto *codex = QmlSmoke::findItem(view.window->contentItem(), "agent-codex");
        QVERIFY(claude && codex);
        auto checked = [](QQuickItem *item) {
            return item->property("current").toBool();
        };
        QVERIFY(checked(claude));
        QVERIFY(!checked(codex));
        QVERIFY(!QmlSmoke::grab(*view.window, "provider-menu").isEmpty());

        // mouseClick takes window coordinates, so the centre of the row is mapped out of the row's
        // own coordinates first.
        QTest::mouseClick(view.window.get(), Qt::LeftButton, {},
                          codex->mapToScene(QPointF(codex->width() / 2, codex->height() / 2)).toPoint());
        QTRY_COMPARE(title->property("text").toString(), QStringLiteral("Codex"));
        QCOMPARE(AskService::shared().provider(), std::optional<AIProvider>(AIProvider::codex));
        QVERIFY(checked(codex));
        QVERIFY(!checked(claude));
        // No setting was stored in this test, so a missing key proves that the click changed the
        // held choice and left the settings alone.
        QVERIFY(!Settings::shared().contains("aiProvider"));
        QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join('\n')));
    }
};

// The capsule test opens a window, so this program needs the GUI application that this macro
// creates.
QTEST_MAIN(ProviderMenuTest)
#include "test_provider_menu.moc"
