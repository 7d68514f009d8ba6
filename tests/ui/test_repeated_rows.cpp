// Every Repeater of the app's views makes all of its rows at once, on the
// main thread, and keeps them, and so do the rows of a menu (MenuRows, or
// any Instantiator): over a list that grows with the library (captures,
// promises, people, chats, events, turns, lines) a page or a menu then
// takes longer to open, and more memory, the longer the library is used.
// Lists that grow are drawn by a ListView (only the rows on screen exist);
// a menu shows the first few with a way to the whole. This reads every view
// and names each Repeater and each menu's rows with the model they draw;
// each must be in the table of bounded lists below, with why it is bounded.
// So must each loop of a view's script over a list, and a list's rows may
// not be an array a script builds: read from a C++ list in a loop, each
// element read again makes the whole list again (seconds for the pieces of
// a long rewrite); lists that grow come as a C++ model, changed row by row.
// So do the lists of a model that pages (Show more, Earlier, Later): a
// list handed over whole is drawn again whole at every page; and a
// Repeater or a menu over any list of such a model, even one kept by key,
// makes each page's rows at once and keeps every row made, so the page
// grows with each page asked for: a list that pages is drawn by a list
// that makes the rows on screen, or is listed with why it stays small.
// And a view drawn by C++ with QPainter (a QQuickPaintedItem) is drawn again
// whole at every change of its size, as often as a list under it grows by a
// row.
#include "allow_table.h"
#include "source_files.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

QString srcRoot()
{
    return SourceFiles::srcRoot() + QStringLiteral("/ui");
}

// "View.qml: model" for each element matched by `opening` in a view: the
// view's file name and the first line of its own model (the rows drawn).
QStringList modelsOf(const QString &file, const QString &text, const QRegularExpression &opening)
{
    QStringList found;
    for (auto it = opening.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        // The Repeater's block; its model is a property at its first depth.
        int depth = 0;
        QString model = QStringLiteral("(none)");
        qsizetype lineStart = match.capturedEnd();
        for (qsizetype i = match.capturedEnd() - 1; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('{'))
                ++depth;
            else if (c == QLatin1Char('}') && --depth == 0)
                break;
            else if (c == QLatin1Char('\n')) {
                lineStart = i + 1;
            } else if (depth == 1 && i == lineStart) {
                const QString line = text.mid(i, text.indexOf(QLatin1Char('\n'), i) - i).trimmed();
                if (line.startsWith(QLatin1String("model:"))) {
                    model = line.mid(6).trimmed();
                    break;
                }
            }
            if (i == lineStart && c.isSpace())
                ++lineStart;  // the line's indent
        }
        found << QFileInfo(file).fileName() + QStringLiteral(": ") + model;
    }
    return found;
}

// Each Repeater and each menu's rows of a view.
QStringList repeaters(const QString &file, const QString &text)
{
    static const QRegularExpression opening(QStringLiteral("\\b(Repeater|MenuRows|Instantiator)\\s*\\{"));
    return modelsOf(file, text, opening);
}

// The C++ models views make by their QML name, each with the lists it hands
// over whole (a QVariantList, a QStringList, a QVariant or a QList), and
// whether it pages: it has an action that adds or turns a page (showMore…,
// showOlder…, loadMore…, earlier, later).
struct CppModel
{
    QSet<QString> whole;
    QSet<QString> keyed;  // lists handed over as a model of rows
    bool pages = false;
};
const QHash<QString, CppModel> &cppModels()
{
    static const QHash<QString, CppModel> models = [] {
        static const QRegularExpression head(QStringLiteral("\\bclass\\s+(\\w+)\\s*(?:final\\s*)?:\\s*public\\s[^{;]*\\{"));
        static const QRegularExpression whole(
            QStringLiteral("Q_PROPERTY\\(\\s*(?:QVariantList|QStringList|QVariant|QList<[^>]*>)\\s+(\\w+)"));
        static const QRegularExpression keyed(QStringLiteral("Q_PROPERTY\\(\\s*\\w*Model\\s*\\*\\s*(\\w+)"));
        static const QRegularExpression pages(
            QStringLiteral("Q_INVOKABLE\\s+void\\s+(?:showMore\\w*|showOlder\\w*|loadMore\\w*|earlier|later)\\s*\\("));
        static const QRegularExpression registered(
            QStringLiteral("qmlRegister\\w*Type<\\s*(\\w+)\\s*>\\s*\\([^;]*\"(\\w+)\"\\s*[,)]"));
        QHash<QString, CppModel> byClass;
        for (const SourceFiles::File &header : SourceFiles::files(srcRoot(), {".h"}))
            for (auto it = head.globalMatch(header.code); it.hasNext();) {
                const auto match = it.next();
                const QString body = SourceFiles::enclosedAt(header.code, match.capturedEnd() - 1);
                CppModel model;
                for (auto list = whole.globalMatch(body); list.hasNext();)
                    model.whole.insert(list.next().captured(1));
                for (auto list = keyed.globalMatch(body); list.hasNext();)
                    model.keyed.insert(list.next().captured(1));
                model.pages = pages.match(body).hasMatch();
                byClass.insert(match.captured(1), model);
            }
        // By the name QML knows them by: their own unless registered under another.
        QHash<QString, CppModel> byName = byClass;
        for (const SourceFiles::File &source : SourceFiles::files(srcRoot(), {".cpp"}))
            for (auto it = registered.globalMatch(source.text); it.hasNext();) {
                const auto match = it.next();
                if (byClass.contains(match.captured(1)))
                    byName.insert(match.captured(2), byClass.value(match.captured(1)));
            }
        return byName;
    }();
    return models;
}

