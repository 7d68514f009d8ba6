// uses-x-display uses-audio-server
// The typing audit: the real app on the test display lists the text fields
// and editable spin boxes of every view the test opens (its `--fields` hook,
// which walks the live items, however a view, a wrapper or C++ made them),
// each of them must be in this file's table of what keeps its text, none may
// hold its own placeholder as text, and every one kept on leaving must have
// the shared CommitOnLeave in it. Each field that keeps a value is typed into
// once per way of leaving it (a click elsewhere, Tab, Return, Escape, Back a
// step, another page, the window closed, the recording stopped with the hot
// key, the app ended with SIGTERM) and its file must hold the text then; a
// field that writes as it is typed is checked before it is left, which holds
// for every way. The engine editor, saved with its button, asks before its
// changes go and keeps them over a page change or a closed window. A second
// check reads the views' sources: every editable field there is in the table,
// every one kept on leaving uses CommitOnLeave, and none binds its text to a
// model unless it hands the model each keystroke. The walk also has another
// program change a capture, a project and the settings file while a field is
// typed, and fails on any QML warning the app wrote.
#include "desktop_fixture.h"
#include "library/context_library.h"
#include "source_files.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QtTest>

#include <X11/Xlib.h>

#include <csignal>

using TestSupport::lastLibraryPage;
using TestSupport::xdotool;

namespace {

// What keeps the text of a field.
enum class Keeps {
    onLeave,       // written when the field is left (CommitOnLeave)
    asTyped,       // written at every keystroke
    explicitSave,  // a draft the view marks unsaved until its Save; it asks before discarding
    viewOnly,      // a question, a search or a form sent with its button: no file of its own
    number,        // an editable spin box: its number is kept as a field's text is (CommitOnLeave)
};

struct Entry
{
    QString name;  // the field's object name, or "parent/name" where the name is not enough
    Keeps keeps;
    QString file;  // where its text goes
};

// Every field a user can type into.
const QList<Entry> table = {
    {"noteColumn/titleField", Keeps::onLeave, "a meeting's meta.json title"},
    {"captureHeader/titleField", Keeps::onLeave, "a capture's meta.json title"},
    {"projectNameField", Keeps::onLeave, "the project's name"},
    {"ownEmail", Keeps::onLeave, "settings.conf ownEmail"},
    {"voiceName", Keeps::onLeave, "voices/<name>.md"},
    {"voiceSamples", Keeps::onLeave, "voices/<name>.md"},
    {"noteEditor", Keeps::asTyped, "notes.md"},
    {"notesEditor", Keeps::asTyped, "notes.md"},
    {"slideName", Keeps::asTyped, "settings.conf slideName"},
    {"slideHandle", Keeps::asTyped, "settings.conf slideHandle"},
    {"engineNameField", Keeps::explicitSave, "engines/<id>.md"},
    {"engineShortcutField", Keeps::explicitSave, "engines/<id>.md"},
    {"engineDescriptionField", Keeps::explicitSave, "engines/<id>.md"},
    {"promptEditor", Keeps::explicitSave, "engines/<id>.md"},
    {"askField", Keeps::viewOnly, "the Ask bar's question"},
    {"dockField", Keeps::viewOnly, "a page's question"},
    {"composerField", Keeps::viewOnly, "a chat's next message"},
    {"homeField", Keeps::viewOnly, "the Home card's question"},
    {"searchField", Keeps::viewOnly, "a search"},
    {"engineSearch", Keeps::viewOnly, "a search"},
    {"instructionField", Keeps::viewOnly, "the text action's instruction"},
    {"instructionEditor", Keeps::viewOnly, "a hand-off sheet, sent with its button"},
    {"eventTitleField", Keeps::viewOnly, "a new event's sheet, sent with its button"},
    {"remindersTime/hours", Keeps::number, "settings.conf promiseRemindersMinute"},
    {"remindersTime/minutes", Keeps::number, "settings.conf promiseRemindersMinute"},
    {"ideasTime/hours", Keeps::number, "settings.conf dailyIdeasMinute"},
    {"ideasTime/minutes", Keeps::number, "settings.conf dailyIdeasMinute"},
    {"hourBox", Keeps::number, "a new event's sheet, sent with its button"},
    {"minuteBox", Keeps::number, "a new event's sheet, sent with its button"},
};

// A QML object's own lines: its text without the objects declared inside it.
QString ownLevel(const QString &block)
{
    QString own;
    int depth = 0;
    for (const QChar c : block) {
        if (c == '{')
            ++depth;
        else if (c == '}')
            --depth;
        else if (depth <= 1)
            own += c;
    }
    return own;
}

// The entry for a listed path: the longest name that ends it.
const Entry *entryFor(const QString &path)
{
    const Entry *best = nullptr;
    for (const Entry &e : table) {
        const bool ends = path == e.name || path.endsWith('/' + e.name);
        if (ends && (!best || e.name.size() > best->name.size()))
            best = &e;
    }
    return best;
}

struct ShownField
{
    QString path;
    QRect rect;
    bool placeholderAsText = false;
    bool commits = false;  // a CommitOnLeave is declared in it
    bool spin = false;     // the text of an editable spin box
    QString text;
};

// The text fields of the running app's shown windows, as it lists them.
QList<ShownField> shownFields()
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    process.setProcessEnvironment(env);
    TestSupport::endWithTest(process);
    process.start(PELKO_APP_BINARY, {"--fields"});
    if (!process.waitForFinished(30000)) {
        process.kill();
        return {};
    }
    QList<ShownField> fields;
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split('\n')) {
        const QStringList parts = line.split('\t');
        if (parts.size() < 4)
            continue;
        const QStringList r = parts.at(1).split(' ');
        const QStringList marks = parts.at(2).split(',');
        fields.append({parts.at(0), QRect(r.value(0).toInt(), r.value(1).toInt(), r.value(2).toInt(), r.value(3).toInt()),
                       marks.contains("placeholder-as-text"), marks.contains("commits"), marks.contains("spin"),
                       parts.mid(3).join('\t')});
    }
    return fields;
}

// What the audit walked, for its summary.
struct Walked
{
    QStringList views;
    QSet<QString> fields;
    QSet<QString> ways;
    int checks = 0;
    void print() const
    {
        qInfo().noquote() << QString("typing audit: %1 fields in %2 views, %3 ways of leaving (%4), %5 file checks")
                                 .arg(fields.size())
                                 .arg(views.size())
                                 .arg(ways.size())
                                 .arg(QStringList(ways.values()).join(", "))
                                 .arg(checks);
    }
};

