// walks-every-view
// Every list of the app's views that makes its rows as it scrolls (a
// ListView or a GridView) is driven while its rows are being made, on the
// big library: the Library window goes to every place it navigates to (and
// the rewrite panel, a window of its own, takes a long rewrite) and, frame
// after frame while each page is still being built, every list on screen
// is moved to its end and back and has its model set anew. A row the
// list dropped half-made fails its parts, which QML prints as "Cannot create
// delegate" or "destroyed during incubation". Each list must be a RowList
// (which makes a row whole in the frame it shows), and every file of the
// views that declares a list must have had one driven with rows, so a list
// added later is walked. Each row a RowList makes takes its height as it is made
// (its template, or its own type, calls the list's settle), so that a list
// moved far makes the rows of one screen, and a list whose rows grow with
// the library makes what its rows show in turns of its own (a MadeInTurn in
// the row), so that a far move does not make a screenful of rows in one
// frame; the few lists whose rows stay few are listed with why. Each kind
// of row, in each state it takes (at rest, under the pointer, with the
// keyboard in it, a done promise), holds at most the items its table
// allows: once a place is made and every list in it holds all its rows
// (the walk drives a page until it is), the first and the last screen of
// each list (every window the walk opens: the Library window, the dock's
// conversation, a transcript and the rewrite panel) are made and counted,
// so a row kind added later is counted and must be listed. The rows
// made in the frame a list is moved to its end hold a bounded number of
// items, and a list left alone keeps the rows it made (none dropped and
// made again frame after frame). What holds the keyboard in a list
// (a field of its own, or the page's name field) keeps it as the list takes
// its rows anew: a list that makes a row current gives that row the focus,
// and a field left that way commits what the user has not finished typing.
// Each list takes its rows from a model that changes row by row: kept by
// key and worked out on a worker (KeyedRowsModel), or a text's rows that
// reach the view in pieces (PiecedListModel); the few others are listed
// with how they take a change, so a list rebuilt whole at each change (an
// array, or a model of its own) is found when it is added. A keyed list's
// rows are kept by what they show, not by their places: keys that count up
// with the rows (a row put in at the top would change every row below it)
// fail unless the list is listed with why its places are its rows' own.
// And a view's pieces left for the next turn (the rows made in turns among
// them) wait for a turn of the event loop, not for a Timer of no interval,
// which makes them all in one go. Rows put in under a list whose scroll bar
// holds its end (a section opened at the end: the done promises, older
// notes, more results) leave the list on the rows it shows: taken to the
// new end, it jumps past what was opened and makes a far screen at once.
// Every list shown that scrolls by the views' scroll bar has its handle
// dragged to its end and rows put in under its last; the rows on its screen
// must stay where they were, unless the list is listed as one that follows
// its end.
#include "../../bench/big_library.h"
#include "allow_table.h"
#include "qml_smoke.h"
#include "source_files.h"
#include "testsupport.h"
#include "wired_library.h"

#include "dictation/text_action_state.h"
#include "held_agent.h"
#include "library/context_library.h"
#include "library/session_log.h"
#include "library/workers.h"
#include "memory/memory_store.h"
#include "ui/core/ask_service.h"
#include "ui/core/library_state.h"
#include "ui/kit/keyed_rows_model.h"
#include "ui/kit/pieced_list_model.h"
#include "ui/library_window/library_view_model.h"

#include <QDir>
#include <QFileInfo>
#include <QJSValue>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QSet>
#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <limits>
#include <tuple>

