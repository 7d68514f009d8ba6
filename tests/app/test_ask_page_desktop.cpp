// uses-x-display
// The real app on the test display with a fake Claude Code that holds each
// question until the test lets it answer: on the Library window's Ask page a
// question typed into the composer and Return put the new chat at the top of
// the list with its spinner turning; the answer stops it and shows its source
// chip, which opens the capture it names; "Delete chat" from the row's menu
// moves the chat's file to the trash.
#include "ask_chats.h"
#include "desktop_fixture.h"
#include "library/context_library.h"
#include "qml_smoke.h"
#include "ui/core/ask_service.h"
#include "ui/library_window/library_view_model.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using TestSupport::Desk;
using TestSupport::xdotool;

namespace {

// The chats in the asks folder, by file name.
QStringList chatFiles(const QString &root)
{
    return QDir(root + "/asks").entryList({"*.md"}, QDir::Files, QDir::Name);
}

// The app's log lines about the Ask page's selected chat that match.
qsizetype askLines(const TestSupport::TempHome &home, const QString &pattern)
{
    return home.logLines().filter(QRegularExpression("INFO \\[ask\\] " + pattern)).size();
}

// A pipe the fake agent reads one line from before it answers. The test holds
// it open for reading and writing, so that opening it never blocks either side.
struct Gate
{
    QString path;
    int fd = -1;
    explicit Gate(const QString &at) : path(at)
    {
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) == 0)
            fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    }
    ~Gate()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool open() const { return ::write(fd, "go\n", 3) == 3; }
};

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

    void askAnswerAndDeleteOnThePage()
    {
        TestSupport::DesktopFixture fixture;
        const TestSupport::TempHome &home = fixture.home;
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        CaptureRecord note =
            lib.createCapture(CaptureKind::thought, "Budget chat", {"mic"}, QDateTime::currentDateTime().addDays(-1));
        note.meta.endedAt = note.meta.startedAt.addSecs(60);
        QVERIFY(lib.save(note));
        lib.writeTranscript({TestSupport::segment(Speaker::me, 1, "The review moves to Friday.")}, note);
        // An older chat, so that the new one has a row to go above.
        QVERIFY(TestSupport::writeChat(lib.root(), "older-chat", "Older chat", "It was fine.",
                                       QDateTime::currentDateTime().addDays(-3)));

        // The fake agent, found as the user's own "claude": it keeps what a
        // question sent it in "asked" and waits for the gate before answering
        // with the note as its source.
        const Gate gate(home.path() + "/gate");
        QVERIFY2(gate.fd >= 0, qPrintable(gate.path));
        const QString asked = home.path() + "/asked";
        QVERIFY(!fixture.useFakeAgent("claude", ("input=\"$(mktemp)\"\ncat > \"$input\"\n"
                                                 "if grep -q '^QUESTION:' \"$input\"; then\n"
                                                 "  cp \"$input\" '" + asked + "'\n"
                                                 "  read go < '" + gate.path + "'\n"
                                                 "fi\nexec < \"$input\"\n")
                                                    .toUtf8())
                     .isEmpty());
        const QString replyFile = home.path() + "/reply.json";
        const QJsonObject result{{"type", "result"},
                                 {"subtype", "success"},
                                 {"is_error", false},
                                 {"result", "The review moves to Friday.\nSOURCES: captures/" + note.id() + "/transcript.md"}};
        QVERIFY(TestSupport::writeFile(replyFile, QJsonDocument(result).toJson(QJsonDocument::Compact)));
        fixture.setEnv("FAKE_AGENT_STDOUT", replyFile.toUtf8());
        fixture.setEnv("FAKE_AGENT_EXIT", "0");

        QVERIFY2(fixture.start(), fixture.tail());
        // From here on this process logs elsewhere: the windows it lays out to
        // measure would otherwise log as if they were the app's.
        qputenv("XDG_STATE_HOME", (home.path() + "/measuring").toUtf8());
        const auto askPages = [&] {
            return home.logLines().filter(QRegularExpression("INFO \\[library\\] page ask$")).size();
        };
        QCOMPARE(fixture.again({"--open", "ask"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(askPages(), 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(askLines(home, "page new chat, 1 chats$"), 1, 15000);
        const Desk &desk = fixture.screen;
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
        const auto measure = [&](const QStringList &names) { return fixture.measure(frame, names); };
        const QList<QRect> page = measure({"composerField", "thread-older-chat"});
        QCOMPARE(page.size(), 2);
        const QRect composer = page[0], topRow = page[1];
        QVERIFY(!composer.isEmpty() && !topRow.isEmpty());
        // No --sync: it waits in vain when the pointer is already there; the
        // server takes the move before the click either way.
        const auto click = [](const QPoint &at, const QString &button) {
            return xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", button});
        };

        // The question: its chat tops the list at once, selected, its spinner
        // turning, while the agent holds the answer; nothing is written yet.
        QVERIFY(xdotool({"windowfocus", "--sync", QString::number(window)}));
        QVERIFY(desk.settled(frame, 200, 15000));
        QVERIFY(click(composer.center(), "1"));
        QVERIFY(xdotool({"type", "--delay", "40", "When is the review"}));
        QVERIFY(xdotool({"key", "Return"}));
        const QString chatPattern = "page chat (\\S*-when-is-the-review), row 1 of 2, ";
        QTRY_COMPARE_WITH_TIMEOUT(askLines(home, chatPattern + "asking$"), 1, 30000);
        const QString chat =
            QRegularExpression(chatPattern).match(home.logLines().filter(QRegularExpression(chatPattern)).first()).captured(1);
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::readAll(asked).startsWith("QUESTION: When is the review\n"), 15000);
        QVERIFY(desk.moving(topRow, 50, 15000));
        QCOMPARE(chatFiles(lib.root()), QStringList{"older-chat.md"});

        // The answer: written to its file with its source; the spinner stops
        // and the chat still tops the list.
        QVERIFY(gate.open());
        QTRY_COMPARE_WITH_TIMEOUT(askLines(home, chatPattern + "answered, sources=1$"), 1, TestSupport::workWaitMs);
        // The chat's file is written on the background writer after the answer is logged.
        QTRY_COMPARE_WITH_TIMEOUT(chatFiles(lib.root()), (QStringList{chat + ".md", "older-chat.md"}), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(
            TestSupport::readAll(lib.root() + "/asks/" + chat + ".md").contains("SOURCES: captures/" + note.id().toUtf8()), 15000);
        QVERIFY(desk.settled(topRow, 300, 15000));

        // Its source chip opens the note.
        AskService::shared().reload();
        state.setAskThread(chat);
        const QList<QRect> answered = measure({"sourceChip"});
        QCOMPARE(answered.size(), 1);
        const QRect chip = answered[0];
        QVERIFY(!chip.isEmpty());
        QVERIFY(desk.settled(frame, 200, 15000));
        QVERIFY(click(chip.center(), "1"));
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter("INFO [library] page captureDetail " + note.id()).size() == 1,
                                 15000);

        // Back on the Ask page, "Delete chat" from the top row's menu. While
        // nothing can go to the trash (a file stands where it belongs) the
        // chat and its file stay, and the failure is told.
        QVERIFY(xdotool({"key", "ctrl+bracketleft"}));
        QTRY_COMPARE_WITH_TIMEOUT(askPages(), 2, 15000);
        const QString trash = home.path() + "/.local/share/Trash";
        QVERIFY(!QFileInfo::exists(trash));
        QVERIFY(TestSupport::writeFile(trash, "not a folder"));
        const auto deleteTopChat = [&] {
            QVERIFY(desk.settled(frame, 200, 15000));
            QVERIFY(click(topRow.center(), "3"));
            QVERIFY(desk.settled(frame, 200, 15000));
            // The menu: "Show in Folder", then "Delete chat".
            QVERIFY(xdotool({"key", "Down", "Down", "space"}));
        };
        deleteTopChat();
        QTRY_COMPARE_WITH_TIMEOUT(
            home.logLines().filter(QRegularExpression("ERROR \\[library\\] could not move \\S*/asks/" + chat
                                                      + "\\.md to the Trash")).size(),
            1, 15000);
        QCOMPARE(chatFiles(lib.root()), (QStringList{chat + ".md", "older-chat.md"}));
        QVERIFY(QFile::remove(trash));

        // With the trash back, the chat's file goes to it and the page shows
        // a new chat.
        deleteTopChat();
        QTRY_COMPARE_WITH_TIMEOUT(chatFiles(lib.root()), QStringList{"older-chat.md"}, 15000);
        QVERIFY(TestSupport::readAll(trash + "/files/" + chat + ".md").contains("When is the review"));
        // The trash's note of where the file came from is filled in after the
        // file is moved there.
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::readAll(trash + "/info/" + chat + ".md.trashinfo").contains("Path="), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(askLines(home, "page new chat, 1 chats$") == 2, 15000);
        xdotool({"mousemove", "5", "5"});
    }
};

QTEST_MAIN(AskPageDesktopTest)
#include "test_ask_page_desktop.moc"