// Lists the fields the app shows now: every one must be in the table and
// none may show its placeholder as its text. `expected` must be among them.
bool walkView(Walked &walked, const QString &view, const QStringList &expected)
{
    QList<ShownField> fields;
    const bool all = QTest::qWaitFor(
        [&] {
            fields = shownFields();
            for (const QString &name : expected) {
                if (std::none_of(fields.cbegin(), fields.cend(),
                                 [&](const ShownField &f) { return f.path.endsWith(name); }))
                    return false;
            }
            return true;
        },
        10000);
    if (!all) {
        qWarning().noquote() << view << ": not all of" << expected << "shown";
        return false;
    }
    walked.views << view;
    bool ok = true;
    for (const ShownField &f : fields) {
        const Entry *entry = entryFor(f.path);
        if (!entry) {
            qWarning().noquote() << view << ": the field" << f.path << "is not in the typing audit's table";
            ok = false;
            continue;
        }
        if (f.placeholderAsText) {
            qWarning().noquote() << view << ": the field" << f.path << "holds its placeholder as text:" << f.text;
            ok = false;
        }
        // What the live item says, whatever made the field (a view, a
        // wrapper, an alias, C++): a field kept on leaving has a
        // CommitOnLeave in it, and a spin box keeps a number.
        if ((entry->keeps == Keeps::onLeave || entry->keeps == Keeps::number) && !f.commits) {
            qWarning().noquote() << view << ": the field" << f.path << "is kept on leaving without a CommitOnLeave in it";
            ok = false;
        }
        if (f.spin != (entry->keeps == Keeps::number)) {
            qWarning().noquote() << view << ": the field" << f.path << (f.spin ? "is" : "is not") << "a spin box, unlike its row";
            ok = false;
        }
        walked.fields << entry->name;
    }
    return ok;
}

