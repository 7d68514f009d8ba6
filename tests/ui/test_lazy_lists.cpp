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
// frame; the few lists whose rows stay few are listed with why. The rows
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
#include "qml_smoke.h"
#include "source_files.h"
#include "testsupport.h"
#include "wired_library.h"

#include "dictation/text_action_state.h"
#include "held_agent.h"
#include "library/context_library.h"
#include "library/session_log.h"
#include "memory/memory_store.h"
#include "ui/core/ask_service.h"
#include "ui/core/library_state.h"
#include "ui/kit/keyed_rows_model.h"
#include "ui/library_window/library_view_model.h"

#include <QDir>
#include <QFileInfo>
#include <QJSValue>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <algorithm>
#include <tuple>

namespace {

const QString bigThread = QStringLiteral("long-planning");

// The most items the rows a list makes in the frame it is moved far may
// hold: a screenful of simple rows (a name and a line under it) stays
// under it; one of rows of many items (a promise with its box, tags and
// actions) is made a few rows per turn instead.
constexpr int kMostItemsAtOnce = 300;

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
                    leaveAlone(*view.window);
                    openUnderAHeldEnd(*view.window);
                    QVERIFY2(qmlErrors(warnings).isEmpty(),
                             qPrintable(place.kind + "/" + id + ":\n" + qmlErrors(warnings).join('\n')));
                    if (naming)
                        QVERIFY2(state.namingProject() == id, "the name field was left before anything was typed");
                }
            }
        }
        // The search's results over the page.
        state.setSearch("sync");
        drive(*view.window, 40);
        openUnderAHeldEnd(*view.window);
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
            leaveAlone(*loaded.window);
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