// "View.qml: id.list" for each list drawn from a list of a C++ model of the
// view that pages (the model made in the view, "Type { id: name }", or given
// to it, "property Type name") that `taken` picks: the lists among `views`
// (Repeater, ListView …).
QStringList pagedLists(const QString &file, const QString &text, const QString &views,
                       bool (*taken)(const CppModel &, const QString &))
{
    const QRegularExpression opening(QStringLiteral("\\b(") + views + QStringLiteral(")\\s*\\{"));
    static const QRegularExpression made(QStringLiteral("\\b([A-Z]\\w*)\\s*\\{\\s*id\\s*:\\s*(\\w+)"));
    static const QRegularExpression given(QStringLiteral("\\bproperty\\s+([A-Z]\\w*)\\s+(\\w+)"));
    static const QRegularExpression read(QStringLiteral("\\b(\\w+)\\.(\\w+)\\b"));
    const QString code = SourceFiles::codeOf(text);
    QHash<QString, QString> typeOf;  // id → QML type
    for (const QRegularExpression *pattern : {&made, &given})
        for (auto it = pattern->globalMatch(code); it.hasNext();) {
            const auto match = it.next();
            typeOf.insert(match.captured(2), match.captured(1));
        }
    QStringList found;
    for (const QString &place : modelsOf(file, code, opening)) {
        const QString model = place.section(QStringLiteral(": "), 1);
        for (auto it = read.globalMatch(model); it.hasNext();) {
            const auto match = it.next();
            const auto cpp = cppModels().constFind(typeOf.value(match.captured(1)));
            if (cpp != cppModels().constEnd() && cpp->pages && taken(*cpp, match.captured(2)))
                found << QFileInfo(file).fileName() + QStringLiteral(": ") + match.captured(0);
        }
    }
    return found;
}

// Each list (a Repeater's, a menu's, a ListView's or a GridView's) drawn
// from a list handed over whole by a model that pages.
QStringList pagedWholeLists(const QString &file, const QString &text)
{
    return pagedLists(file, text, QStringLiteral("Repeater|MenuRows|Instantiator|ListView|GridView|PathView|TableView"),
                      [](const CppModel &model, const QString &list) { return model.whole.contains(list); });
}

// Each Repeater or menu (which makes every row it is given, and keeps them)
// drawn from any list of a model that pages: each page adds its rows to
// those made, all of them kept.
QStringList pagedRepeaters(const QString &file, const QString &text)
{
    return pagedLists(file, text, QStringLiteral("Repeater|MenuRows|Instantiator"), [](const CppModel &model, const QString &list) {
        return model.whole.contains(list) || model.keyed.contains(list);
    });
}

// "file.h: Class" for each class drawn with QPainter (a QQuickPaintedItem).
QStringList paintedItems()
{
    static const QRegularExpression painted(QStringLiteral("\\bclass\\s+(\\w+)\\s*(?:final\\s*)?:\\s*public\\s+QQuickPaintedItem\\b"));
    QStringList found;
    for (const SourceFiles::File &header : SourceFiles::files(SourceFiles::srcRoot(), {".h"}))
        for (auto it = painted.globalMatch(header.code); it.hasNext();)
            found << QFileInfo(header.path).fileName() + QStringLiteral(": ") + it.next().captured(1);
    found.sort();
    return found;
}