// Asks the window to close, as its title bar's close button does.
void requestClose(const TestSupport::Desk &desk, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(desk.d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(desk.d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(desk.d, window, False, NoEventMask, &event);
    XFlush(desk.d);
}

QString metaTitle(const QString &id)
{
    const auto meta = ContextLibrary::readMeta(ContextLibrary::shared().capturesFolder() + '/' + id);
    return meta ? meta->title : QString("(no meta.json)");
}

int logged(const TestSupport::TempHome &home, const QString &pattern)
{
    return int(home.logLines().filter(QRegularExpression(pattern)).size());
}

// The name a project's page holds.
QString projectName(const TestSupport::TempHome &home, const QString &slug)
{
    const QString page = QString::fromUtf8(TestSupport::readAll(home.root() + "/memory/projects/" + slug + ".md"));
    const auto name = QRegularExpression("^name: *(.*)$", QRegularExpression::MultilineOption).match(page);
    return name.hasMatch() ? name.captured(1).trimmed() : QString("(no name line)");
}

// What the app wrote to its error output as QML warnings: the walk fails on any.
QString warningsOf(const TestSupport::DesktopFixture &fixture)
{
    return fixture.qmlWarnings().join('\n');
}

} // namespace

class TypingDesktopTest : public QObject
{
    Q_OBJECT

    Walked walked;

    // Clicks into the field, selects what it holds and types `text` over it.
    static bool typeInto(const TestSupport::DesktopFixture &fixture, const QString &field, const QString &text)
    {
        if (!fixture.click(field))
            return false;
        return xdotool({"key", "ctrl+a"}) && xdotool({"type", "--delay", "15", text});
    }
    // The text a field shows now (empty when it is not shown).
    static QString shownText(const TestSupport::DesktopFixture &fixture, const QString &field)
    {
        return fixture.where(field).value_or(TestSupport::DesktopFixture::Shown{}).text;
    }
    // Ends the app as the system does at logout, and waits for its end.
    static bool endApp(TestSupport::DesktopFixture &fixture)
    {
        ::kill(pid_t(fixture.app->process.processId()), SIGTERM);
        return fixture.app->process.waitForFinished(30000);
    }
    // Has the app started next answer the tests' questions and keep its
    // error output, where the walk reads its QML warnings.
    static void hooked(TestSupport::DesktopFixture &fixture)
    {
        fixture.setEnv("PELKO_TEST_HOOKS", "1");
        fixture.errorFile = fixture.home.path() + "/app-errors.txt";
    }
    // Starts the app so, over a fresh library, with its Library window.
    static bool startLibrary(TestSupport::DesktopFixture &fixture)
    {
        hooked(fixture);
        ContextLibrary::shared().bootstrap();
        return fixture.startWithLibrary();
    }
    // Focuses the Library window (after it was shown again: it may be mapped
    // a moment after the second start returns, and a busy window manager
    // may let a first focus request go by).
    static bool focusLibrary(const TestSupport::DesktopFixture &fixture)
    {
        return QTest::qWaitFor(
            [&] {
                const Window window = fixture.libraryWindow();
                return window && xdotool({"windowfocus", "--sync", QString::number(window)});
            },
            10000);
    }

    // Starts the app unset, its set-up window showing, and goes on to the
    // voice step; its fields listed.
    bool toVoiceStep(TestSupport::DesktopFixture &fixture)
    {
        hooked(fixture);
        const TestSupport::TempHome &home = fixture.home;
        if (!fixture.start() || !QTest::qWaitFor([&] { return fixture.where("mainButton").has_value(); }, 15000))
            return false;
        for (const QString step : {"step 2", "step 3"}) {
            for (int attempt = 0; attempt < 3 && !logged(home, "INFO \\[onboarding\\] " + step + "$"); ++attempt) {
                if (!fixture.click("mainButton"))
                    return false;
                (void)QTest::qWaitFor([&] { return logged(home, "INFO \\[onboarding\\] " + step + "$") > 0; }, 5000);
            }
            if (logged(home, "INFO \\[onboarding\\] " + step + "$") != 1)
                return false;
        }
        return walkView(walked, "set-up, your voice", {"voiceName", "voiceSamples"});
    }

private slots:
    void initTestCase()
    {
        const QString missing = TestSupport::desktopMissing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
    }
    void cleanupTestCase() { walked.print(); }

    // The title of a meeting typed while it records, and of a spoken note;
    // their notes. Every way of leaving a field, in one start of the app.
    void capturePagesKeepWhatIsTyped()
    {
        TestSupport::DesktopFixture fixture;
        hooked(fixture);
        const TestSupport::TempHome &home = fixture.home;
        auto &lib = ContextLibrary::shared();
        lib.bootstrap();
        CaptureRecord thought =
            lib.createCapture(CaptureKind::thought, "Pricing idea", {"mic"}, QDateTime::currentDateTime().addDays(-1));
        thought.meta.endedAt = thought.meta.startedAt.addSecs(40);
        QVERIFY(lib.save(thought));
        CaptureRecord budget =
            lib.createCapture(CaptureKind::meeting, "Budget review", {"mic"}, QDateTime::currentDateTime().addDays(-2));
        budget.meta.endedAt = budget.meta.startedAt.addSecs(600);
        QVERIFY(lib.save(budget));
        lib.writeTranscript({TestSupport::segment(Speaker::me, 1, "Keep the budget flat.")}, budget);
        lib.writeTranscript({TestSupport::segment(Speaker::me, 1, "Raise the price in May.")}, thought);

        QVERIFY2(fixture.startWithLibrary(), fixture.tail());
        QVERIFY(focusLibrary(fixture));

        // A new note recording from the hot key: its page shows at once.
        QVERIFY(xdotool({"key", "ctrl+alt+b"}));
        QTRY_VERIFY_WITH_TIMEOUT(lastLibraryPage(home).startsWith("captureNote "), 15000);
        const QString id = lastLibraryPage(home).section(' ', 1);
        QVERIFY(walkView(walked, "a meeting's page, recording", {"noteColumn/titleField", "noteEditor", "dockField"}));
        QTRY_COMPARE_WITH_TIMEOUT(logged(home, "INFO \\[capture\\] started "), 1, 60000);

        // The notes write as they are typed: every way of leaving keeps them
        // (and a note with notes is kept at its stop).
        QVERIFY(typeInto(fixture, "noteEditor", "call Ana"));
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readAll(lib.capturesFolder() + '/' + id + "/notes.md"),
                                  QByteArray("call Ana"), 10000);
        ++walked.checks;

        // Stopped with the hot key while the title field has the keyboard.
        QVERIFY(typeInto(fixture, "noteColumn/titleField", "Kitchen plumbing"));
        DESK_WAIT_COMPARE(fixture.where("noteColumn/titleField").value_or(TestSupport::DesktopFixture::Shown{}).text, QString("Kitchen plumbing"), 5000);
        QVERIFY(xdotool({"key", "ctrl+alt+b"}));
        QTRY_COMPARE_WITH_TIMEOUT(logged(home, "INFO \\[capture\\] stopped "), 1, 30000);
        QCOMPARE(metaTitle(id), QString("Kitchen plumbing"));
        walked.ways << "stop the recording";
        ++walked.checks;

        // Left by a click into the notes, by Tab, by Return.
        const QList<std::pair<QString, std::function<bool()>>> leaves = {
            {"click elsewhere", [&] { return fixture.click("noteEditor"); }},
            {"Tab", [] { return xdotool({"key", "Tab"}); }},
            {"Return", [] { return xdotool({"key", "Return"}); }},
        };
        for (const auto &[way, leave] : leaves) {
            const QString title = "Roof " + way;
            QVERIFY(typeInto(fixture, "noteColumn/titleField", title));
            QVERIFY(leave());
            QTRY_COMPARE_WITH_TIMEOUT(metaTitle(id), title, 5000);
            walked.ways << way;
            ++walked.checks;
        }

        // Left by going to another page.
        QVERIFY(typeInto(fixture, "noteColumn/titleField", "Window frames"));
        QVERIFY(xdotool({"key", "ctrl+shift+h"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QString("today"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(metaTitle(id), QString("Window frames"), 5000);
        walked.ways << "change page";
        ++walked.checks;

        // Left by the Library moving to another meeting's page.
        QCOMPARE(fixture.again({"--open", "capture/" + id}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), "captureNote " + id, 10000);
        QVERIFY(focusLibrary(fixture));
        QVERIFY(typeInto(fixture, "noteColumn/titleField", "Attic"));
        DESK_WAIT_COMPARE(fixture.where("noteColumn/titleField").value_or(TestSupport::DesktopFixture::Shown{}).text, QString("Attic"), 5000);
        QCOMPARE(fixture.again({"--open", "capture/" + budget.id()}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), "captureNote " + budget.id(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(metaTitle(id), QString("Attic"), 5000);
        QCOMPARE(metaTitle(budget.id()), QString("Budget review"));
        ++walked.checks;

        // Left by closing the window.
        QCOMPARE(fixture.again({"--open", "capture/" + id}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), "captureNote " + id, 10000);
        QVERIFY(focusLibrary(fixture));
        QVERIFY(typeInto(fixture, "noteColumn/titleField", "Porch"));
        requestClose(fixture.screen, fixture.libraryWindow());
        QTRY_COMPARE_WITH_TIMEOUT(metaTitle(id), QString("Porch"), 10000);
        walked.ways << "close the window";
        ++walked.checks;

        // A spoken note's page: its title and its notes column.
        QCOMPARE(fixture.again({"--open", "capture/" + thought.id()}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), "captureDetail " + thought.id(), 10000);
        QVERIFY(focusLibrary(fixture));
        QVERIFY(walkView(walked, "a spoken note's page", {"captureHeader/titleField", "notesEditor", "dockField"}));
        QVERIFY(typeInto(fixture, "notesEditor", "buy hinges"));
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readAll(thought.folder + "/notes.md"), QByteArray("buy hinges"), 10000);
        QVERIFY(typeInto(fixture, "captureHeader/titleField", "Shed door"));
        QVERIFY(fixture.click("notesEditor"));
        QTRY_COMPARE_WITH_TIMEOUT(metaTitle(thought.id()), QString("Shed door"), 5000);
        walked.checks += 2;

        // The page hears of a change to its capture (here its title and its
        // sources, written by someone else) while a title is typed and not
        // yet left: what is typed stays, and is what leaving writes.
        QVERIFY(typeInto(fixture, "captureHeader/titleField", "Shed gate"));
        DESK_WAIT_COMPARE(fixture.where("captureHeader/titleField").value_or(TestSupport::DesktopFixture::Shown{}).text, QString("Shed gate"), 5000);
        const QString before = fixture.where("captureHeader/subtitle").value_or(TestSupport::DesktopFixture::Shown{}).text;
        {
            auto elsewhere = ContextLibrary::readMeta(thought.folder);
            QVERIFY(elsewhere);
            CaptureRecord changed = thought;
            changed.meta = *elsewhere;
            changed.meta.title = "Renamed elsewhere";
            changed.meta.sources = {"mic", "system"};
            QVERIFY(lib.save(changed));
        }
        DESK_WAIT(fixture.where("captureHeader/subtitle").value_or(TestSupport::DesktopFixture::Shown{}).text != before, 30000);
        QCOMPARE(fixture.where("captureHeader/titleField").value_or(TestSupport::DesktopFixture::Shown{}).text, QString("Shed gate"));
        QVERIFY(fixture.click("notesEditor"));
        QTRY_COMPARE_WITH_TIMEOUT(metaTitle(thought.id()), QString("Shed gate"), 5000);
        walked.ways << "a change notice while typing";
        ++walked.checks;

        // Left by the app's end.
        QVERIFY(typeInto(fixture, "captureHeader/titleField", "Shed roof"));
        DESK_WAIT_COMPARE(fixture.where("captureHeader/titleField").value_or(TestSupport::DesktopFixture::Shown{}).text, QString("Shed roof"), 5000);
        ::kill(pid_t(fixture.app->process.processId()), SIGTERM);
        QVERIFY(fixture.app->process.waitForFinished(30000));
        QCOMPARE(metaTitle(thought.id()), QString("Shed roof"));
        walked.ways << "end the app (SIGTERM)";
        ++walked.checks;
        QVERIFY2(fixture.qmlWarnings().isEmpty(), qPrintable(warningsOf(fixture)));
    }

    // Set-up's last step: samples pasted and not saved with "Save voice" are
    // kept by Finish; samples too short to keep say so while they show.
    void setupKeepsTheVoiceSamples()
    {
        TestSupport::DesktopFixture fixture({}, false);
        const TestSupport::TempHome &home = fixture.home;
        QVERIFY2(toVoiceStep(fixture), fixture.tail());

        QVERIFY(typeInto(fixture, "voiceSamples", "Short one."));
        DESK_WAIT(fixture.where("voiceTooShort").has_value(), 5000);
        const QString samples = "Short one. Ship small things often and say plainly what changed.";
        QVERIFY(xdotool({"type", "--delay", "5", samples.mid(10)}));
        DESK_WAIT(!fixture.where("voiceTooShort").has_value(), 5000);
        QVERIFY(fixture.click("mainButton"));  // Finish
        QTRY_COMPARE_WITH_TIMEOUT(logged(home, "INFO \\[onboarding\\] finished$"), 1, 10000);
        const QStringList voices = QDir(home.root() + "/voices").entryList({"*.md"}, QDir::Files);
        QCOMPARE(voices.size(), 1);
        QVERIFY(TestSupport::readAll(home.root() + "/voices/" + voices.first()).contains(samples.toUtf8()));
        walked.ways << "finish the set-up";
        ++walked.checks;
        QVERIFY2(fixture.qmlWarnings().isEmpty(), qPrintable(warningsOf(fixture)));
    }

    // The voice step's name and samples, left every way but Finish: each
    // way writes the voice under the name typed, with the samples typed.
    void setupVoiceStepKeepsWhatIsTyped()
    {
        TestSupport::DesktopFixture fixture({}, false);
        const TestSupport::TempHome &home = fixture.home;
        QVERIFY2(toVoiceStep(fixture), fixture.tail());
        const auto voice = [&](const QString &slug) {
            return QString::fromUtf8(TestSupport::readAll(home.root() + "/voices/" + slug + ".md"));
        };
        const QString samples = "Ship small things often and say plainly what changed, ";

        // The name left by Tab (into the samples).
        QVERIFY(typeInto(fixture, "voiceSamples", samples + "tab"));
        QVERIFY(typeInto(fixture, "voiceName", "Tab voice"));
        QVERIFY(xdotool({"key", "Tab"}));
        QTRY_VERIFY_WITH_TIMEOUT(voice("tab-voice").contains(samples + "tab"), 10000);
        walked.ways << "Tab";
        ++walked.checks;

        // The samples left by a click into the name.
        QVERIFY(typeInto(fixture, "voiceName", "Click voice"));
        QVERIFY(typeInto(fixture, "voiceSamples", samples + "click"));
        QVERIFY(fixture.click("voiceName"));
        QTRY_VERIFY_WITH_TIMEOUT(voice("click-voice").contains(samples + "click"), 10000);
        walked.ways << "click elsewhere";
        ++walked.checks;

        // Back a step while the samples have the keyboard.
        QVERIFY(typeInto(fixture, "voiceSamples", samples + "back"));
        QVERIFY(fixture.click("backButton"));
        QTRY_VERIFY_WITH_TIMEOUT(voice("click-voice").contains(samples + "back"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(logged(home, "INFO \\[onboarding\\] step 2$"), 2, 10000);
        walked.ways << "Back a step";
        ++walked.checks;

        // Next again, to the step made afresh; Escape, which closes the
        // window, while the name has the keyboard.
        QVERIFY(fixture.click("mainButton"));
        DESK_WAIT(fixture.where("voiceSamples").has_value(), 10000);
        QVERIFY(typeInto(fixture, "voiceSamples", samples + "escape"));
        QVERIFY(typeInto(fixture, "voiceName", "Escape voice"));
        DESK_WAIT_COMPARE(shownText(fixture, "voiceName"), QString("Escape voice"), 5000);
        QVERIFY(xdotool({"key", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(voice("escape-voice").contains(samples + "escape"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.screen.windows("Set up Corvalint Bar").isEmpty(), 10000);
        walked.ways << "Escape";
        ++walked.checks;
        QVERIFY2(fixture.qmlWarnings().isEmpty(), qPrintable(warningsOf(fixture)));
    }

    // The set-up window goes, by its close button or with the app's end
    // (SIGTERM), while the samples are typed and not left.
    void setupVoiceStepKeepsWhatIsTypedWhenTheWindowGoes_data()
    {
        QTest::addColumn<bool>("ended");
        QTest::newRow("close the window") << false;
        QTest::newRow("end the app (SIGTERM)") << true;
    }
    void setupVoiceStepKeepsWhatIsTypedWhenTheWindowGoes()
    {
        QFETCH(bool, ended);
        TestSupport::DesktopFixture fixture({}, false);
        const TestSupport::TempHome &home = fixture.home;
        QVERIFY2(toVoiceStep(fixture), fixture.tail());
        const QString samples = "Ship small things often and say plainly what changed, at the end";
        QVERIFY(typeInto(fixture, "voiceName", "Last voice"));
        QVERIFY(typeInto(fixture, "voiceSamples", samples));
        DESK_WAIT_COMPARE(shownText(fixture, "voiceSamples"), samples, 5000);
        if (ended) {
            QVERIFY(endApp(fixture));
        } else {
            const QList<Window> setup = fixture.screen.windows("Set up Corvalint Bar");
            QCOMPARE(setup.size(), 1);
            requestClose(fixture.screen, setup.first());
        }
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::readAll(home.root() + "/voices/last-voice.md").contains(samples.toUtf8()), 10000);
        walked.ways << QTest::currentDataTag();
        ++walked.checks;
        QVERIFY2(fixture.qmlWarnings().isEmpty(), qPrintable(warningsOf(fixture)));
    }

    // Settings' text fields and time boxes, left every way (Escape closes
    // the window); another program rewrites the file while an address is
    // half typed. Each leaving writes what was typed, in the file's own form,
    // and the other program's change stays.
    void settingsKeepWhatIsTyped()
    {
        TestSupport::DesktopFixture fixture(
            "slideStyle=tweet\npromiseRemindersEnabled=true\npromiseRemindersMinute=540\ndailyIdeasEnabled=true\n");
        QVERIFY2(startLibrary(fixture), fixture.tail());
        const TestSupport::TempHome &home = fixture.home;
        const QString file = home.path() + "/.config/Pelko/settings.conf";
        const auto stored = [&](const QString &key) { return QSettings(file, QSettings::IniFormat).value(key).toString(); };
        // Shows the Settings window, the pointer over it.
        const auto openSettings = [&]() -> Window {
            if (!focusLibrary(fixture) || !xdotool({"key", "ctrl+comma"}))
                return 0;
            if (!QTest::qWaitFor([&] { return !fixture.screen.windows("Corvalint Bar Settings").isEmpty(); }, 10000))
                return 0;
            const Window settings = fixture.screen.windows("Corvalint Bar Settings").first();
            const QRect frame = fixture.screen.geometry(settings);
            if (!xdotool({"windowfocus", "--sync", QString::number(settings)})
                || !xdotool({"mousemove", QString::number(frame.center().x()), QString::number(frame.center().y())}))
                return 0;
            return settings;
        };
        // Turns the wheel down (5) or up (4), then the other way, until the field shows.
        const auto scrollTo = [&](const QString &field, int button) {
            return fixture.wheelTo(field, {}, button) || fixture.wheelTo(field, {}, 9 - button);
        };
        Window settings = openSettings();
        QVERIFY(settings);
        QVERIFY(scrollTo("slideHandle", 5));
        QVERIFY(walkView(walked, "settings, slides", {"slideName", "slideHandle"}));

        // The slide's name and handle, left by Tab, a click, Return.
        struct Row
        {
            QString field, way, typed;
            std::function<bool()> leave;
        };
        const QList<Row> rows = {
            {"slideName", "Tab", "Ana Tab", [] { return xdotool({"key", "Tab"}); }},
            {"slideHandle", "Tab", "@tab", [] { return xdotool({"key", "Tab"}); }},
            {"slideName", "click elsewhere", "Ana Click", [&] { return fixture.click("slideHandle"); }},
            {"slideHandle", "click elsewhere", "@click", [&] { return fixture.click("slideName"); }},
            {"slideName", "Return", "Ana Return", [] { return xdotool({"key", "Return"}); }},
            {"slideHandle", "Return", "@return", [] { return xdotool({"key", "Return"}); }},
        };
        for (const Row &row : rows) {
            QVERIFY(typeInto(fixture, row.field, row.typed));
            QVERIFY2(row.leave(), qPrintable(row.way));
            QTRY_COMPARE_WITH_TIMEOUT(stored(row.field), row.typed, 10000);
            walked.ways << row.way;
            ++walked.checks;
        }
        // The time boxes, whose number the box itself takes only on Return
        // or when it is left: "7" typed in the hours is 07:00.
        QVERIFY(scrollTo("remindersTime/hours", 4));
        QVERIFY(walkView(walked, "settings, times", {"remindersTime/hours", "remindersTime/minutes"}));
        const QList<std::pair<QString, std::function<bool()>>> leaves = {
            {"Tab", [] { return xdotool({"key", "Tab"}); }},
            {"click elsewhere", [&] { return fixture.click("remindersTime/minutes"); }},
            {"Return", [] { return xdotool({"key", "Return"}); }},
        };
        int hour = 6;
        for (const auto &[way, leave] : leaves) {
            ++hour;
            QVERIFY(typeInto(fixture, "remindersTime/hours", QString::number(hour)));
            QVERIFY2(leave(), qPrintable(way));
            QTRY_COMPARE_WITH_TIMEOUT(stored("promiseRemindersMinute"), QString::number(hour * 60), 10000);
            ++walked.checks;
        }

        // Escape, which closes the window, while an hour is typed; its
        // close button while a name is.
        QVERIFY(typeInto(fixture, "remindersTime/hours", "11"));
        DESK_WAIT_COMPARE(shownText(fixture, "remindersTime/hours"), QString("11"), 5000);
        QVERIFY(xdotool({"key", "Escape"}));
        QTRY_COMPARE_WITH_TIMEOUT(stored("promiseRemindersMinute"), QString::number(11 * 60), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.screen.windows("Corvalint Bar Settings").isEmpty(), 10000);
        walked.ways << "Escape";
        ++walked.checks;
        settings = openSettings();
        QVERIFY(settings);
        QVERIFY(scrollTo("slideName", 5));
        QVERIFY(typeInto(fixture, "slideName", "Ana Closed"));
        requestClose(fixture.screen, settings);
        QTRY_COMPARE_WITH_TIMEOUT(stored("slideName"), QString("Ana Closed"), 10000);
        walked.ways << "close the window";
        ++walked.checks;

        // Another program rewrites the file while the address is half typed.
        settings = openSettings();
        QVERIFY(settings);
        QVERIFY(scrollTo("ownEmail", 4));
        QVERIFY(typeInto(fixture, "ownEmail", "me@wo"));
        DESK_WAIT_COMPARE(shownText(fixture, "ownEmail"), QString("me@wo"), 5000);
        {
            QSettings elsewhere(file, QSettings::IniFormat);
            elsewhere.setValue("slideVerified", true);
            elsewhere.setValue("slideHandle", "@elsewhere");
        }
        QVERIFY(xdotool({"type", "--delay", "15", "rk.org"}));
        QVERIFY(xdotool({"key", "Tab"}));
        QTRY_COMPARE_WITH_TIMEOUT(stored("ownEmail"), QString("me@work.org"), 10000);
        QCOMPARE(stored("slideVerified"), QString("true"));
        QCOMPARE(stored("slideHandle"), QString("@elsewhere"));
        walked.ways << "the file rewritten while typing";
        ++walked.checks;

        // The app ended while an hour is typed and not left.
        QVERIFY(scrollTo("remindersTime/hours", 5));
        QVERIFY(typeInto(fixture, "remindersTime/hours", "12"));
        DESK_WAIT_COMPARE(shownText(fixture, "remindersTime/hours"), QString("12"), 5000);
        QVERIFY(endApp(fixture));
        QCOMPARE(stored("promiseRemindersMinute"), QString::number(12 * 60));
        ++walked.checks;
        QVERIFY2(fixture.qmlWarnings().isEmpty(), qPrintable(warningsOf(fixture)));
    }

    // The engine editor keeps a change not saved whichever way it is left:
    // Escape, the shade and another card ask first (Cancel keeps it); another
    // page and the window closed keep it, marked unsaved, for when the
    // editor shows again; Ctrl+S writes it. The app's end drops it, as no
    // question can be asked then: the mark said so while it showed.
    void engineEditorKeepsWhatIsTyped()
    {
        TestSupport::DesktopFixture fixture;
        hooked(fixture);
        ContextLibrary::shared().bootstrap();
        const QString tidy = ContextLibrary::shared().enginesFolder() + "/tidy.md";
        QVERIFY(TestSupport::writeFile(tidy, "---\nname: Tidy\nshortcut: tidy\nscope: meeting\ndescription: Tidies\n---\nTidy the notes.\n"));
        const QByteArray original = TestSupport::readAll(tidy);
        QVERIFY2(fixture.startWithLibrary(), fixture.tail());
        const TestSupport::TempHome &home = fixture.home;
        const auto toEngines = [&] {
            return fixture.again({"--open", "engines"}) == 0
                   && QTest::qWaitFor([&] { return lastLibraryPage(home) == "engines"; }, 10000) && focusLibrary(fixture);
        };
        QVERIFY(toEngines());
        QVERIFY(walkView(walked, "the Engines page", {"engineSearch"}));
        DESK_WAIT(fixture.click("engineCard-tidy"), 10000);
        DESK_WAIT(fixture.where("promptEditor").has_value(), 10000);
        QVERIFY(typeInto(fixture, "promptEditor", "Use bullets."));
        DESK_WAIT(fixture.where("unsavedMark").has_value(), 5000);

        // Escape, a click on the shade, a click where another card lies: the
        // question; Cancel keeps the change.
        const QList<std::pair<QString, std::function<bool()>>> asks = {
            {"Escape", [] { return xdotool({"key", "Escape"}); }},
            {"click elsewhere", [&] { return fixture.click("engineShade"); }},
        };
        for (const auto &[way, leave] : asks) {
            QVERIFY2(leave(), qPrintable(way));
            DESK_WAIT(fixture.where("discardDialogCancel").has_value(), 5000);
            QVERIFY(fixture.click("discardDialogCancel"));
            DESK_WAIT(!fixture.where("discardDialogCancel").has_value(), 5000);
            QCOMPARE(shownText(fixture, "promptEditor"), QString("Use bullets."));
            QCOMPARE(TestSupport::readAll(tidy), original);
            walked.ways << way;
            ++walked.checks;
        }

        // Another page, then the Engines page again; the window closed and
        // shown again: the editor shows with the change, still unsaved.
        QVERIFY(xdotool({"key", "ctrl+shift+h"}));
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QString("today"), 10000);
        QVERIFY(walkView(walked, "Today", {}));
        QVERIFY(toEngines());
        DESK_WAIT_COMPARE(shownText(fixture, "promptEditor"), QString("Use bullets."), 10000);
        QVERIFY(fixture.where("unsavedMark").has_value());
        QCOMPARE(TestSupport::readAll(tidy), original);
        walked.ways << "change page";
        ++walked.checks;
        requestClose(fixture.screen, fixture.libraryWindow());
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.libraryWindow(), 10000);
        QVERIFY(toEngines());
        DESK_WAIT_COMPARE(shownText(fixture, "promptEditor"), QString("Use bullets."), 10000);
        QVERIFY(fixture.where("unsavedMark").has_value());
        walked.ways << "close the window";
        ++walked.checks;

        // Saved with Ctrl+S.
        QVERIFY(fixture.click("promptEditor"));
        QVERIFY(xdotool({"key", "ctrl+s"}));
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::readAll(tidy).contains("Use bullets."), 10000);
        DESK_WAIT(!fixture.where("unsavedMark").has_value(), 5000);
        ++walked.checks;

        // The app's end: the change was marked unsaved; the file keeps what was saved.
        QVERIFY(typeInto(fixture, "promptEditor", "Use numbers."));
        DESK_WAIT(fixture.where("unsavedMark").has_value(), 5000);
        QVERIFY(endApp(fixture));
        QVERIFY(TestSupport::readAll(tidy).contains("Use bullets."));
        QVERIFY2(fixture.qmlWarnings().isEmpty(), qPrintable(warningsOf(fixture)));
    }

    // A new engine's editor: no field holds its hint as a value; a change
    // left in a field is marked unsaved (the editor asks before dropping it).
    void engineEditorShowsWhatIsUnsaved()
    {
        TestSupport::DesktopFixture fixture;
        QVERIFY2(startLibrary(fixture), fixture.tail());
        const TestSupport::TempHome &home = fixture.home;
        QCOMPARE(fixture.again({"--open", "engines"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QString("engines"), 10000);
        QVERIFY(focusLibrary(fixture));
        DESK_WAIT(fixture.click("newEngineButton"), 10000);
        QVERIFY(walkView(walked, "a new engine's editor",
                         {"engineNameField", "engineShortcutField", "engineDescriptionField", "promptEditor"}));
        QVERIFY(!fixture.where("unsavedMark").has_value());
        QVERIFY(typeInto(fixture, "engineDescriptionField", "Tidies the notes"));
        QVERIFY(xdotool({"key", "Tab"}));
        DESK_WAIT(fixture.where("unsavedMark").has_value(), 5000);

        // Settings: "Your email address", left by closing the window.
        DESK_WAIT(fixture.click("settingsTool"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.screen.windows("Corvalint Bar Settings").isEmpty(), 10000);
        const Window settings = fixture.screen.windows("Corvalint Bar Settings").first();
        QVERIFY(xdotool({"windowfocus", "--sync", QString::number(settings)}));
        const QRect frame = fixture.screen.geometry(settings);
        QVERIFY(xdotool({"mousemove", QString::number(frame.center().x()), QString::number(frame.center().y())}));
        QVERIFY(fixture.wheelTo("ownEmail"));
        QVERIFY(walkView(walked, "settings", {"ownEmail"}));
        QVERIFY(typeInto(fixture, "ownEmail", "me@work.org"));
        requestClose(fixture.screen, settings);
        QTRY_COMPARE_WITH_TIMEOUT(
            QSettings(home.path() + "/.config/Pelko/settings.conf", QSettings::IniFormat).value("ownEmail").toStringList().join(','),
            QString("me@work.org"), 10000);
        ++walked.checks;
        QVERIFY2(fixture.qmlWarnings().isEmpty(), qPrintable(warningsOf(fixture)));
    }

    // A new project's name, typed on its page: every way of leaving the field
    // writes it to that project's page, also when the Library moves to
    // another project (a second start, the New project row) while the name
    // is typed; the project shown then keeps its own name.
    void projectNameGoesToItsProject()
    {
        TestSupport::DesktopFixture fixture;
        QVERIFY2(startLibrary(fixture), fixture.tail());
        const TestSupport::TempHome &home = fixture.home;
        QVERIFY(focusLibrary(fixture));

        // Starts a project from the sidebar; its slug once its page shows
        // the name field with the caret.
        QStringList slugs;
        const auto newProject = [&]() -> QString {
            const int pages = int(TestSupport::libraryPages(home).size());
            if (!fixture.click("newProjectRow"))
                return {};
            if (!QTest::qWaitFor([&] { return TestSupport::libraryPages(home).size() > pages
                                              && lastLibraryPage(home).startsWith("project ")
                                              && !slugs.contains(lastLibraryPage(home).section(' ', 1)); },
                                 TestSupport::workWaitMs))
                return {};
            const QString slug = lastLibraryPage(home).section(' ', 1);
            if (!QTest::qWaitFor([&] { return fixture.where("@focus").value_or(TestSupport::DesktopFixture::Shown{})
                                                  .text.endsWith("projectNameField"); },
                                 TestSupport::workWaitMs)) {
                qWarning().noquote() << "the caret is in" << fixture.where("@focus").value_or(TestSupport::DesktopFixture::Shown{}).text
                                     << "on the page of" << slug;
                return {};
            }
            slugs << slug;
            return slug;
        };

        const QString first = newProject();
        QVERIFY(!first.isEmpty());
        QVERIFY(walkView(walked, "a new project's page", {"projectNameField", "dockField"}));
        const QList<std::pair<QString, std::function<bool()>>> leaves = {
            {"Return", [] { return xdotool({"key", "Return"}); }},
            {"Escape", [] { return xdotool({"key", "Escape"}); }},
            {"Tab", [] { return xdotool({"key", "Tab"}); }},
            {"click elsewhere", [&] { return fixture.click("dockField"); }},
        };
        bool firstUsed = false;
        for (const auto &[way, leave] : leaves) {
            const QString slug = firstUsed ? newProject() : first;
            firstUsed = true;
            QVERIFY2(!slug.isEmpty(), qPrintable(way));
            const QString name = "Garden " + way;
            QVERIFY(xdotool({"type", "--delay", "15", name}));
            QVERIFY(leave());
            QTRY_COMPARE_WITH_TIMEOUT(projectName(home, slug), name, 10000);
            walked.ways << way;
            ++walked.checks;
        }

        // The Library is sent to another project while a name is typed.
        {
            const QString slug = newProject();
            QVERIFY(!slug.isEmpty());
            QVERIFY(xdotool({"type", "--delay", "15", "Orchard"}));
            DESK_WAIT_COMPARE(fixture.where("projectNameField").value_or(TestSupport::DesktopFixture::Shown{}).text, QString("Orchard"), 5000);
            QCOMPARE(fixture.again({"--open", "project/" + first}), 0);
            QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), "project " + first, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(projectName(home, slug), QString("Orchard"), 10000);
            QCOMPARE(projectName(home, first), QString("Garden Return"));
            walked.ways << "change page";
            ++walked.checks;
        }
        // ... and when New project is pressed again while a name is typed.
        {
            QVERIFY(focusLibrary(fixture));
            const QString slug = newProject();
            QVERIFY(!slug.isEmpty());
            QVERIFY(xdotool({"type", "--delay", "15", "Vineyard"}));
            DESK_WAIT_COMPARE(fixture.where("projectNameField").value_or(TestSupport::DesktopFixture::Shown{}).text, QString("Vineyard"), 5000);
            const QString next = newProject();
            QVERIFY(!next.isEmpty());
            QTRY_COMPARE_WITH_TIMEOUT(projectName(home, slug), QString("Vineyard"), 10000);
            QCOMPARE(projectName(home, next), QString("New project"));
            ++walked.checks;

            // Left by closing the window.
            QVERIFY(xdotool({"type", "--delay", "15", "Meadow"}));
            DESK_WAIT_COMPARE(fixture.where("projectNameField").value_or(TestSupport::DesktopFixture::Shown{}).text, QString("Meadow"), 5000);
            requestClose(fixture.screen, fixture.libraryWindow());
            QTRY_COMPARE_WITH_TIMEOUT(projectName(home, next), QString("Meadow"), 10000);
            ++walked.checks;
        }

        // Another program changes the project's file while its name is
        // half typed: the page shows the change, the typed name stays and is
        // what leaving writes, beside the other program's line.
        QCOMPARE(fixture.again({"--open", "today"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QString("today"), 10000);
        QVERIFY(focusLibrary(fixture));
        {
            const QString slug = newProject();
            QVERIFY(!slug.isEmpty());
            QVERIFY(xdotool({"type", "--delay", "15", "Orch"}));
            DESK_WAIT_COMPARE(shownText(fixture, "projectNameField"), QString("Orch"), 5000);
            const QString path = home.root() + "/memory/projects/" + slug + ".md";
            QString page = QString::fromUtf8(TestSupport::readAll(path));
            QVERIFY(page.contains("\nname: "));
            page.replace("\nname: ", "\nstatus: on hold\nname: ");
            QVERIFY(TestSupport::writeFile(path, page.toUtf8()));
            DESK_WAIT_COMPARE(fixture.where("metaLine").value_or(TestSupport::DesktopFixture::Shown{}).text, QString("on hold"), 10000);
            QCOMPARE(shownText(fixture, "projectNameField"), QString("Orch"));
            QVERIFY(xdotool({"type", "--delay", "15", "ard house"}));
            QVERIFY(xdotool({"key", "Tab"}));
            QTRY_COMPARE_WITH_TIMEOUT(projectName(home, slug), QString("Orchard house"), 10000);
            QVERIFY(TestSupport::readAll(path).contains("status: on hold"));
            walked.ways << "the file changed while typing";
            ++walked.checks;
        }

        // Left by the app's end.
        const QString last = newProject();
        QVERIFY(!last.isEmpty());
        QVERIFY(xdotool({"type", "--delay", "15", "Pasture"}));
        DESK_WAIT_COMPARE(fixture.where("projectNameField").value_or(TestSupport::DesktopFixture::Shown{}).text, QString("Pasture"), 5000);
        ::kill(pid_t(fixture.app->process.processId()), SIGTERM);
        QVERIFY(fixture.app->process.waitForFinished(30000));
        QCOMPARE(projectName(home, last), QString("Pasture"));
        ++walked.checks;
        QVERIFY2(fixture.qmlWarnings().isEmpty(), qPrintable(warningsOf(fixture)));
    }

    // The views' sources: every field a user can type into is in the table,
    // and every one kept on leaving commits through CommitOnLeave.
    void everyFieldInTheSourcesIsInTheTable()
    {
        // Wrappers whose users name each instance (and are in the table by that name).
        const QSet<QString> wrappers = {"EngineTextField.qml", "EnginePromptEditor.qml", "EngineSearchField.qml"};
        const QRegularExpression opening("\\b(TextField|TextArea|TextEdit|TextInput|SpinBox|ComboBox)\\s*\\{");
        int editable = 0;
        int boundFields = 0;
        for (const SourceFiles::File &view : SourceFiles::filesIn({"ui"}, {".qml"})) {
            // Without comment lines (a usage example is not a field).
            QStringList lines = view.text.split('\n');
            lines.removeIf([](const QString &line) { return line.trimmed().startsWith("//"); });
            const QString source = lines.join('\n');
            for (auto match = opening.globalMatch(source); match.hasNext();) {
                const auto m = match.next();
                int depth = 0;
                qsizetype end = m.capturedEnd() - 1;
                for (; end < source.size(); ++end) {
                    if (source.at(end) == '{')
                        ++depth;
                    else if (source.at(end) == '}' && --depth == 0)
                        break;
                }
                const QString block = source.mid(m.capturedStart(), end - m.capturedStart());
                if (block.contains(QRegularExpression("readOnly:\\s*true")))
                    continue;
                // A spin box or a combo box takes typing only when editable.
                const bool box = m.captured(1) == "SpinBox" || m.captured(1) == "ComboBox";
                if (box && !block.contains(QRegularExpression("editable:\\s*true")))
                    continue;
                ++editable;
                const QString file = QFileInfo(view.path).fileName();
                // A text bound to a model is put back at each change notice
                // of the model, which comes for many a change besides this
                // one: only a field that hands the model every keystroke
                // gets back what was typed. Any other takes the model's
                // value through CommitOnLeave, which keeps what is typed.
                const QString own = ownLevel(block);
                const auto bound = QRegularExpression("^\\s*text:\\s*(.+)$", QRegularExpression::MultilineOption).match(own);
                if (bound.hasMatch()) {
                    const QString shown = bound.captured(1).trimmed();
                    bool handed = own.contains(QRegularExpression("\\bon(TextEdited|TextChanged):[^\\n]*\\bbox\\.edited\\(text\\)"))
                                  && shown == "box.text";
                    for (auto write = QRegularExpression("\\bon(?:TextEdited|TextChanged):[^\\n]*?([\\w.]+)\\s*=\\s*text\\b").globalMatch(own);
                         write.hasNext();)
                        handed = handed || shown.contains(write.next().captured(1));
                    QVERIFY2(handed, qPrintable(file + ": a field shows \"" + shown
                                                + "\" without handing it each keystroke; take it through CommitOnLeave's value"));
                    ++boundFields;
                }
                if (wrappers.contains(file))
                    continue;
                const auto name = QRegularExpression("objectName:\\s*\"([^\"]+)\"").match(block);
                QVERIFY2(name.hasMatch(), qPrintable(file + ": an editable field without an object name"));
                const auto entry = std::find_if(table.cbegin(), table.cend(), [&](const Entry &e) {
                    return e.name.section('/', -1) == name.captured(1);
                });
                QVERIFY2(entry != table.cend(),
                         qPrintable(file + ": the field \"" + name.captured(1) + "\" is not in the typing audit's table"));
                QVERIFY2((m.captured(1) == "SpinBox") == (entry->keeps == Keeps::number),
                         qPrintable(file + ": \"" + name.captured(1) + "\" is in the table as what it is not"));
                if (entry->keeps == Keeps::asTyped)
                    QVERIFY2(!box, qPrintable(file + ": \"" + name.captured(1) + "\" hands on no keystroke"));
                if (entry->keeps == Keeps::number)
                    QVERIFY2(block.contains("CommitOnLeave"),
                             qPrintable(file + ": the spin box \"" + name.captured(1) + "\" is kept on leaving without CommitOnLeave"));
                if (entry->keeps == Keeps::onLeave) {
                    QVERIFY2(block.contains("CommitOnLeave"),
                             qPrintable(file + ": \"" + name.captured(1) + "\" is kept on leaving without CommitOnLeave"));
                    // Nor does the view put a model's value into it itself.
                    const auto id = QRegularExpression("^\\s*id:\\s*(\\w+)", QRegularExpression::MultilineOption).match(own);
                    QVERIFY2(!bound.hasMatch()
                                 && !(id.hasMatch() && source.contains(QRegularExpression("\\b" + id.captured(1) + "\\.text\\s*=[^=]"))),
                             qPrintable(file + ": \"" + name.captured(1) + "\" gets its text other than through CommitOnLeave's value"));
                }
            }
        }
        QVERIFY(editable > 10);
        qInfo().noquote() << editable << "editable fields in the views' sources," << boundFields
                          << "of them bound to a model they hand each keystroke";
    }
};

QTEST_GUILESS_MAIN(TypingDesktopTest)
#include "test_typing_desktop.moc"
