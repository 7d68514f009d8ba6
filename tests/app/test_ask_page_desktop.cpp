// uses-x-display
// The real app on the test display with a fake Claude Code held until the
// test lets it answer: on the Library window's Ask page a question typed into
// the composer and Return put the new chat at the top of the list with its
// spinner; the answer shows its source chip, which opens the capture it names;
// "Delete chat" from the row's menu moves the chat's file to the trash.
#include "library/context_library.h"
#include "library/settings.h"
#include "platform/tesseract_ocr.h"
#include "qml_smoke.h"
#include "running_app.h"
#include "testsupport.h"
#include "ui/ask/ask_threads.h"
#include "ui/library_window/library_view_model.h"
#include "x_desk.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

using TestSupport::Desk;
using TestSupport::xdotool;

namespace {

// True once two grabs of an area in a row are the same (nothing moves there).
bool settled(const Desk &desk, const QRect &area)
{
    QImage last;
    return QTest::qWaitFor([&] {
        QTest::qWait(200);
        const QImage now = desk.grab(area);
        const bool same = now == last;
        last = now;
        return same;
    }, 15000);
}

QString screenText(const Desk &desk, const QRect &area)
{
    const QImage shot = desk.grab(area);
    return TesseractOcr::lines(shot.scaled(shot.size() * 2)).join('\n');
}

// The chats in the asks folder, by file name.
QStringList chatFiles(const QString &root)
{
    return QDir(root + "/asks").entryList({"*.md"}, QDir::Files, QDir::Name);
}

} // namespace

class AskPageDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (const QString missing = TestSupport::desktopMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void askDeleteFromThePage()
    {
        TestSupport::TempHome home;
        QDir().mkpath(QFileInfo(Settings::defaultPath()).path());
        QVERIFY(TestSupport::writeFile(Settings::defaultPath(), "[General]\nonboarded=true\n"));
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        CaptureRecord note =
            lib.createCapture(CaptureKind::thought, "Budget chat", {"mic"}, QDateTime::currentDateTime().addDays(-1));
        note.meta.endedAt = note.meta.startedAt.addSecs(60);
        QVERIFY(lib.save(note));
        lib.writeTranscript({TestSupport::segment(Speaker::me, 1, "The review moves to Friday.")}, note);
        // An older chat, so that the new one has a row to go above.
        AskThread older;
        older.id = "older-chat";
        older.title = "Older chat";
        older.created = QDateTime::currentDateTime().addDays(-3);
        older.turns = {AskTurn{"Older chat", "It was fine.", {}, older.created, std::nullopt, std::nullopt}};
        QVERIFY(TestSupport::writeFile(lib.root() + "/asks/older-chat.md", AskService::render(older, {}).toUtf8()));

        // The fake agent, found as the user's own "claude": a question waits
        // until the test creates "go", then gets the answer naming the note.
        const QString bin = home.path() + "/.local/bin";
        const QString go = home.path() + "/go";
        const QString fake = QDir::cleanPath(QStringLiteral(PELKO_TEST_FIXTURES) + "/../agents/fake/claude");
        QVERIFY(TestSupport::writeFile(
            bin + "/claude", ("#!/bin/sh\ninput=\"$(mktemp)\"\ncat > \"$input\"\n"
                              "if grep -q '^QUESTION:' \"$input\"; then\n"
                              "  while [ ! -e '" + go + "' ]; do sleep 0.1; done\n"
                              "fi\nexec '" + fake + "' \"$@\" < \"$input\"\n")
                                 .toUtf8()));
        QFile::setPermissions(bin + "/claude", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString replyFile = home.path() + "/reply.json";
        const QJsonObject result{{"type", "result"},
                                 {"subtype", "success"},
                                 {"is_error", false},
                                 {"result", "The review moves to Friday.\nSOURCES: " + note.id()}};
        QVERIFY(TestSupport::writeFile(replyFile, QJsonDocument(result).toJson(QJsonDocument::Compact)));
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ':' + oldPath);
        qputenv("FAKE_AGENT_STDOUT", replyFile.toUtf8());
        qputenv("FAKE_AGENT_EXIT", "0");
        const auto restore = qScopeGuard([&] {
            qputenv("PATH", oldPath);
            for (const char *name : {"FAKE_AGENT_STDOUT", "FAKE_AGENT_EXIT"})
                qunsetenv(name);
        });
        const auto tellLog = qScopeGuard([&] {
            if (QTest::currentTestFailed())
                qWarning().noquote() << home.logLines().join('\n');
        });

        TestSupport::RunningApp app(home);
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter(QRegularExpression("INFO \\[app\\] ready$")).size() == 1, 30000);
        QCOMPARE(QProcess::execute(PELKO_APP_BINARY, {"--open", "ask"}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter(QRegularExpression("INFO \\[library\\] page ask$")).size() == 1,
                                 15000);
        Desk desk;
        QTRY_COMPARE_WITH_TIMEOUT(desk.windows("Corvalint Bar Library").size(), 1, 10000);
        const Window window = desk.windows("Corvalint Bar Library").first();
        QTRY_VERIFY_WITH_TIMEOUT(desk.geometry(window).width() >= LibraryViewModel::minimumWidth, 10000);
        const QRect frame = desk.geometry(window);

        // Where things lie: the same window laid out here, over the same files.
        auto &state = LibraryState::shared();
        std::optional<SidebarItem> selected = SidebarItem::page(SidebarItem::Kind::ask);
        state.selection = [&] { return selected; };
        LibraryViewModel::shared().selectionChanged();
        AskService::shared().reload();
        const auto area = [&](const QmlSmoke::LoadedView &view, const QString &name) {
            QQuickItem *item = QmlSmoke::findItem(view.root(), name);
            if (!item || !item->isVisible())
                return QRect();
            return QRect(frame.topLeft() + item->mapToScene(QPointF(0, 0)).toPoint(),
                         QSize(int(item->width()), int(item->height())));
        };
        QRect composer, topRow;
        {
            auto measured = QmlSmoke::load(QUrl("qrc:/qml/LibraryView.qml"), frame.size());
            QVERIFY2(measured.errors.isEmpty(), qPrintable(measured.errors.join('\n')));
            QTRY_VERIFY(!area(measured, "thread-older-chat").isEmpty());
            measured.window->grabWindow();  // laid out and drawn once
            composer = area(measured, "composerField");
            topRow = area(measured, "thread-older-chat");
            QVERIFY(!composer.isEmpty());
        }
        QVERIFY(xdotool({"windowfocus", "--sync", QString::number(window)}));
        QVERIFY(settled(desk, frame));
        QTRY_VERIFY_WITH_TIMEOUT(screenText(desk, topRow).contains("Older chat"), 30000);

        // The question: its chat tops the list at once, its spinner turning.
        QVERIFY(xdotool({"mousemove", "--sync", QString::number(composer.center().x()),
                         QString::number(composer.center().y()), "click", "1"}));
        QVERIFY(xdotool({"type", "--delay", "40", "When is the review"}));
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(screenText(desk, topRow).contains("When is the review"), 30000);
        QVERIFY(!settled(desk, topRow));
        QCOMPARE(chatFiles(lib.root()), QStringList{"older-chat.md"});

        // The answer: written to its file, the spinner gone, the source chip
        // shown; the chip opens the note.
        QVERIFY(TestSupport::writeFile(go, ""));
        QTRY_COMPARE_WITH_TIMEOUT(chatFiles(lib.root()).size(), 2, 30000);
        const QString chat = chatFiles(lib.root()).filter(QRegularExpression("^(?!older-chat)")).value(0);
        QVERIFY(TestSupport::readAll(lib.root() + "/asks/" + chat).contains("SOURCES: " + note.id().toUtf8()));
        QVERIFY(settled(desk, topRow));
        QTRY_VERIFY_WITH_TIMEOUT(screenText(desk, topRow).contains("When is the review"), 30000);
        AskService::shared().reload();
        state.setAskThread(chat.chopped(3));
        QRect chip;
        {
            auto measured = QmlSmoke::load(QUrl("qrc:/qml/LibraryView.qml"), frame.size());
            QTRY_VERIFY(!area(measured, "sourceChip").isEmpty());
            measured.window->grabWindow();
            chip = area(measured, "sourceChip");
        }
        QVERIFY(settled(desk, frame));
        QTRY_VERIFY_WITH_TIMEOUT(screenText(desk, chip.adjusted(-4, -4, 4, 4)).contains("Budget chat"), 30000);
        QVERIFY(xdotool({"mousemove", "--sync", QString::number(chip.center().x()), QString::number(chip.center().y()),
                         "click", "1"}));
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter("INFO [library] page captureDetail " + note.id()).size() == 1,
                                 10000);

        // Back on the Ask page, "Delete chat" from the top row's menu.
        const auto askPages = [&] {
            return home.logLines().filter(QRegularExpression("INFO \\[library\\] page ask$")).size();
        };
        const qsizetype shown = askPages();
        QVERIFY(xdotool({"key", "ctrl+bracketleft"}));
        QTRY_COMPARE_WITH_TIMEOUT(askPages(), shown + 1, 10000);
        QVERIFY(settled(desk, frame));
        QVERIFY(xdotool({"mousemove", "--sync", QString::number(topRow.center().x()),
                         QString::number(topRow.center().y()), "click", "3"}));
        QVERIFY(settled(desk, frame));
        // The menu: "Show in Folder", then "Delete chat".
        QVERIFY(xdotool({"key", "Down", "Down", "space"}));
        QTRY_COMPARE_WITH_TIMEOUT(chatFiles(lib.root()), QStringList{"older-chat.md"}, 10000);
        const QString trash = home.path() + "/.local/share/Trash";
        QCOMPARE(TestSupport::readAll(trash + "/files/" + chat).contains("When is the review"), true);
        QVERIFY(QFile::exists(trash + "/info/" + chat + ".trashinfo"));
        QTRY_VERIFY_WITH_TIMEOUT(screenText(desk, topRow).contains("Older chat"), 30000);
        xdotool({"mousemove", "5", "5"});
    }
};

QTEST_MAIN(AskPageDesktopTest)
#include "test_ask_page_desktop.moc"