// "View.qml: list" for each loop of a view's script over a list, and
// "View.qml: rows { … }" for a list whose rows or model a script block builds.
QStringList loops(const QString &file, const QString &text)
{
    static const QRegularExpression loop(QStringLiteral("\\bfor\\s*\\([^;]*;[^;<]*<\\s*([A-Za-z_.]+)\\.length\\s*;"));
    static const QRegularExpression walk(QStringLiteral("\\.(map|filter|forEach|reduce)\\("));
    static const QRegularExpression built(QStringLiteral("^\\s*(rows|model)\\s*:\\s*(\\{|\\(?function)"),
                                          QRegularExpression::MultilineOption);
    QStringList found;
    const QString name = QFileInfo(file).fileName() + QStringLiteral(": ");
    for (auto it = loop.globalMatch(text); it.hasNext();)
        found << name + it.next().captured(1);
    for (auto it = walk.globalMatch(text); it.hasNext();)
        found << name + QStringLiteral(".") + it.next().captured(1) + QStringLiteral("()");
    for (auto it = built.globalMatch(text); it.hasNext();)
        found << name + it.next().captured(1) + QStringLiteral(" { … }");
    return found;
}

// The loops and built arrays of a view's script the patterns above do not
// name, each by what bounds it: "View.qml: for (header)" for any other
// `for` (a `for…of`, `for…in`, or a count read from C++ each turn),
// "View.qml: while (condition)" for a `while` or a `do … while`,
// "View.qml: name.push()" for an array a function fills and assigns (a
// list's rows built whole on the main thread), and "View.qml: list[index]"
// for a row reading its element of a list. A walk up the items
// (`up = up.parent`) is as deep as the view, and is not named.
QStringList otherLoops(const QString &file, const QString &text)
{
    static const QRegularExpression lengthLoop(QStringLiteral("^[^;]*;[^;<]*<\\s*[A-Za-z_.]+\\.length\\s*;"));
    static const QRegularExpression headed(QStringLiteral("\\b(for|while)\\s*\\("));
    static const QRegularExpression upward(QStringLiteral("=\\s*(\\w+)\\.parent\\s*$"));
    static const QRegularExpression indexed(QStringLiteral("([A-Za-z_][\\w.]*)\\[\\s*index\\s*\\]"));
    static const QRegularExpression picked(QStringLiteral("\\bindex\\s*\\)?\\s*=>"));
    static const QRegularExpression filled(QStringLiteral("\\b(\\w+)\\s*\\.\\s*(push|unshift|concat)\\s*\\("));
    const QString code = SourceFiles::codeOf(text);
    const QString name = QFileInfo(file).fileName() + QStringLiteral(": ");
    QStringList found;
    for (auto it = headed.globalMatch(code); it.hasNext();) {
        const auto match = it.next();
        const QString header = SourceFiles::enclosedAt(code, match.capturedEnd() - 1).simplified();
        if (match.captured(1) == QLatin1String("for") && (lengthLoop.match(header).hasMatch() || upward.match(header).hasMatch()))
            continue;
        found << name + match.captured(1) + QStringLiteral(" (") + header + QStringLiteral(")");
    }
    for (auto it = filled.globalMatch(code); it.hasNext();) {
        const auto match = it.next();
        found << name + match.captured(1) + QStringLiteral(".") + match.captured(2) + QStringLiteral("()");
    }
    // A row that reads its own element of a list by its index: a list a C++
    // property hands over is made whole at each read, so every row made
    // makes the list again. (An `index` a handler takes is read once, as
    // the user picks.)
    for (auto it = indexed.globalMatch(code); it.hasNext();) {
        const auto match = it.next();
        // Within the handler: on its line, or inside its braces.
        const QString before = code.left(match.capturedStart());
        const auto handler = before.lastIndexOf(picked);
        const QString inside = handler < 0 ? QString() : before.mid(handler);
        if (handler >= 0 && (!inside.contains(QLatin1Char('\n')) || inside.count(QLatin1Char('{')) > inside.count(QLatin1Char('}'))))
            continue;
        found << name + match.captured(1) + QStringLiteral("[index]");
    }
    return found;
}

QStringList allOf(QStringList (*find)(const QString &, const QString &))
{
    QStringList found;
    for (const SourceFiles::File &view : SourceFiles::files(srcRoot(), {".qml"}))
        found += find(view.path, view.text);
    found.sort();
    return found;
}

QStringList allRepeaters()
{
    return allOf(repeaters);
}