namespace {

const QString bigThread = QStringLiteral("long-planning");

// The most items the rows a list makes in the frame it is moved far may
// hold: a screenful of simple rows (a name and a line under it) stays
// under it; one of rows of many items (a promise with its box, tags and
// actions) is made a few rows per turn instead.
constexpr int kMostItemsAtOnce = 300;

// The most items a row of each kind holds in each of its states, by "<the
// file the row is written in>/<its kind> · <state>": what the MadeInTurn of
// a row made in turns holds, else the whole row. What a row repeats for its
// data (a tag, an answer's block) counts once, so a row with one tag counts
// as much as one with five: the table holds what a row is made of, not how
// much it shows. What a row shows only under the pointer or the keyboard,
// or once ticked, is made then (a Loader), so it has a state of its own.
// Each bound is the richest row of its kind the walk counts (the "why"
// says what makes it so), and kRoom over it: a line or a mark added to a
// row's look need not touch the table, while a button made with the row
// rather than when it shows (its item, symbol, area and tip) is more.
constexpr int kRoom = 2;
struct RowBound
{
    int most;
    const char *why;
};
const QHash<QString, RowBound> &rowBounds()
{
    static const QHash<QString, RowBound> table = {
        {"AskPage.qml/row · at rest", {9 + kRoom, "a chat of the list: title, time and line"}},
        {"AskPage.qml/row · pointed", {9 + kRoom, "a chat of the list: title, time and line"}},
        {"CompaniesIndex.qml/row · at rest", {12 + kRoom, "a company: its mark, name and counts"}},
        {"CompaniesIndex.qml/row · keyed", {12 + kRoom, "a company: its mark, name and counts"}},
        {"CompaniesIndex.qml/row · pointed", {12 + kRoom, "a company: its mark, name and counts"}},
        {"ConversationList.qml/row · at rest", {43 + kRoom, "a chat's turn in the dock: the question, the answer's blocks (each kind once), its actions and \"Say more\""}},
        {"ConversationList.qml/row · keyed", {43 + kRoom, "a chat's turn in the dock: the question, the answer's blocks (each kind once), its actions and \"Say more\""}},
        {"ConversationList.qml/row · pointed", {43 + kRoom, "a chat's turn in the dock: the question, the answer's blocks (each kind once), its actions and \"Say more\""}},
        {"EngineGrid.qml/row · at rest", {23 + kRoom, "engine cards three to a row, a card counted once"}},
        {"EngineGrid.qml/row · keyed", {23 + kRoom, "engine cards three to a row, a card counted once"}},
        {"EngineGrid.qml/row · pointed", {23 + kRoom, "engine cards three to a row, a card counted once"}},
        {"EnhancedText.qml/bullet · at rest", {5 + kRoom, "a point of the notes"}},
        {"EnhancedText.qml/bullet · pointed", {5 + kRoom, "a point of the notes"}},
        {"EnhancedText.qml/heading · at rest", {5 + kRoom, "a heading of the notes"}},
        {"EnhancedText.qml/heading · pointed", {5 + kRoom, "a heading of the notes"}},
        {"LibrarySidebar.qml/row · at rest", {14 + kRoom, "a project of the sidebar: dot, name and count"}},
        {"LibrarySidebar.qml/row · keyed", {14 + kRoom, "a project of the sidebar: dot, name and count"}},
        {"LibrarySidebar.qml/row · pointed", {14 + kRoom, "a project of the sidebar: dot, name and count"}},
        {"MemoryPageRow.qml/about · at rest", {4 + kRoom, "a line of About"}},
        {"MemoryPageRow.qml/about · pointed", {4 + kRoom, "a line of About"}},
        {"MemoryPageRow.qml/capture · at rest", {18 + kRoom, "a capture of a person or company page"}},
        {"MemoryPageRow.qml/capture · keyed", {18 + kRoom, "a capture of a person or company page"}},
        {"MemoryPageRow.qml/capture · pointed", {18 + kRoom, "a capture of a person or company page"}},
        {"MemoryPageRow.qml/empty · at rest", {1 + kRoom, "the text of an empty part"}},
        {"MemoryPageRow.qml/empty · pointed", {1 + kRoom, "the text of an empty part"}},
        {"MemoryPageRow.qml/filter · at rest", {13 + kRoom, "the timeline's filter"}},
        {"MemoryPageRow.qml/filter · keyed", {13 + kRoom, "the timeline's filter"}},
        {"MemoryPageRow.qml/filter · pointed", {13 + kRoom, "the timeline's filter"}},
        {"MemoryPageRow.qml/loop · at rest", {18 + kRoom, "an open loop of a person or company page"}},
        {"MemoryPageRow.qml/loop · keyed", {18 + kRoom, "an open loop of a person or company page"}},
        {"MemoryPageRow.qml/loop · pointed", {18 + kRoom, "an open loop of a person or company page"}},
        {"MemoryPageRow.qml/section · at rest", {3 + kRoom, "a heading"}},
        {"MemoryPageRow.qml/section · pointed", {3 + kRoom, "a heading"}},
        {"PeopleIndex.qml/row · at rest", {14 + kRoom, "a person: avatar, name and counts"}},
        {"PeopleIndex.qml/row · keyed", {14 + kRoom, "a person: avatar, name and counts"}},
        {"PeopleIndex.qml/row · pointed", {14 + kRoom, "a person: avatar, name and counts"}},
        {"ProjectPage.qml/capture · at rest", {36 + kRoom, "a capture with a tag (the project's oldest meeting, at the list's end, has one: 4 items; 32 without); under the pointer or keyed its buttons are made (12)"}},
        {"ProjectPage.qml/capture · keyed", {48 + kRoom, "a capture with a tag (the project's oldest meeting, at the list's end, has one: 4 items; 32 without); under the pointer or keyed its buttons are made (12)"}},
        {"ProjectPage.qml/capture · pointed", {48 + kRoom, "a capture with a tag (the project's oldest meeting, at the list's end, has one: 4 items; 32 without); under the pointer or keyed its buttons are made (12)"}},
        {"ProjectPage.qml/note · at rest", {4 + kRoom, "a note of the project's own"}},
        {"ProjectPage.qml/note · pointed", {4 + kRoom, "a note of the project's own"}},
        {"ProjectPage.qml/section · at rest", {6 + kRoom, "a heading of the project page"}},
        {"ProjectPage.qml/section · pointed", {6 + kRoom, "a heading of the project page"}},
        {"PromisesView.qml/promise · at rest", {30 + kRoom, "an open promise: tick with its tip, text, person and source, state tag; what shows under the pointer or keyed is made then (6)"}},
        {"PromisesView.qml/promise · keyed", {36 + kRoom, "an open promise: tick with its tip, text, person and source, state tag; what shows under the pointer or keyed is made then (6)"}},
        {"PromisesView.qml/promise · pointed", {36 + kRoom, "an open promise: tick with its tip, text, person and source, state tag; what shows under the pointer or keyed is made then (6)"}},
        {"PromisesView.qml/promise · done, at rest", {33 + kRoom, "a done promise (below the Done line, shown for the count): 3 items more at rest than an open one, nothing more made under the pointer or keyed"}},
        {"PromisesView.qml/promise · done, keyed", {33 + kRoom, "a done promise (below the Done line, shown for the count): 3 items more at rest than an open one, nothing more made under the pointer or keyed"}},
        {"PromisesView.qml/promise · done, pointed", {33 + kRoom, "a done promise (below the Done line, shown for the count): 3 items more at rest than an open one, nothing more made under the pointer or keyed"}},
        {"PromisesView.qml/section · at rest", {3 + kRoom, "a heading of the promises"}},
        {"PromisesView.qml/section · pointed", {3 + kRoom, "a heading of the promises"}},
        {"SearchPage.qml/capture · at rest", {22 + kRoom, "a result's card: its icon, title and date, and its hits (a hit's label, play mark and snippet counted once)"}},
        {"SearchPage.qml/capture · keyed", {22 + kRoom, "a result's card: its icon, title and date, and its hits (a hit's label, play mark and snippet counted once)"}},
        {"SearchPage.qml/capture · pointed", {22 + kRoom, "a result's card: its icon, title and date, and its hits (a hit's label, play mark and snippet counted once)"}},
        {"SearchPage.qml/group · at rest", {1 + kRoom, "a group's heading"}},
        {"SearchPage.qml/group · pointed", {1 + kRoom, "a group's heading"}},
        {"SearchPage.qml/more · at rest", {7 + kRoom, "\"Show N more matches\""}},
        {"SearchPage.qml/more · keyed", {7 + kRoom, "\"Show N more matches\""}},
        {"SearchPage.qml/more · pointed", {7 + kRoom, "\"Show N more matches\""}},
        {"SessionDetail.qml/chat · at rest", {9 + kRoom, "a chat of the session"}},
        {"SessionDetail.qml/chat · keyed", {9 + kRoom, "a chat of the session"}},
        {"SessionDetail.qml/chat · pointed", {9 + kRoom, "a chat of the session"}},
        {"SessionDetail.qml/request · at rest", {9 + kRoom, "a request of the session"}},
        {"SessionDetail.qml/request · pointed", {9 + kRoom, "a request of the session"}},
        {"TextActionView.qml/gap · at rest", {1 + kRoom, "a gap between pieces"}},
        {"TextActionView.qml/gap · pointed", {1 + kRoom, "a gap between pieces"}},
        {"TextActionView.qml/original · at rest", {2 + kRoom, "a piece of the original"}},
        {"TextActionView.qml/original · pointed", {2 + kRoom, "a piece of the original"}},
        {"TextActionView.qml/rewrite · at rest", {2 + kRoom, "a piece of the rewrite"}},
        {"TextActionView.qml/rewrite · pointed", {2 + kRoom, "a piece of the rewrite"}},
        {"TextActionView.qml/title · at rest", {1 + kRoom, "a title line"}},
        {"TextActionView.qml/title · pointed", {1 + kRoom, "a title line"}},
        {"TodayView.qml/capture · at rest", {36 + kRoom, "a capture as on a project page: with a tag 36 (the walk's Today rows have none: 32); under the pointer or keyed its buttons are made (12)"}},
        {"TodayView.qml/capture · keyed", {48 + kRoom, "a capture as on a project page: with a tag 36 (the walk's Today rows have none: 32); under the pointer or keyed its buttons are made (12)"}},
        {"TodayView.qml/capture · pointed", {48 + kRoom, "a capture as on a project page: with a tag 36 (the walk's Today rows have none: 32); under the pointer or keyed its buttons are made (12)"}},
        {"TodayView.qml/day · at rest", {6 + kRoom, "a day's title"}},
        {"TodayView.qml/day · pointed", {6 + kRoom, "a day's title"}},
        {"TranscriptView.qml/row · at rest", {19 + kRoom, "a transcript line: speaker, stamp and text, made whole as it comes"}},
        {"TranscriptView.qml/row · pointed", {19 + kRoom, "a transcript line: speaker, stamp and text, made whole as it comes"}},
    };
    return table;
}

// The name of an item's own QML type (its file's name), or of the Qt Quick
// type it is.
QString typeName(const QObject *item)
{
    QString type = QString::fromLatin1(item->metaObject()->className());
    for (const char *mark : {"_QMLTYPE_", "_QML_"})
        if (const qsizetype at = type.indexOf(QLatin1String(mark)); at > 0)
            type.truncate(at);
    return type;
}

// The lists' places among the views: the name of the file each list is the
// root of, and the file it is declared in.
QStringList placesOf(QQuickItem *list)
{
    QStringList places;
    const QString type = typeName(list);
    if (!type.startsWith(QLatin1String("QQuick")))
        places << type;
    if (const QQmlContext *context = qmlContext(list))
        places << QFileInfo(context->baseUrl().path()).completeBaseName();
    return places;
}

bool isRowList(const QObject *list)
{
    for (const QMetaObject *type = list->metaObject(); type; type = type->superClass()) {
        if (QLatin1String(type->className()).startsWith(QLatin1String("RowList_QML")))
            return true;
    }
    return false;
}

void findLists(QQuickItem *item, QList<QQuickItem *> &lists)
{
    if (item->inherits("QQuickItemView"))
        lists << item;
    for (QQuickItem *child : item->childItems())
        findLists(child, lists);
}

// Whether a RowList's row takes its height as it is made (a row read as
// empty when the list places it makes the list fill the screen with rows it
// drops again): the file its template is written in, or its own type's
// file, has it call the list's settle as it is completed.
bool rowSettles(QQuickItem *list, QQuickItem *row)
{
    static const QHash<QString, QString> code = [] {
        QHash<QString, QString> read;
        for (const SourceFiles::File &file : SourceFiles::filesIn({"ui"}, {".qml"}))
            read.insert(QFileInfo(file.path).completeBaseName(), file.code);
        return read;
    }();
    QStringList files{typeName(row)};
    if (const auto *rows = list->property("delegate").value<QQmlComponent *>())
        files << QFileInfo(rows->url().path()).completeBaseName();
    return std::any_of(files.cbegin(), files.cend(), [](const QString &file) {
        return code.value(file).contains(QLatin1String("ListView.view.settle(this)"));
    });
}

// The views' files that declare a list.
QStringList filesWithLists()
{
    static const QRegularExpression list(QStringLiteral("\\b(ListView|GridView|RowList)\\s*\\{"));
    QStringList files;
    for (const SourceFiles::File &file : SourceFiles::filesIn({"ui"}, {".qml"})) {
        if (file.code.contains(list))
            files << QFileInfo(file.path).completeBaseName();
    }
    return files;
}

// The lists neither the Library window nor a window the walk opens apart
// shows, and why.
const QHash<QString, QString> &notInTheLibrary()
{
    static const QHash<QString, QString> table = {};
    return table;
}

// The lists the walk shows with no rows, and why.
const QHash<QString, QString> &emptyInTheWalk()
{
    static const QHash<QString, QString> table = {};
    return table;
}

// A rewrite long enough for its comparison to fill many screens.
QString longRewrite()
{
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("Paragraph %1 of a long rewrite, with words enough to wrap over two lines of "
                               "the panel and to make a piece of its own.\n\n")
                    .arg(i);
    return text;
}

// The lists whose rows are neither kept by key nor a text's pieces, by
// their place, and how they take a change.
const QHash<QString, QString> &otherModels()
{
    static const QHash<QString, QString> table = {
        {"EngineGrid", "the library's engines three to a row, counted: tens at most"},
    };
    return table;
}

// The keyed lists whose rows are kept by their places, and why a place is
// what its row shows.
const QHash<QString, QString> &keptByPlace()
{
    static const QHash<QString, QString> table = {
        {"TextActionView", "the pieces of a rewrite in the order of its text: a piece is where it stands, and an "
                           "answer still coming adds its pieces at the end"},
    };
    return table;
}

// Whether three rows or more of a keyed list are kept by their places: their
// keys, alike but for a number at their end, count up from 0 or 1 with the
// rows, in the list's order, and none ends in a value of its row (an id of
// the item that happens to be a count).
bool keyedByPlace(const KeyedRowsModel &model)
{
    static const QRegularExpression numbered(QStringLiteral("^(.*?)(\\d+)$"));
    const auto ownID = [](const KeyedRowsModel::Row &row) {
        return std::any_of(row.values.cbegin(), row.values.cend(), [&row](const QVariant &value) {
            const QString text = value.typeId() == QMetaType::QString ? value.toString() : QString();
            return !text.isEmpty() && row.key.endsWith(text);
        });
    };
    QHash<QString, QList<qlonglong>> numbers;  // by what the keys share
    for (const KeyedRowsModel::Row &row : model.rows()) {
        const auto match = numbered.match(row.key);
        if (match.hasMatch() && !ownID(row))
            numbers[match.captured(1)] << match.captured(2).toLongLong();
    }
    return std::any_of(numbers.cbegin(), numbers.cend(), [](const QList<qlonglong> &run) {
        if (run.size() < 3 || run.first() > 1)
            return false;
        for (qsizetype i = 1; i < run.size(); ++i)
            if (run.at(i) != run.first() + i)
                return false;
        return true;
    });
}

// The lists that follow their end as rows come under it, by their place,
// and why.
const QHash<QString, QString> &followsItsEnd()
{
    static const QHash<QString, QString> table = {
        {"ConversationList", "a conversation: a turn put in is the one just asked, shown with its answer as it comes"},
    };
    return table;
}

// The RowLists whose rows are made with the row, not in turns of the
// list's own, by their place, and why their rows stay few or cheap.
const QHash<QString, QString> &madeWithTheRow()
{
    static const QHash<QString, QString> table = {
        {"EngineGrid", "the library's engines three to a row: tens at most"},
        // Not yet made in turns: it still makes a screenful of rows in a far move.
        {"TranscriptView", "a transcript's lines: made whole as they come; a line is looked for by name the moment "
                           "the view moves to it"},
    };
    return table;
}

// Whether a row, or an item in it, is made in a turn of its list's own.
bool madeInTurn(QObject *row)
{
    if (QLatin1String(row->metaObject()->className()).startsWith(QLatin1String("MadeInTurn_QML")))
        return true;
    const QObjectList children = row->children();
    return std::any_of(children.cbegin(), children.cend(), [](QObject *child) { return madeInTurn(child); });
}

// What QML printed about a place in its files (Qt's own notes aside).
QStringList qmlErrors(const QmlSmoke::WarningRecorder &warnings)
{
    QStringList errors;
    for (const QString &message : warnings.messages()) {
        if (message.startsWith(QLatin1String("qrc:/")) || message.startsWith(QLatin1String("file:")))
            errors << message;
    }
    return errors;
}

} // namespace

class LazyListsTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestSupport::TempHome> home_;
    QSet<QString> driven_;
    QSet<QString> filled_;  // the places of lists driven with rows
    QSet<QString> notRowLists_;
    QSet<QString> keyboardChecked_;
    QSet<QString> keyboardTaken_;
    QSet<QString> unsettled_;
    QSet<QString> notInTurn_;
    QSet<QString> madeAnew_;
    QSet<QString> byPlace_;  // keyed lists whose rows are kept by their places
    QHash<QString, int> madeAtOnce_;  // the most items a move of each list made in its frame
    QSet<QString> unsettledLists_;
    QSet<QString> heldChecked_;  // lists held at their end by the scroll bar as rows were put in
    QSet<QString> followedToNewEnd_;
    QSet<QString> notHeld_;  // lists a drag of the handle to the end did not leave at their end

    static void runFrames(QQuickView &window, int n)
    {
        for (int frame = 0; frame < n; ++frame) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            window.grabWindow();
        }
    }

    // The scroll bar a list is scrolled by, when it is the views' own.
    static QQuickItem *barOf(QQuickItem *list)
    {
        for (QQuickItem *child : list->childItems()) {
            if (QLatin1String(child->metaObject()->className()).startsWith(QLatin1String("AppScrollBar_QML")))
                return child;
        }
        return nullptr;
    }

    // The rows of a list on its screen, each with where it shows in it.
    static QHash<QQuickItem *, qreal> rowsOnScreen(QQuickItem *list)
    {
        QHash<QQuickItem *, qreal> shown;
        const qreal top = list->property("contentY").toReal();
        for (QQuickItem *row : rowsOf(list)) {
            if (row->isVisible() && row->height() > 0 && row->y() < top + list->height() && row->y() + row->height() > top)
                shown.insert(row, row->y() - top);
        }
        return shown;
    }
    // Frames until the list is still: the same rows at the same places, its
    // length and place unchanged and no row waiting for its turn, two frames
    // running. False when it is still moving after many.
    static bool untilStill(QQuickView &window, QQuickItem *list)
    {
        const auto state = [list] {
            const QVariant waiting = list->property("waiting");
            const int waits = waiting.metaType() == QMetaType::fromType<QJSValue>()
                                  ? waiting.value<QJSValue>().property("length").toInt()
                                  : int(waiting.toList().size());
            return std::make_tuple(rowsOnScreen(list), list->property("contentY").toReal(),
                                   list->property("contentHeight").toReal(), waits);
        };
        auto last = state();
        int still = 0;
        for (int frame = 0; frame < 400 && still < 2; ++frame) {
            runFrames(window, 1);
            const auto now = state();
            still = (now == last && std::get<3>(now) == 0) ? still + 1 : 0;
            last = now;
        }
        return still >= 2;
    }

    // Each keyed list shown that scrolls by the views' scroll bar has its
    // handle dragged to the end and let go there, then rows put in under its
    // last (copies of its last rows, as a section opened at the end puts
    // in): the rows on its screen must stay, where they were. Its rows are
    // given back after.
    void openUnderAHeldEnd(QQuickView &window)
    {
        QList<QQuickItem *> lists;
        findLists(window.contentItem(), lists);
        for (QQuickItem *list : std::as_const(lists)) {
            auto *model = qobject_cast<KeyedRowsModel *>(list->property("model").value<QObject *>());
            QQuickItem *bar = barOf(list);
            if (!model || model->count() == 0 || !bar || !list->isVisible())
                continue;
            const QString place = placesOf(list).join(QLatin1Char('/')) + QStringLiteral(" (rows of ")
                                  + (model->parent() ? typeName(model->parent()) : QStringLiteral("?"))
                                  + QLatin1Char(')');
            if (!untilStill(window, list)) {
                notHeld_.insert(place + QStringLiteral(": never at rest"));
                continue;
            }
            if (list->property("contentHeight").toReal() <= list->height() * 2)
                continue;  // a screen or two: the end is in view
            QmlSmoke::dragScrollBar(&window, bar, false, 8);
            if (!untilStill(window, list) || !list->property("atYEnd").toBool()) {
                notHeld_.insert(place);
                continue;
            }
            heldChecked_.insert(place);
            const QHash<QQuickItem *, qreal> before = rowsOnScreen(list);
            const QList<KeyedRowsModel::Row> rows = model->rows();
            QList<KeyedRowsModel::Row> more = rows;
            more += rows.mid(std::max<qsizetype>(0, rows.size() - 40));
            model->setRows(KeyedRowsModel::uniqueKeys(std::move(more)));
            untilStill(window, list);
            const QHash<QQuickItem *, qreal> after = rowsOnScreen(list);
            const bool kept = std::all_of(before.keyBegin(), before.keyEnd(), [&](QQuickItem *row) {
                return after.contains(row) && qAbs(after.value(row) - before.value(row)) < 1;
            });
            if (!kept && !followsItsEnd().contains(placesOf(list).first()))
                followedToNewEnd_.insert(place);
            model->setRows(rows);
            QMetaObject::invokeMethod(list, "positionViewAtBeginning");
            untilStill(window, list);
        }
    }

    // The rows of a list, the header, footer and highlight aside.
    static QSet<QQuickItem *> rowsOf(QQuickItem *list)
    {
        auto *content = list->property("contentItem").value<QQuickItem *>();
        if (!content)
            return {};
        const QList<QQuickItem *> apart = {list->property("headerItem").value<QQuickItem *>(),
                                           list->property("footerItem").value<QQuickItem *>(),
                                           list->property("highlightItem").value<QQuickItem *>()};
        QSet<QQuickItem *> rows;
        for (QQuickItem *row : content->childItems()) {
            if (!apart.contains(row) && row->objectName() != QLatin1String("standInField"))
                rows.insert(row);
        }
        return rows;
    }
    static int itemsIn(QQuickItem *item)
    {
        int n = 1;
        for (QQuickItem *child : item->childItems())
            n += itemsIn(child);
        return n;
    }
    // Moves a list to its end and notes how many items the rows it made
    // for it in that frame hold.
    void moveToEnd(QQuickItem *list)
    {
        const QSet<QQuickItem *> before = rowsOf(list);
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        int made = 0;
        for (QQuickItem *row : rowsOf(list)) {
            if (!before.contains(row))
                made += itemsIn(row);
        }
        QString place = placesOf(list).join(QLatin1Char('/'));
        if (const auto *rows = list->property("delegate").value<QQmlComponent *>())
            place += QStringLiteral(" (rows of ") + rows->url().fileName() + QLatin1Char(')');
        madeAtOnce_[place] = std::max(madeAtOnce_.value(place), made);
    }

    // Notes the rows of `list` made so far that do not take their height as
    // they are made.
    void checkRows(QQuickItem *list)
    {
        auto *content = list->property("contentItem").value<QQuickItem *>();
        if (!content || !isRowList(list))
            return;
        const QList<QQuickItem *> apart = {list->property("headerItem").value<QQuickItem *>(),
                                           list->property("footerItem").value<QQuickItem *>(),
                                           list->property("highlightItem").value<QQuickItem *>()};
        for (QQuickItem *row : content->childItems()) {
            if (apart.contains(row) || row->objectName() == QLatin1String("standInField"))
                continue;
            const QStringList places = placesOf(list);
            if (!madeInTurn(row) && std::none_of(places.cbegin(), places.cend(), [](const QString &place) {
                    return madeWithTheRow().contains(place);
                }))
                notInTurn_.insert(places.join(QLatin1Char('/')));
            if (rowSettles(list, row))
                continue;
            const auto *rows = list->property("delegate").value<QQmlComponent *>();
            unsettled_.insert(placesOf(list).join(QLatin1Char('/')) + QStringLiteral(": a row of type ") + typeName(row)
                              + QStringLiteral(" written in ") + (rows ? rows->url().fileName() : QStringLiteral("?")));
        }
    }

    // The most items seen in a row of each kind and state (rowBounds()),
    // with the place it was seen at; the places whose lists had rows
    // counted, and the lists that could not be.
    QHash<QString, int> rowItems_;
    QHash<QString, QString> rowSeenAt_;
    QSet<QString> counted_;
    QStringList notCounted_;
    QSet<QString> outOfOrder_;  // lists whose items the keyboard would take out of their order down the list
    // What rows show that was under the pointer or held the keyboard: what
    // it made then stays (a row's buttons are kept), so it is at rest no more.
    QList<QPointer<QQuickItem>> touched_;

    // The items of `item`, with what each Repeater in it makes counted once
    // (its first copy).
    static int itemsOnce(QQuickItem *item)
    {
        QSet<QQuickItem *> copies;
        for (QQuickItem *child : item->childItems()) {
            if (!child->inherits("QQuickRepeater"))
                continue;
            for (int i = 1; i < child->property("count").toInt(); ++i) {
                QQuickItem *copy = nullptr;
                QMetaObject::invokeMethod(child, "itemAt", Q_RETURN_ARG(QQuickItem *, copy), Q_ARG(int, i));
                copies.insert(copy);
            }
        }
        int n = 1;
        for (QQuickItem *child : item->childItems()) {
            if (!copies.contains(child))
                n += itemsOnce(child);
        }
        return n;
    }
    static bool isMadeInTurn(const QObject *holder)
    {
        return QLatin1String(holder->metaObject()->className()).startsWith(QLatin1String("MadeInTurn_QML"));
    }
    // What a row shows, by the kind of row it is: each MadeInTurn's item in
    // it (none while it is not made), by the file it is written in and its
    // kind, else the row itself, by the file of the list's rows.
    static QList<QPair<QString, QQuickItem *>> madeOf(QQuickItem *list, QQuickItem *row)
    {
        QList<QPair<QString, QQuickItem *>> made;
        for (QObject *holder : row->findChildren<QObject *>()) {
            if (!isMadeInTurn(holder))
                continue;
            const QQmlContext *context = qmlContext(holder);
            const QString kind = holder->property("kind").toString();
            made.append({(context ? context->baseUrl().fileName() : typeName(holder)) + QLatin1Char('/')
                             + (kind.isEmpty() ? QStringLiteral("row") : kind),
                         holder->property("item").value<QQuickItem *>()});
        }
        if (made.isEmpty()) {
            const auto *rows = list->property("delegate").value<QQmlComponent *>();
            made.append({(rows ? rows->url().fileName() : typeName(row)) + QStringLiteral("/row"), row});
        }
        return made;
    }
    // Whether each part of a row that is to be made in a turn (it is
    // ready) is made.
    static bool rowMade(QQuickItem *row)
    {
        const QList<QObject *> holders = row->findChildren<QObject *>();
        return std::all_of(holders.cbegin(), holders.cend(), [](const QObject *holder) {
            return !isMadeInTurn(holder) || !holder->property("ready").toBool()
                   || holder->property("item").value<QQuickItem *>() != nullptr;
        });
    }
    // The part of the window `list` shows, in the window's coordinates.
    static QRectF screenOf(QQuickItem *list)
    {
        return list->mapRectToScene(QRectF(0, 0, list->width(), list->height()))
            .intersected(QRectF(0, 0, list->window()->width(), list->window()->height()));
    }
    // The rows of `list` any part of which is on screen, from the top.
    static QList<QQuickItem *> rowsShown(QQuickItem *list)
    {
        QList<QQuickItem *> shown;
        const QRectF screen = screenOf(list);
        for (QQuickItem *row : rowsOf(list)) {
            if (row->isVisible() && row->height() > 0
                && screen.intersects(row->mapRectToScene(QRectF(0, 0, row->width(), row->height()))))
                shown << row;
        }
        std::sort(shown.begin(), shown.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        return shown;
    }
    // What of `item` is not made yet, empty once all is: a loader in it
    // still loading, a RowList in it not built, or a text's list shown
    // still taking its pieces.
    static QString notMade(QQuickItem *item)
    {
        const auto where = [item] { return placesOf(item).join(QLatin1Char('/')) + QLatin1Char(' ') + typeName(item); };
        if (item->inherits("QQuickLoader") && item->property("status").toInt() == 2)  // Loader.Loading
            return QStringLiteral("a loader still loading: ") + where();
        if (isRowList(item) && !item->property("built").toBool())
            return QStringLiteral("a list not built: ") + where();
        if (item->inherits("QQuickItemView") && item->isVisible()) {
            const QObject *model = item->property("model").value<QObject *>();
            if (const auto *pieced = qobject_cast<const PiecedListModel *>(model); pieced && !pieced->whole())
                return QStringLiteral("a list still taking its pieces: ") + where();
        }
        for (QQuickItem *child : item->childItems()) {
            if (QString found = notMade(child); !found.isEmpty())
                return found;
        }
        return {};
    }
    // Whether what the window shows is made and the workers that work rows
    // out are idle, turn after turn (an answer taken in may ask for more).
    static bool madeAndQuiet(QQuickView &window)
    {
        int quiet = 0;
        return QTest::qWaitFor(
            [&window, &quiet] {
                quiet = Workers::pool()->activeThreadCount() == 0 && notMade(window.contentItem()).isEmpty() ? quiet + 1
                                                                                                            : 0;
                return quiet >= 5;
            },
            30000);
    }
    // Moves `list` to its start or its end and waits until it stands there,
    // every row on screen made, the same rows frame after frame (a row made
    // at another height than it stood in at moves the end: the list is
    // moved there again). Why not, empty once it does.
    static QString standAt(QQuickView &window, const QPointer<QQuickItem> &list, bool end)
    {
        const char *move = end ? "positionViewAtEnd" : "positionViewAtBeginning";
        const char *there = end ? "atYEnd" : "atYBeginning";
        QList<QQuickItem *> before;
        int same = 0;
        int moves = 0;
        QString why;
        const bool stood = QTest::qWaitFor(
            [&] {
                if (!list)
                    return true;
                window.grabWindow();  // lays the rows out
                if (!list->property(there).toBool()) {
                    why = QStringLiteral("not there: contentY %1, height %2, contentHeight %3, originY %4")
                              .arg(list->property("contentY").toReal())
                              .arg(list->height())
                              .arg(list->property("contentHeight").toReal())
                              .arg(list->property("originY").toReal());
                    // Moved there by hand when moving there did not (a list
                    // that follows its end moves there as its rows come).
                    if (moves++ % 2 == 0)
                        QMetaObject::invokeMethod(list, move);
                    else
                        list->setProperty("contentY", end ? list->property("originY").toReal()
                                                                + list->property("contentHeight").toReal() - list->height()
                                                          : list->property("originY").toReal());
                    same = 0;
                    return false;
                }
                const QList<QQuickItem *> shown = rowsShown(list);
                if (!std::all_of(shown.cbegin(), shown.cend(), rowMade)) {
                    why = QStringLiteral("rows not made");
                    same = 0;
                    return false;
                }
                why = QStringLiteral("rows shown change");
                same = shown == before ? same + 1 : 0;
                before = shown;
                return same >= 3;
            },
            10000);
        return stood ? QString() : why;
    }
    // The pointer leaves the window.
    static void pointerOut(QQuickView &window)
    {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&window, &leave);
    }
    bool touched(const QQuickItem *made) const
    {
        return std::any_of(touched_.cbegin(), touched_.cend(), [made](const QPointer<QQuickItem> &seen) {
            return seen == made;
        });
    }
    void noteRow(const QString &kind, const QString &state, QQuickItem *made, const QString &where)
    {
        if (!made)
            return;
        // A done promise is a state of its own: its struck lines are made.
        const QString key = kind + QStringLiteral(" · ")
                            + (made->findChild<QQuickItem *>(QStringLiteral("doneToggle")) ? QStringLiteral("done, ")
                                                                                          : QString())
                            + state;
        const int items = itemsOnce(made);
        if (!rowItems_.contains(key) || items > rowItems_.value(key)) {
            rowItems_[key] = items;
            rowSeenAt_[key] = where;
        }
    }
    // Counts the rows on screen of `list`: each row at rest (never under
    // the pointer nor keyed before), then each under the pointer, then each
    // with the keyboard in its first stop.
    void countScreen(QQuickView &window, QQuickItem *list, const QString &where)
    {
        const QList<QQuickItem *> rows = rowsShown(list);
        pointerOut(window);
        window.contentItem()->forceActiveFocus();
        for (QQuickItem *row : rows) {
            for (const auto &[kind, made] : madeOf(list, row))
                if (!touched(made))
                    noteRow(kind, QStringLiteral("at rest"), made, where);
        }
        const QRectF screen = screenOf(list);
        for (QQuickItem *row : rows) {
            const QRectF shown = row->mapRectToScene(QRectF(0, 0, row->width(), row->height())).intersected(screen);
            QTest::mouseMove(&window, shown.center().toPoint());
            QCoreApplication::processEvents();
            for (const auto &[kind, made] : madeOf(list, row)) {
                noteRow(kind, QStringLiteral("pointed"), made, where);
                touched_ << made;
            }
        }
        pointerOut(window);
        for (QQuickItem *row : rows) {
            for (const auto &[kind, made] : madeOf(list, row)) {
                QList<QQuickItem *> items = made ? QList<QQuickItem *>{made} : QList<QQuickItem *>{};
                QQuickItem *stop = nullptr;
                for (qsizetype i = 0; i < items.size() && !stop; ++i) {
                    if (items.at(i)->activeFocusOnTab() && items.at(i)->isVisible() && items.at(i)->isEnabled())
                        stop = items.at(i);
                    items << items.at(i)->childItems();
                }
                if (!stop)
                    continue;
                stop->forceActiveFocus(Qt::TabFocusReason);
                QCoreApplication::processEvents();
                noteRow(kind, QStringLiteral("keyed"), made, where);
                window.contentItem()->forceActiveFocus();
            }
        }
    }
    // Once what the window shows is made whole, counts the rows of the
    // first and the last screen of each list in it that has rows.
    void countRows(QQuickView &window, const QString &where)
    {
        if (!madeAndQuiet(window)) {
            notCounted_ << where + QStringLiteral(": never made whole: ") + notMade(window.contentItem());
            return;
        }
        QList<QQuickItem *> found;
        findLists(window.contentItem(), found);
        const QList<QPointer<QQuickItem>> lists(found.cbegin(), found.cend());
        for (const QPointer<QQuickItem> &list : lists) {
            for (bool end : {false, true}) {
                if (!list || !list->isVisible() || list->property("count").toInt() == 0)
                    break;
                const QStringList places = placesOf(list);
                // A conversation follows its end until the user scrolls away.
                if (list->property("following").isValid())
                    list->setProperty("following", end);
                if (const QString why = standAt(window, list, end); !why.isEmpty()) {
                    notCounted_ << where + QStringLiteral(": ") + places.join(QLatin1Char('/'))
                                       + (end ? QStringLiteral(" never stood at its end: ")
                                              : QStringLiteral(" never stood at its start: "))
                                       + why;
                    break;
                }
                if (!list)
                    break;
                if (!inOrderDown(list))
                    outOfOrder_.insert(where + QStringLiteral(": ") + places.join(QLatin1Char('/')));
                countScreen(window, list, where);
                for (const QString &place : places)
                    counted_.insert(place);
            }
        }
        pointerOut(window);
    }

    // Whether the items a list shows (its header, rows and footer) are its
    // content's children in their order down the list: Tab and the arrows
    // go through them in that order. The walk has moved each list to its
    // end and back by then, so rows above were made again after those below.
    static bool inOrderDown(QQuickItem *list)
    {
        auto *content = list->property("contentItem").value<QQuickItem *>();
        if (!content)
            return true;
        qreal last = -std::numeric_limits<qreal>::infinity();
        for (QQuickItem *item : content->childItems()) {
            if (!item->isVisible() || item->height() <= 0)
                continue;
            if (item->y() < last)
                return false;
            last = item->y();
        }
        return true;
    }

    // Notes a list whose rows are rebuilt whole at a change.
    void noteModel(QQuickItem *list, const QVariant &rows)
    {
        if (!rows.isValid() || rows.isNull())
            return;
        const QObject *model = rows.value<QObject *>();
        const QStringList places = placesOf(list);
        const auto listed = [&places](const QHash<QString, QString> &table) {
            return std::any_of(places.cbegin(), places.cend(), [&table](const QString &place) { return table.contains(place); });
        };
        if (const auto *keyed = qobject_cast<const KeyedRowsModel *>(model)) {
            if (keyedByPlace(*keyed) && !listed(keptByPlace()))
                byPlace_.insert(places.join(QLatin1Char('/')));
            return;
        }
        if (model && model->inherits("PiecedListModel"))
            return;
        if (!listed(otherModels()))
            madeAnew_.insert(places.join(QLatin1Char('/')) + QStringLiteral(": ")
                             + (model ? typeName(model) : QString::fromLatin1(rows.typeName())));
    }

    // What should keep the keyboard while `list` takes its rows: the item
    // of the list or the field elsewhere holding it already, else a
    // stand-in field of the list's own, given the keyboard.
    static QQuickItem *keyboardHolder(QQuickWindow &window, QQuickItem *list)
    {
        QQuickItem *focused = window.activeFocusItem();
        if (focused && (list->isAncestorOf(focused) || focused->inherits("QQuickTextInput")
                        || focused->inherits("QQuickTextEdit")))
            return focused;
        auto *content = list->property("contentItem").value<QQuickItem *>();
        auto *field = content ? content->findChild<QQuickItem *>(QStringLiteral("standInField")) : nullptr;
        if (content && !field) {
            field = new QQuickItem(content);
            field->setObjectName(QStringLiteral("standInField"));
        }
        if (field)
            field->forceActiveFocus();
        return field;
    }

    // Frames with nothing moved: once the rows on screen are made, every
    // list keeps them (a row made at a height other than the one it stood
    // in at can move the list's end, drop the row and make it again, frame
    // after frame). Notes the lists whose rows still change.
    void leaveAlone(QQuickView &window)
    {
        runFrames(window, 30);
        QList<QQuickItem *> lists;
        findLists(window.contentItem(), lists);
        QList<QSet<QQuickItem *>> before;
        for (QQuickItem *list : std::as_const(lists))
            before << rowsOf(list);
        runFrames(window, 10);
        for (qsizetype i = 0; i < lists.size(); ++i) {
            if (rowsOf(lists.at(i)) != before.at(i))
                unsettledLists_.insert(placesOf(lists.at(i)).join(QLatin1Char('/')));
        }
    }

    // Each frame until `frames` have passed: every list shown is moved to its
    // end, has its model set anew, and is moved to its start, a step a frame.
    void drive(QQuickView &window, int frames)
    {
        for (int frame = 0; frame < frames; ++frame) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            window.grabWindow();  // polishes, lays out and renders a frame
            QList<QQuickItem *> lists;
            findLists(window.contentItem(), lists);
            for (QQuickItem *list : std::as_const(lists)) {
                for (const QString &place : placesOf(list)) {
                    driven_.insert(place);
                    if (list->property("count").toInt() > 0)
                        filled_.insert(place);
                    if (!isRowList(list))
                        notRowLists_.insert(place);
                }
                checkRows(list);
                switch (frame % 3) {
                case 0:
                    moveToEnd(list);
                    break;
                case 1: {
                    // A view changes a RowList's rows, never its model.
                    const char *model = isRowList(list) ? "rows" : "model";
                    // Once for each list made: while a field of the list holds
                    // the keyboard, the list takes its rows the slower way.
                    QQuickItem *holder = nullptr;
                    if (!list->property("keyboardChecked").toBool()) {
                        list->setProperty("keyboardChecked", true);
                        holder = keyboardHolder(window, list);
                    }
                    const QVariant rows = list->property(model);
                    noteModel(list, rows);
                    list->setProperty(model, QVariant());
                    list->setProperty(model, rows);
                    for (const QString &place : placesOf(list)) {
                        if (holder)
                            keyboardChecked_.insert(place);
                        if (holder && !holder->hasActiveFocus())
                            keyboardTaken_.insert(place);
                    }
                    break;
                }
                default:
                    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
                }
            }
        }
    }

    // Drives the window a few frames at a time until what it shows is made
    // (and, `filled`, until each list in it has rows).
    void driveUntilMade(QQuickView &window, bool filled = false)
    {
        const auto empty = [&window] {
            QList<QQuickItem *> lists;
            findLists(window.contentItem(), lists);
            return std::any_of(lists.cbegin(), lists.cend(), [](QQuickItem *list) {
                return list->isVisible() && list->property("count").toInt() == 0;
            });
        };
        // Made and quiet for a few rounds in a row: what a page reads as it
        // is shown may be asked for a turn or a moment after it is made.
        QDeadlineTimer deadline(30000);
        for (int quiet = 0; quiet < 5 && !deadline.hasExpired();) {
            drive(window, 3);
            quiet = notMade(window.contentItem()).isEmpty() && Workers::pool()->activeThreadCount() == 0
                            && !(filled && empty())
                        ? quiet + 1
                        : 0;
        }
    }

    // The rewrite panel, a window of its own: its comparison driven while
    // a long rewrite's rows come, then once they are all there.
    void driveTextAction()
    {
        auto agent = std::make_shared<HeldAgent>();
        agent->answer(0, AgentResult::success(longRewrite()));
        CommandProviders::setProvider(AIProvider::claude, agent);
        const auto unset = qScopeGuard([] { CommandProviders::setProvider(AIProvider::claude, nullptr); });
        TextActionState state;
        state.services.keptFolder = home_->path() + QStringLiteral("/kept");
        auto view = QmlSmoke::load(QUrl("qrc:/qml/TextActionView.qml"), QSize(480, 460),
                                   {{"action", QVariant::fromValue<QObject *>(&state)}});
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        state.start(QStringLiteral("Fix this paragraph."), QStringLiteral("grammar"), std::nullopt);
        drive(*view.window, 40);
        QTRY_COMPARE(state.phase(), TextActionState::Phase::done);
        drive(*view.window, 40);
        driveUntilMade(*view.window, true);
        countRows(*view.window, QStringLiteral("the rewrite panel"));
        state.cancel();
    }