// The loops of views' scripts over lists that stay small, and why each does.
const QHash<QString, QString> &boundedLoops()
{
    static const QHash<QString, QString> table = {
        {"StruckText.qml: ranges", "the struck ranges of one piece of a text (a few thousand characters at most)"},
        {"SegmentedTabs.qml: items", "a control's tabs"},
        {"SettingChoice.qml: list", "a setting's choices"},
        {"HomeView.qml: entry.extras", "what one row of Today can do"},
        {"RowList.qml: item.children", "the items of one row, settled as it is made"},
        // Loops of other forms, and arrays a script fills.
        {"StruckText.qml: for (let p = from + 1; p <= to; ++p)", "the characters of one struck range"},
        {"StruckText.qml: out.push()", "a segment per line of the struck ranges of one piece of a text"},
        {"EngineGrid.qml: for (let i = 0; i < cells.count; ++i)", "the library's engines, three to a row"},
        {"MeetingNotesView.qml: for (let i = 0; i < pages.count; ++i)", "two documents at most"},
        {"MeetingNotesView.qml: for (let i = pages.count - 1; i >= 0; --i)", "two documents at most"},
        {"RowList.qml: while (waiting.length > 0)", "the rows of one screen waiting to be made, a turn's worth at a time"},
        {"RowList.qml: waiting.push()", "a row waiting to be made: those of one screen"},
        {"HomeView.qml: list.push()", "an entry's menu: its action, its two or three extras and Dismiss"},
        {"PromiseRow.qml: laying.push()", "the lines of one promise's text: two at most"},
        {"LevelBars.qml: bars.levels[index]", "the meter's bars"},
    };
    return table;
}