private slots:
    void initTestCase()
    {
        home_ = std::make_unique<TestSupport::TempHome>();
        TestSupport::useTimeZoneAndEnglish("UTC");
        MemoryStore::resetShared();
        BigLibrary::makeMemory(home_->root() + "/memory", 6000, 300, 50, 2000);
        // The sampled project's own notes (linking no capture), last written
        // first on its page.
        QFile project(home_->root() + "/memory/projects/project-0.md");
        QVERIFY(project.open(QIODevice::Append));
        project.write("- 2025-03-01 · Chose the vendor\n- 2025-03-02 · Moved the launch\n- 2025-03-03 · Hired a designer\n");
        project.close();
        QVERIFY(BigLibrary::buildLibrary(home_->root(), 2000));
        QVERIFY(BigLibrary::writeBigThread(AskService::shared().asksFolder() + "/" + bigThread + ".md"));
        ContextLibrary::shared().bootstrap();
        ContextLibrary::shared().reloadCaptures();
        // The sampled meeting's enhanced notes and the sampled chat session's
        // chats, long enough for their lists to fill many screens.
        const auto meeting = ContextLibrary::shared().record(BigLibrary::captureName(0));
        const auto chats = ContextLibrary::shared().record(BigLibrary::captureName(4));
        QVERIFY(meeting && chats);
        QString notes = QStringLiteral("# Sync\n\n");
        for (int i = 0; i < 300; ++i)
            notes += QStringLiteral("- Point %1 of the meeting, with who does what by when\n").arg(i);
        QVERIFY(ContextLibrary::shared().writeHandoff(notes, QStringLiteral("notes"), *meeting));
        QList<SessionEntry> entries;
        for (int i = 0; i < 300; ++i) {
            SessionEntry entry;
            entry.id = QString::number(i);
            entry.session = QStringLiteral("s%1").arg(i / 3);
            entry.project = QStringLiteral("atlas");
            entry.folder = QStringLiteral("/w/atlas");
            entry.time = QDateTime(QDate(2025, 3, 2), QTime(9, 0), Qt::UTC).addSecs(i * 60);
            entry.prompt = QStringLiteral("Request %1").arg(i);
            entry.reply = QStringLiteral("Done");
            entries << entry;
        }
        QVERIFY(SessionLog::save(entries, *chats));
        MemoryStore::shared().reload(true);
        AskService::shared().reload();
    }
    void cleanupTestCase()
    {
        MemoryStore::resetShared();
        ContextLibrary::resetShared();
        home_.reset();
    }

    // The rows a list makes in turns of its own (MadeInTurn), and every other
    // piece a view leaves for the next turn, wait for a turn of the event
    // loop (NextTurn). A Timer of no interval is run by the animation timer,
    // which makes a piece asked for within a piece in the same go: a page of
    // rows shown at once ("Show older notes", a scroll bar dragged across a
    // list) then held the window until every row was made.
    void everyTurnIsATurnOfTheLoop()
    {
        static const QRegularExpression timer(QStringLiteral("\\bTimer\\s*\\{"));
        static const QRegularExpression noInterval(QStringLiteral("\\binterval\\s*:\\s*0\\s*(;|$)"),
                                                   QRegularExpression::MultilineOption);
        QStringList found;
        for (const SourceFiles::File &view : SourceFiles::files(SourceFiles::srcRoot() + QStringLiteral("/ui"), {".qml"})) {
            for (auto it = timer.globalMatch(view.code); it.hasNext();) {
                const auto match = it.next();
                if (noInterval.match(SourceFiles::enclosedAt(view.code, match.capturedEnd() - 1)).hasMatch())
                    found << QFileInfo(view.path).fileName() + QStringLiteral(": line ")
                                 + QString::number(view.code.left(match.capturedStart()).count(QLatin1Char('\n')) + 1);
            }
        }
        QVERIFY2(found.isEmpty(), qPrintable("timers of no interval (wait for the next turn with NextTurn):\n  "
                                             + found.join("\n  ")));
    }

    void everyListKeepsTheRowsItMakes()
    {
        TestSupport::WiredLibrary wired;
        auto &state = LibraryState::shared();
        auto &model = LibraryViewModel::shared();
        state.setAskThread(bigThread);

        // A sample of each place that names an item: a meeting with its
        // transcript, a spoken note, a chat session, the person, project
        // and company with the most rows.
        const QHash<QString, QStringList> samples = {
            {"capture", {BigLibrary::captureName(0), BigLibrary::captureName(1), BigLibrary::captureName(4)}},
            {"person", {"person-7"}},
            {"project", {"project-0"}},
            {"company", {"company7.com"}},
        };
        QmlSmoke::WarningRecorder warnings;
        auto view = QmlSmoke::load(QUrl("qrc:/qml/LibraryView.qml"), QSize(1180, 760));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        for (const LibraryViewModel::Place &place : LibraryViewModel::places()) {
            const auto kind = LibraryViewModel::kindFromName(place.kind);
            QVERIFY(kind);
            QVERIFY2(!place.takesID || samples.contains(place.kind),
                     qPrintable("no sample of a place of kind " + place.kind));
            const QStringList ids = place.takesID ? samples.value(place.kind) : QStringList{QString()};
            for (const QString &id : ids) {
                for (LibraryTab tab : {LibraryTab::transcript, LibraryTab::handoffs}) {
                    // A project is opened being named, as a new one is: its
                    // name field takes the keyboard before the page's rows come.
                    const bool naming = place.kind == QLatin1String("project");
                    if (naming)
                        state.setNamingProject(id);
                    model.hooks.navigate(SidebarItem{*kind, id}, tab);
                    drive(*view.window, 40);
                    // On to the frames the page takes to be made whole: a
                    // list that comes late on a busy machine is driven too.
                    driveUntilMade(*view.window);
                    leaveAlone(*view.window);
                    openUnderAHeldEnd(*view.window);
                    QVERIFY2(qmlErrors(warnings).isEmpty(),
                             qPrintable(place.kind + "/" + id + ":\n" + qmlErrors(warnings).join('\n')));
                    if (naming)
                        QVERIFY2(state.namingProject() == id, "the name field was left before anything was typed");
                    // Promises are counted with the done ones shown too (at
                    // the end of the list).
                    QQuickItem *promises = QmlSmoke::findItem(view.root(), "promisesView");
                    if (auto *promisesModel = promises ? promises->property("model").value<QObject *>() : nullptr;
                        promisesModel && !promisesModel->property("showDone").toBool()) {
                        QSignalSpy refreshed(promisesModel, SIGNAL(refreshed()));
                        promisesModel->setProperty("showDone", true);
                        QVERIFY(refreshed.wait(30000));
                    }
                    countRows(*view.window, place.kind + QLatin1Char('/') + id);
                }
            }
        }
        // The search's results over the page.
        state.setSearch("sync");
        drive(*view.window, 40);
        // The results come from a worker: their list is driven once it has
        // them, however long the worker takes on a busy machine (a count of
        // frames ran out before it on two busy cores).
        QElapsedTimer searching;
        searching.start();
        while (!filled_.contains(QStringLiteral("SearchPage")) && searching.elapsed() < 60000)
            drive(*view.window, 1);
        driveUntilMade(*view.window);
        openUnderAHeldEnd(*view.window);
        countRows(*view.window, QStringLiteral("search"));
        state.setSearch(QString());
        QVERIFY2(qmlErrors(warnings).isEmpty(), qPrintable(qmlErrors(warnings).join('\n')));

        // Lists the walk does not open, each in a loader that makes it a
        // piece per frame as the pages are made: the dock's conversation
        // on the long thread, and a meeting's transcript.
        const QStringList apart = {
            QString("ChatTurns { width: 676; height: 410; threadID: \"%1\"; compact: true; followUp: t => {} }")
                .arg(bigThread),
            QString("TranscriptView { width: 700; height: 400; folder: \"%1\" }")
                .arg(home_->root() + "/captures/" + BigLibrary::captureName(0)),
        };
        for (const QString &list : apart) {
            auto loaded = QmlSmoke::loadSnippet(
                "Apart", "Loader { asynchronous: true; sourceComponent: " + list + " }", QSize(700, 420));
            QVERIFY2(loaded.errors.isEmpty(), qPrintable(loaded.errors.join('\n')));
            drive(*loaded.window, 40);
            driveUntilMade(*loaded.window, true);
            leaveAlone(*loaded.window);
            countRows(*loaded.window, list.section(QLatin1Char(' '), 0, 0));
            QVERIFY2(qmlErrors(warnings).isEmpty(), qPrintable(list + ":\n" + qmlErrors(warnings).join('\n')));
        }

        driveTextAction();
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(qmlErrors(warnings).isEmpty(), qPrintable("the rewrite panel:\n" + qmlErrors(warnings).join('\n')));

        QVERIFY2(keyboardTaken_.isEmpty(), qPrintable("lists whose rows took the keyboard from a field:\n  "
                                                      + keyboardTaken_.values().join("\n  ")));
        const QSet<QString> unchecked = driven_ - keyboardChecked_;
        QVERIFY2(unchecked.isEmpty(), qPrintable("lists never given their rows with a field holding the keyboard:\n  "
                                                 + unchecked.values().join("\n  ")));
        QVERIFY2(notRowLists_.isEmpty(),
                 qPrintable("lists that are not a RowList:\n  " + notRowLists_.values().join("\n  ")));
        QVERIFY2(unsettled_.isEmpty(), qPrintable("rows that do not take their height as they are made:\n  "
                                                  + unsettled_.values().join("\n  ")));
        QVERIFY2(notInTurn_.isEmpty(), qPrintable("lists whose rows grow with the library but are made whole as "
                                                  "they come (not in turns of the list's own):\n  "
                                                  + notInTurn_.values().join("\n  ")));
        QVERIFY2(madeAnew_.isEmpty(), qPrintable("lists whose rows are made anew at each change:\n  "
                                                 + madeAnew_.values().join("\n  ")));
        QVERIFY2(byPlace_.isEmpty(), qPrintable("lists whose rows are kept by their places, not by what they show "
                                                "(a row put in changes every row after it):\n  "
                                                + byPlace_.values().join("\n  ")));
        QVERIFY2(unsettledLists_.isEmpty(), qPrintable("lists whose rows are made and dropped again while nothing moves:\n  "
                                                       + unsettledLists_.values().join("\n  ")));
        QVERIFY2(heldChecked_.contains(QStringLiteral("RowList/KitListPage (rows of PromisesViewModel)")),
                 qPrintable("lists held at their end as rows were put in: "
                            + QStringList(heldChecked_.begin(), heldChecked_.end()).join(", ")));
        for (auto it = followsItsEnd().cbegin(); it != followsItsEnd().cend(); ++it)
            QVERIFY2(std::any_of(heldChecked_.cbegin(), heldChecked_.cend(),
                                 [&it](const QString &place) { return place.startsWith(it.key() + QLatin1Char('/')); }),
                     qPrintable(it.key() + " is listed as following its end but was never held at it"));
        QVERIFY2(notHeld_.isEmpty(), qPrintable("lists a drag of the scroll bar's handle to the end did not leave at "
                                                "their end:\n  " + notHeld_.values().join("\n  ")));
        QVERIFY2(followedToNewEnd_.isEmpty(),
                 qPrintable("lists taken to their new end by a scroll bar holding the old one as rows were put in "
                            "under the rows shown:\n  " + followedToNewEnd_.values().join("\n  ")));
        QStringList atOnce;
        for (auto it = madeAtOnce_.cbegin(); it != madeAtOnce_.cend(); ++it) {
            if (it.value() > kMostItemsAtOnce)
                atOnce << it.key() + QStringLiteral(": ") + QString::number(it.value());
        }
        QVERIFY2(atOnce.isEmpty(), qPrintable("lists that make more than " + QString::number(kMostItemsAtOnce)
                                              + " items in the frame they are moved to their end (make the rows in "
                                                "turns of the list's own, MadeInTurn):\n  " + atOnce.join("\n  ")));
        QVERIFY2(notCounted_.isEmpty(), qPrintable("lists whose rows could not be counted:\n  " + notCounted_.join("\n  ")));
        QVERIFY2(outOfOrder_.isEmpty(), qPrintable("lists whose header, rows and footer are not in their order down the "
                                                   "list, which Tab and the arrows follow:\n  "
                                                   + outOfOrder_.values().join("\n  ")));
        QList<SourceFiles::Found> rowKinds;
        QStringList heavyRows;
        for (auto it = rowItems_.cbegin(); it != rowItems_.cend(); ++it) {
            const QString told = it.key() + QStringLiteral(": ") + QString::number(it.value()) + QStringLiteral(" items (")
                                 + rowSeenAt_.value(it.key()) + QLatin1Char(')');
            rowKinds.append({it.key(), told});
            if (rowBounds().contains(it.key()) && it.value() > rowBounds().value(it.key()).most)
                heavyRows << told + QStringLiteral(", at most ") + QString::number(rowBounds().value(it.key()).most);
        }
        const QString unlistedRows = SourceFiles::tableMismatch(
            rowKinds, rowBounds(), QStringLiteral("kinds of rows, each in a state, not in the table of rows' items "
                                                  "(list each with its count and what makes it so many)"));
        if (!unlistedRows.isEmpty())
            qWarning().noquote() << unlistedRows;  // whole: a test's message is cut short
        QVERIFY2(unlistedRows.isEmpty(), qPrintable(unlistedRows));
        QVERIFY2(heavyRows.isEmpty(), qPrintable("rows that hold more items than their table allows (make what "
                                                 "shows under the pointer, with the keyboard or once ticked when "
                                                 "it shows):\n  " + heavyRows.join("\n  ")));
        QStringList notCounted;
        for (const QString &file : filesWithLists()) {
            if (!counted_.contains(file) && !emptyInTheWalk().contains(file))
                notCounted << file;
        }
        QVERIFY2(notCounted.isEmpty(), qPrintable("lists whose rows were never counted:\n  " + notCounted.join("\n  ")));
        QStringList notDriven;
        for (const QString &file : filesWithLists()) {
            if (!driven_.contains(file) && !notInTheLibrary().contains(file))
                notDriven << file;
        }
        QVERIFY2(notDriven.isEmpty(), qPrintable("lists no place of the walk showed:\n  " + notDriven.join("\n  ")
                            + "\nlists driven: " + QStringList(driven_.begin(), driven_.end()).join(", ")));
        // A list driven with no rows proves nothing of its rows.
        QStringList empty;
        for (const QString &file : filesWithLists()) {
            if (!filled_.contains(file) && !emptyInTheWalk().contains(file))
                empty << file;
        }
        QVERIFY2(empty.isEmpty(), qPrintable("lists the walk showed with no rows:\n  " + empty.join("\n  ")));
    }
};

QTEST_MAIN(LazyListsTest)
#include "test_lazy_lists.moc"