// The Repeaters over lists that stay small however large the library grows,
// and why each does.
const QHash<QString, QString> &bounded()
{
    static const QHash<QString, QString> table = {
        // Fixed in the view.
        {"PillSurface.qml: 4", "four shadow layers"},
        {"SoftShadow.qml: 4", "four shadow layers"},
        {"PelkoMark.qml: 2", "the mark's two strokes"},
        {"EngineMenu.qml: 4", "four placeholder lines"},
        {"OnboardingWindow.qml: 3", "three steps"},
        {"NotePlaceholder.qml: [0.8, 0.6, 0.9, 0.4]", "four placeholder lines"},
        {"HowItWorks.qml: [", "three steps"},
        {"PlayerBar.qml: [{ glyph: \"gobackward.15\", tip: \"Back 15 seconds\", by: -15 },", "the player's buttons"},
        {"PlayerBar.qml: barModel.speedLabels", "the playback speeds"},
        {"LevelBars.qml: bars.levels.length", "the meter's bars"},
        {"SegmentedTabs.qml: tabs.items", "a control's tabs"},
        {"SettingsWindow.qml: segmented.choices", "a control's choices"},
        {"EngineSegments.qml: track.options", "a control's choices"},
        {"EngineEditorView.qml: view.editor.places", "the places an engine can show in"},
        {"CalendarCard.qml: card.full ? [[\"chevron.left\", \"Earlier\"], [\"chevron.right\", \"Later\"]] : []",
         "two buttons"},
        {"CalendarCard.qml: card.full ? calendar.dayList : null", "the days the card shows at a time"},
        {"CalendarCard.qml: dayRow.row.events", "the meetings of one day"},
        {"LibraryView.qml: [LibraryViewModel.page + \"\\u0001\" + LibraryViewModel.pageKey]", "the one page shown"},
        {"AskPage.qml: [askPage.selected]", "the one conversation shown"},
        {"MeetingNotesView.qml: pages", "the capture's notes and one made for the next capture"},
        // The library's engines, connectors and devices: what the user set up, tens at most.
        {"EnginesView.qml: engines.filters", "the engines' filters"},
        {"EnginesView.qml: engines.sections", "the library's engines"},
        {"EnginesView.qml: engines.warnings", "the engines' warnings"},
        {"EngineGrid.qml: gridRow.cards", "three engines"},
        {"EngineExplainer.qml: panel.names.slice(0, 3)", "three names"},
        {"EngineMenu.qml: menu.shown", "the library's engines"},
        {"ChooserView.qml: chooser.engines", "the library's engines"},
        {"NotePane.qml: notes.menuEngines", "the library's engines"},
        {"NoteDocument.qml: doc.chipEngines", "the library's engines"},
        {"TextActionView.qml: panel.action.engines", "the library's engines"},
        {"TextActionView.qml: panel.action.otherEngines", "the library's engines"},
        {"HandoffPage.qml: page.engines", "the library's engines"},
        {"HandoffPage.qml: page.warnings", "the engines' warnings"},
        {"SettingsWindow.qml: form.engines", "the library's engines"},
        {"SettingsWindow.qml: form.engineWarnings", "the engines' warnings"},
        {"SettingsWindow.qml: form.connectors", "the connectors set up"},
        {"RemindersSheet.qml: sheet.model.items", "the reminder lists to choose from"},
        {"MicrophonePicker.qml: picker.compact ? mics.choices : []", "the microphones"},
        // Chips and buttons of one place.
        {"AskDock.qml: dockModel.chips", "the scope's chips"},
        {"ChatView.qml: chatModel.chips", "the scope's chips"},
        {"ChatView.qml: chatModel.suggestions", "a few suggested questions"},
        {"CaptureNoteView.qml: noteModel.chips", "the note's chips"},
        {"NoteDocument.qml: doc.chips", "the note's chips"},
        {"HandoffPage.qml: page.chips", "the hand-off's chips"},
        {"HandoffPage.qml: page.sectionLabels", "the hand-off's sections"},
        {"ScopedAsk.qml: box.chips", "the scope's chips"},
        {"HomeRow.qml: row.showsExtras ? row.entry.extras : []", "an entry's two or three buttons"},
        {"HomeView.qml: menu.items", "an entry's menu"},
        {"HomeView.qml: view.page.rows",
         "the pill's home entries: at most five meetings, three promises and three waiting, and the briefs of the inbox"},
        // One item's parts.
        {"AskReviewCard.qml: review.fields", "the fields of one review"},
        {"AskReviewCard.qml: review.doneActions", "what one review did"},
        {"PillReview.qml: reviewModel.fields", "the fields of one review"},
        {"PillReview.qml: reviewModel.doneActions", "what one review did"},
        {"ActionRunDetail.qml: detail.items", "what one run made"},
        {"StruckText.qml: text.segments", "the lines of one short text"},
        {"PromiseRow.qml: promiseText.lines", "the lines of one done promise"},
        {"HomeCaptureRow.qml: row.capture.tags", "one capture's tags"},
        {"TurnView.qml: turnView.turn.sources || []", "the sources of one answer"},
        {"PillAnswer.qml: answer.sources", "the sources of one answer"},
        {"PrepDetailView.qml: prep.attendees", "the people of one meeting"},
        {"SlideStrip.qml: strip.files", "the slides of one deck"},
        {"SlideGrid.qml: grid.slides", "the slides of one deck"},
        {"IdeasPillView.qml: page.band.ideas", "the ideas of one capture"},
        {"TextActionView.qml: panel.action.notes", "at most five notes of one answer"},
        {"TranscriptView.qml: transcript.partials", "the line still being heard on each track"},
        // A text's first part, as much as is laid out in a frame (LongReply::frameHead: 160 lines at most);
        // a longer one is cut and says so.
        {"MarkdownText.qml: lines", "the blocks of 20 lines of one text's first part: 8 at most"},
        {"AnswerText.qml: rows", "the rows of one answer's first part and the line saying it was cut"},
        // The first few of a long list, with a way to the whole.
        {"TodayView.qml: today.needsYou", "the first four promises; \"All promises\" shows the rest"},
        {"TodayView.qml: today.activity", "the runs of the last day"},
        {"PromisesPillView.qml: promises.rows", "the first three due promises"},
        {"ProjectPage.qml: project.metaLines", "the project's few facts"},
        {"ProjectPage.qml: project.people", "the first six people"},
        {"CompanyPage.qml: companyModel.people", "the first 24 people of the company, kept by slug; \"Show more\" adds 24"},
        {"SearchPage.qml: card.result.hits", "the hits of one result"},
        // Menus.
        {"MenuRows.qml: (none)", "the rows of a menu, named with their model where the menu is declared"},
        {"AskDock.qml: dockModel.earlierChats",
         "the newest 12 chats of the scope; \"Open in Ask Corvalint Bar\" shows every chat"},
        {"ActionBar.qml: actions.menuNotes", "the two lines saying no app is connected"},
        {"ActionBar.qml: actions.featured", "the connectors set up"},
        {"ActionBar.qml: actions.others", "the connectors set up"},
        {"DoItMenu.qml: actions.rows", "what one answer can do and the connectors set up"},
        {"DoItMenu.qml: actions.others", "the connectors set up"},
        {"HomeCaptureRow.qml: row.engines", "the library's engines"},
        {"EngineEditorView.qml: view.editor.icons", "the icons an engine can take"},
        {"EngineEditorView.qml: view.editor.apps", "the apps an engine can open in"},
        {"EngineMenuField.qml: field.entries", "a field's few choices: an agent's models, a voice on or off"},
    };
    return table;
}

// The lists a paging model hands over whole that stay as they are as it
// pages, and why.
const QHash<QString, QString> &wholeWhilePaging()
{
    static const QHash<QString, QString> table = {
        {"TodayView.qml: today.activity", "the runs of the last day, five at most; Show older pages the captures, not these"},
    };
    return table;
}

// The Repeaters and menus over a list of a model that pages whose rows stay
// few however far it pages, or come a small page at a time and are kept,
// and why.
const QHash<QString, QString> &fewWhilePaging()
{
    static const QHash<QString, QString> table = {
        {"CalendarCard.qml: calendar.dayList", "the days of the card's page: Earlier and Later show other days in their place"},
        {"TodayView.qml: today.needsYou", "the first four promises; \"Show older notes\" pages the captures, not these"},
        {"TodayView.qml: today.activity", "the runs of the last day, five at most; Show older pages the captures, not these"},
        // Chips flow in lines across pages (a chip's line depends on the widths of
        // those before it), so a list's rows could not be a page's chips.
        {"CompanyPage.qml: companyModel.people",
         "a company's people as chips, 24 per \"Show more\" and kept by slug: a page more makes its 24 chips, never "
         "those made"},
    };
    return table;
}

// The items drawn with QPainter, and why a change of their size is rare.
const QHash<QString, QString> &paintedWhole()
{
    static const QHash<QString, QString> table = {};
    return table;
}

} // namespace

class TestRepeatedRows : public QObject
{
    Q_OBJECT

private slots:
    void everyRepeaterDrawsABoundedList()
    {
        const QStringList all = allRepeaters();
        QVERIFY2(all.size() > 50, qPrintable(QString("only %1 Repeaters found under %2").arg(all.size()).arg(srcRoot())));
        const QString mismatch = SourceFiles::tableMismatch(
            all, bounded(),
            QStringLiteral("Repeaters and menus over a list not known to be bounded (a list that grows is drawn by a "
                           "ListView, a menu shows its first few; a bounded one goes in the table with why):"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    void everyLoopOfAViewWalksABoundedList()
    {
        const QString mismatch = SourceFiles::tableMismatch(
            allOf(loops) + allOf(otherLoops), boundedLoops(),
            QStringLiteral("Scripts of views that loop over a list not known to be bounded, or build a list's rows (a "
                           "list that grows comes as a C++ model, changed row by row; a bounded one goes in the table "
                           "with why):"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    void pagedListsComeRowByRow()
    {
        QVERIFY2(cppModels().value("CalendarCardModel").pages, "the calendar card's model is not seen to page");
        QVERIFY2(cppModels().value("TodayModel").whole.contains("activity"), "Today's whole lists are not read");
        const QString mismatch = SourceFiles::tableMismatch(
            allOf(pagedWholeLists), wholeWhilePaging(),
            QStringLiteral("Lists drawn from a list that a model which pages hands over whole (each page draws every "
                           "row again: hand it over as a KeyedRowsModel, taken in row by row):"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        // Made at once and kept: a list that grows a page at a time is drawn
        // by a list that makes the rows on screen (a RowList).
        QVERIFY2(cppModels().value("CompanyPageModel").pages && cppModels().value("CompanyPageModel").keyed.contains("people"),
                 "a company's people are not seen as a list of a model that pages");
        const QString repeated = SourceFiles::tableMismatch(
            allOf(pagedRepeaters), fewWhilePaging(),
            QStringLiteral("Repeaters and menus drawn from a list of a model that pages (each page makes its rows at "
                           "once and keeps every row made: draw them with a RowList, or list them with why their rows "
                           "stay few):"));
        QVERIFY2(repeated.isEmpty(), qPrintable(repeated));
    }

    void noItemIsDrawnWholeAsItGrows()
    {
        const QString mismatch = SourceFiles::tableMismatch(
            paintedItems(), paintedWhole(),
            QStringLiteral("Items drawn with QPainter, drawn again whole at each change of their size (draw what "
                           "stays once and place it, as CalendarDotBackdrop does, or list it with why its size rarely "
                           "changes):"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
};

QTEST_GUILESS_MAIN(TestRepeatedRows)
#include "test_repeated_rows.moc"
