// A Loader makes what it holds at once, on the main thread, in the frame it
// becomes active or its component changes, unless it is asynchronous; so
// does a list its header and footer, as the list is completed. A page or a
// panel made that way (a tab, a card, an editor, a sheet, the top of a
// page) holds the window for as long as its hundreds of items take to make,
// longer on a big library, and nothing moves meanwhile. This reads every
// view, weighs what each Loader, header and footer makes at once (the items
// it declares, the views it uses counted with theirs; what an asynchronous
// Loader inside makes comes later, a piece per frame, and weighs nothing
// here), and names each that makes more than a few dozen items, or what
// only a script decides, without being asynchronous; and each component a
// script makes at once (createObject) that weighs as much. Each must be in
// the table below with why it is made at once. And what is made later has
// keys typed before it exists: a field given the keyboard as it is made
// takes them through TypeAhead.handTo, in a table of what opens it.
#include "allow_table.h"
#include "source_files.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// The most items a view may make at once where it opens something: a
// chip, a button row, a line of a list; a page or a panel makes more.
constexpr int kMostAtOnce = 60;

// Each view's code, comments and literals blanked (places kept), by the
// name of its type (its file's name).
struct Views
{
    QHash<QString, QString> code;
    QHash<QString, QString> text;
    QHash<QString, int> weights;
};

const Views &views()
{
    static const Views read = [] {
        Views all;
        for (const SourceFiles::File &view : SourceFiles::files(SourceFiles::srcRoot(), {".qml"})) {
            const QString name = QFileInfo(view.path).completeBaseName();
            all.text.insert(name, view.text);
            all.code.insert(name, view.code);
        }
        return all;
    }();
    return read;
}

// The first object the code declares, and where its block opens; an empty
// type when it declares none.
std::pair<QString, qsizetype> outermost(const QString &code)
{
    static const QRegularExpression object(QStringLiteral("(?<![\\w.])([A-Z]\\w*)\\s*\\{"));
    const auto match = object.match(code);
    return match.hasMatch() ? std::pair{match.captured(1), match.capturedEnd() - 1} : std::pair{QString(), qsizetype(-1)};
}

// The types that are Loaders, each by the type it is made on: Loader
// itself (made on none), and each view whose outermost object is one
// (AsyncLoader, MadeInTurn), and so on.
const QHash<QString, QString> &loaderTypes()
{
    static const QHash<QString, QString> types = [] {
        QHash<QString, QString> found{{QStringLiteral("Loader"), QString()}};
        for (bool grew = true; grew;) {
            grew = false;
            for (auto view = views().code.cbegin(); view != views().code.cend(); ++view) {
                const QString base = outermost(view.value()).first;
                if (found.contains(base) && !found.contains(view.key())) {
                    found.insert(view.key(), base);
                    grew = true;
                }
            }
        }
        return found;
    }();
    return types;
}

// Whether `type` is `base` or a view made on it, at any remove.
bool madeOn(QString type, const QString &base)
{
    for (; !type.isEmpty(); type = loaderTypes().value(type)) {
        if (type == base)
            return true;
    }
    return false;
}

// What a loader of `type` declared as `block` has as its `asynchronous`: what
// the block sets, else what its type's view sets, down to Loader's "false".
QString asynchronousOf(QString type, const QString &block)
{
    QString value = SourceFiles::propertyOf(block, QStringLiteral("asynchronous"));
    for (; value.isEmpty() && views().code.contains(type); type = loaderTypes().value(type)) {
        const QString &code = views().code.value(type);
        const qsizetype open = outermost(code).second;
        value = SourceFiles::propertyOf(code.mid(open, SourceFiles::pastBlock(code, open) - open), QStringLiteral("asynchronous"));
    }
    return value.isEmpty() ? QStringLiteral("false") : value;
}

bool isAsynchronous(const QString &type, const QString &loaderBlock)
{
    return loaderTypes().contains(type) && asynchronousOf(type, loaderBlock) == QLatin1String("true");
}

int fileWeight(const QString &type, QSet<QString> &within);

// How many items the code makes at once: every object it declares, each
// view it uses with the items of its own, but not what a Component holds
// (made where it is used) nor what an asynchronous Loader makes.
int weigh(const QString &code, QSet<QString> &within)
{
    static const QRegularExpression object(QStringLiteral("(?<![\\w.])([A-Z]\\w*)\\s*\\{"));
    int weight = 0;
    for (qsizetype at = 0;;) {
        const auto match = object.match(code, at);
        if (!match.hasMatch())
            break;
        const QString type = match.captured(1);
        const qsizetype open = match.capturedEnd() - 1;
        if (type == QLatin1String("Component") || isAsynchronous(type, code.mid(open, SourceFiles::pastBlock(code, open) - open))) {
            weight += type != QLatin1String("Component");
            at = SourceFiles::pastBlock(code, open);
            continue;
        }
        weight += 1;
        if (views().code.contains(type) && !within.contains(type))
            weight += fileWeight(type, within) - 1;
        at = match.capturedEnd();
    }
    return weight;
}

int fileWeight(const QString &type, QSet<QString> &within)
{
    if (const auto known = views().weights.constFind(type); known != views().weights.cend())
        return *known;
    within.insert(type);
    const int weight = weigh(views().code.value(type), within);
    within.remove(type);
    const_cast<Views &>(views()).weights.insert(type, weight);
    return weight;
}

int weighCode(const QString &code)
{
    QSet<QString> within;
    return weigh(code, within);
}

// The most any Component of the view's code named in `expression` (by its
// id) makes at once; -1 when it names none (a component handed in).
int componentsWeight(const QString &code, const QString &expression)
{
    static const QRegularExpression word(QStringLiteral("\\b([a-z]\\w*)\\b"));
    int most = -1;
    for (auto it = word.globalMatch(expression); it.hasNext();) {
        const QRegularExpression declared(QStringLiteral("\\bComponent\\s*\\{\\s*id:\\s*") + it.next().captured(1)
                                          + QStringLiteral("\\b"));
        const auto match = declared.match(code);
        if (!match.hasMatch())
            continue;
        const qsizetype open = code.indexOf(u'{', match.capturedStart());
        most = std::max(most, weighCode(SourceFiles::enclosedAt(code, open)));
    }
    return most;
}

// What a Loader makes: the object written as its component, the
// Components of its file its component names, or the file it is given;
// -1 when a script decides (setSource, a component handed in).
int loaderWeight(const QString &file, const QString &block)
{
    const QString &code = views().code.value(file);
    static const QRegularExpression inlineObject(QStringLiteral("\\n\\s*sourceComponent:\\s*([A-Z]\\w*)\\s*\\{"));
    if (const auto match = inlineObject.match(block); match.hasMatch()) {
        const qsizetype open = match.capturedEnd() - 1;
        return weighCode(block.mid(match.capturedStart(1), SourceFiles::pastBlock(block, open) - match.capturedStart(1)));
    }
    if (const QString component = SourceFiles::propertyOf(block, QStringLiteral("sourceComponent")); !component.isEmpty())
        return componentsWeight(code, component);
    // A file given by name: its literal is blanked in the code, read in the text.
    if (const qsizetype source = SourceFiles::valueAt(block, QStringLiteral("source")); source >= 0) {
        static const QRegularExpression named(QStringLiteral("^\"(?:qrc:/qml/)?(\\w+)\\.qml\"\\s*$"));
        const qsizetype from = code.indexOf(block) + source;
        const QString &text = views().text.value(file);
        const auto match = named.match(text.mid(from, text.indexOf(u'\n', from) - from));
        if (match.hasMatch() && views().code.contains(match.captured(1))) {
            QSet<QString> within;
            return fileWeight(match.captured(1), within);
        }
    }
    return -1;
}

// "View.qml: what" for each place of the views that makes more than
// kMostAtOnce items at once, or what a script decides: its Loaders (and
// AsyncLoaders told otherwise) that are not asynchronous (named by their component's first line, or their file)
// and the headers and footers of its lists.
QStringList madeAtOnce()
{
    static const QRegularExpression place(
        QStringLiteral("\\b(header|footer)\\s*:\\s*[A-Z]\\w*\\s*\\{|(?<![\\w.])([A-Z]\\w*)\\s*\\{"));
    static const QRegularExpression made(QStringLiteral("\\b(\\w+)\\.createObject\\s*\\("));
    QStringList found;
    for (auto view = views().code.cbegin(); view != views().code.cend(); ++view) {
        const QString &code = view.value();
        // A component made by a script, at once.
        for (auto it = made.globalMatch(code); it.hasNext();) {
            const auto match = it.next();
            const int weight = componentsWeight(code, match.captured(1));
            if (weight < 0 || weight > kMostAtOnce)
                found << view.key() + QStringLiteral(".qml: ") + match.captured(1) + QStringLiteral(".createObject")
                             + (weight < 0 ? QString() : QStringLiteral(" (%1 items)").arg(weight));
        }
        for (auto it = place.globalMatch(code); it.hasNext();) {
            const auto match = it.next();
            const qsizetype open = match.capturedEnd() - 1;
            const QString block = code.mid(open, SourceFiles::pastBlock(code, open) - open);
            const QString name = view.key() + QStringLiteral(".qml: ");
            if (!match.captured(1).isEmpty()) {
                const int weight = weighCode(code.mid(match.capturedStart(), SourceFiles::pastBlock(code, open) - match.capturedStart()));
                if (weight > kMostAtOnce)
                    found << name + match.captured(1) + QStringLiteral(" (%1 items)").arg(weight);
                continue;
            }
            // A Loader, or one made on AsyncLoader (a row's MadeInTurn is
            // made in a turn of its list's own, and weighed as a view).
            const QString type = match.captured(2);
            if ((type != QLatin1String("Loader") && !madeOn(type, QStringLiteral("AsyncLoader")))
                || isAsynchronous(type, block))
                continue;
            const int weight = loaderWeight(view.key(), block);
            if (weight >= 0 && weight <= kMostAtOnce)
                continue;
            QString what = SourceFiles::propertyOf(block, QStringLiteral("sourceComponent")).section(u'\n', 0, 0).trimmed();
            if (what.startsWith(u'{'))
                what = QStringLiteral("{ … }");
            else if (what.isEmpty())
                what = QStringLiteral("(made by a script)");
            else
                what = what.section(u'{', 0, 0).trimmed();
            found << name + what
                         + (weight < 0 ? QString() : QStringLiteral(" (%1 items)").arg(weight));
        }
    }
    found.sort();
    return found;
}

// The places that make a page or panel at once, by their name less the
// weight, and why each may.
const QHash<QString, QString> &madeAtOnceAllowed()
{
    static const QHash<QString, QString> table = {
        {"MadeInTurn.qml: (made by a script)",
         "a row of a list, made whole in a turn of the list's own, a few rows a turn within a quarter of a frame"},
        {"TurnView.qml: AskReviewCard", "the review card of one turn: made with its row, in a turn of the "
                                        "conversation's list (MadeInTurn)"},
        {"PillView.qml: (made by a script)",
         "the pill's pages: those of lists a piece per frame; a band or form the user types into at once, a few "
         "dozen items, made whole so that no key is lost before its field exists"},
        {"PillAnswer.qml: answer.hasAction ? reviewComponent : bodyComponent",
         "one answer in the pill, its text cut to what a frame lays out, or its review: made with the pill's "
         "page, which takes keys at once"},
        {"ActionBar.qml: (made by a script)",
         "a sheet of one connector, calendar or reminder list: its few fields made whole as the popup opens, so "
         "that it opens at its size with its field ready for keys"},
        // Not yet made a piece per frame: the top and end of a list page (its
        // list then makes rows for a screen the top has not filled yet).
        {"KitListPage.qml: page.above", "not yet: the top of a list page, made with the list"},
        {"KitListPage.qml: page.below", "not yet: the end of a list page, made with the list"},
        {"LazyMenu.qml: menu.createObject",
         "a menu made the first time it opens: its rows are few, or the first few of a list (see the rows' audit)"},
        {"DoItMenu.qml: (made by a script)",
         "a sheet of one connector, calendar or reminder list: its few fields made whole as the popup opens, so "
         "that it opens at its size with its field ready for keys"},
    };
    return table;
}

// The views whose field takes the keyboard as it is made, and what opens
// each: what is typed from the opening on waits for the field
// (TypeAhead.hold where it opens, TypeAhead.handTo where it is made). The
// desktop walk of tests/app/test_typed_at_once_desktop.cpp types at once
// after each of these openings.
const QHash<QString, QString> &fieldsHandedWhatWaits()
{
    static const QHash<QString, QString> table = {
        {"SidebarSearchField", "Ctrl+K and the search buttons (the sidebar made a piece per frame when hidden)"},
        {"ProjectPage", "\"New project\": its page written on a worker, then made a piece per frame"},
        {"ChatView", "the Ask page, a chat of its list, New chat and Ctrl+N: the chat made a piece per frame"},
        {"EngineEditorView", "\"New engine\" and an engine opened: its file written on a worker, then made a piece "
                             "per frame"},
        {"HomeView", "the pill's home page, made a piece per frame"},
        {"AskBand", "the pill's Ask band (Ctrl+Alt+A), focused a turn later"},
    };
    return table;
}

// "View.qml: what" for each place that gives a field the keyboard as it is
// made (in its Component.onCompleted, or a turn later through Qt.callLater)
// other than through TypeAhead.handTo; and the views that call handTo.
QStringList focusedAsMade(QSet<QString> &handing)
{
    static const QRegularExpression completed(QStringLiteral("Component\\.onCompleted\\s*:"));
    static const QRegularExpression later(QStringLiteral("Qt\\.callLater\\s*\\("));
    QStringList found;
    for (auto view = views().code.cbegin(); view != views().code.cend(); ++view) {
        const QString &code = view.value();
        if (code.contains(QStringLiteral("TypeAhead.handTo(")))
            handing.insert(view.key());
        QStringList bodies;
        for (auto it = completed.globalMatch(code); it.hasNext();) {
            const auto match = it.next();
            qsizetype from = match.capturedEnd();
            while (from < code.size() && code.at(from) == u' ')
                ++from;
            bodies << (from < code.size() && code.at(from) == u'{'
                           ? code.mid(from, SourceFiles::enclosedAt(code, from).size() + 2)
                           : code.mid(from, code.indexOf(u'\n', from) - from));
        }
        for (auto it = later.globalMatch(code); it.hasNext();) {
            const qsizetype open = it.next().capturedEnd() - 1;
            bodies << SourceFiles::enclosedAt(code, open);
        }
        for (const QString &body : bodies) {
            if (body.contains(QStringLiteral("forceActiveFocus")))
                found << view.key() + QStringLiteral(".qml: ") + body.simplified().left(80);
        }
    }
    found.sort();
    return found;
}

// "file:line: wait" for each wait in `text` whose condition reads through
// an item it finds (findItem(…)->…): a view made a piece per frame, or made
// again after a change, has no such item for a few frames, and the read
// goes through a null item and takes the whole test binary down instead of
// waiting. QmlSmoke's shown, hidden and valueOf read it once it is there.
QStringList readsBeforeMade(const QString &file, const QString &text)
{
    const QString code = SourceFiles::codeOf(text);
    static const QRegularExpression wait(QStringLiteral("\\b(?:QTRY_\\w+|qWaitFor|DESK_WAIT\\w*)\\s*\\("));
    static const QRegularExpression found(QStringLiteral("\\bfindItem\\s*\\("));
    QStringList places;
    for (auto it = wait.globalMatch(code); it.hasNext();) {
        const auto match = it.next();
        const QString condition = SourceFiles::enclosedAt(code, match.capturedEnd() - 1);
        for (auto call = found.globalMatch(condition); call.hasNext();) {
            const qsizetype open = call.next().capturedEnd() - 1;
            const qsizetype past = open + 2 + SourceFiles::enclosedAt(condition, open).size();
            if (QStringView(condition).mid(past).trimmed().startsWith(u"->")) {
                places << QStringLiteral("%1:%2: %3").arg(file).arg(SourceFiles::lineAt(code, match.capturedStart()))
                              .arg(text.mid(match.capturedEnd(), condition.size()).simplified().left(80));
                break;
            }
        }
    }
    return places;
}

QString withoutWeight(const QString &place)
{
    static const QRegularExpression weight(QStringLiteral(" \\(\\d+ items\\)$"));
    return QString(place).remove(weight);
}

} // namespace

class TestMadeAtOnce : public QObject
{
    Q_OBJECT

private slots:
    // The weighing itself, on views written here: a Component and an
    // asynchronous Loader weigh nothing at once (beyond the loader); a view used weighs its items.
    void weighsWhatIsMadeAtOnce()
    {
        QCOMPARE(weighCode(QStringLiteral("Item { Rectangle { } Text { } }")), 3);
        QCOMPARE(weighCode(QStringLiteral("Item { Component { id: c; Item { Item { } } } }")), 1);
        QCOMPARE(weighCode(QStringLiteral("Item { Loader { asynchronous: true\n sourceComponent: Item { Item { } } } }")), 2);
        QCOMPARE(weighCode(QStringLiteral("Item { Loader { sourceComponent: Item { Item { } } } }")), 4);
        // The kit's AsyncLoader is asynchronous unless told otherwise.
        QCOMPARE(weighCode(QStringLiteral("Item { AsyncLoader { sourceComponent: Item { Item { } } } }")), 2);
        QCOMPARE(weighCode(QStringLiteral("Item { AsyncLoader { asynchronous: false\n sourceComponent: Item { Item { } } } }")), 4);
        QSet<QString> within;
        QVERIFY(fileWeight(QStringLiteral("TodayView"), within) > kMostAtOnce);
    }

    void everyPageOrPanelIsMadeAPiecePerFrame()
    {
        QList<SourceFiles::Found> found;
        for (const QString &place : madeAtOnce())
            found.append({withoutWeight(place), place});
        const QString mismatch = SourceFiles::tableMismatch(
            found, madeAtOnceAllowed(),
            QString("Pages and panels made at once, in the frame they open (make them with `asynchronous: true`, "
                    "keeping what the page needs until it is made; one that must be made at once goes in the table "
                    "with why; at most %1 items may be made at once):")
                .arg(kMostAtOnce));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // A Loader that makes its item a piece per frame inside something that
    // goes meanwhile (a delegate whose model changed or was taken in whole,
    // a page left, a panel closed) had the half-made item fail at its next
    // piece: the contexts go as their holder is released, the loader itself
    // only later, and the making went on in a context gone ("Object or
    // context destroyed during incubation", and each delegate inside "Cannot
    // create delegate"). The kit's AsyncLoader lets go of what it is still
    // making as it goes, and every Loader of the views that may be
    // asynchronous (a Loader, or a view made on one, whose `asynchronous` is
    // not false) is one.
    void asynchronousLoadersLetGoOfWhatTheyMakeAsTheyGo()
    {
        static const QRegularExpression object(QStringLiteral("(?<![\\w.])([A-Z]\\w*)\\s*\\{"));
        const QString kit = QStringLiteral("AsyncLoader");
        const QString letGo = QStringLiteral("if (status === Loader.Loading) active = false");
        QStringList found;
        int asynchronous = 0;
        for (auto view = views().code.cbegin(); view != views().code.cend(); ++view) {
            const QString &code = view.value();
            for (auto it = object.globalMatch(code); it.hasNext();) {
                const auto match = it.next();
                const QString type = match.captured(1);
                const qsizetype open = match.capturedEnd() - 1;
                const QString block = code.mid(open, SourceFiles::pastBlock(code, open) - open);
                if (!loaderTypes().contains(type) || asynchronousOf(type, block) == QLatin1String("false"))
                    continue;
                ++asynchronous;
                if (view.key() == kit && open == outermost(code).second) {
                    if (SourceFiles::propertyOf(block, QStringLiteral("Component.onDestruction")) != letGo)
                        found << QStringLiteral("%1:%2: does not let go of what it makes").arg(view.key()).arg(
                            SourceFiles::lineAt(code, open));
                } else if (!madeOn(type, kit)) {
                    found << QStringLiteral("%1:%2: %3").arg(view.key()).arg(SourceFiles::lineAt(code, open)).arg(type);
                }
            }
        }
        QVERIFY2(views().code.contains(kit), "the kit's AsyncLoader was not read");
        QVERIFY2(asynchronous >= 10, "the asynchronous loaders were not read");
        const QString mismatch = SourceFiles::tableMismatch(
            found, QStringList{},
            QStringLiteral("asynchronous Loaders that may keep making their item after they are let go (make them "
                           "an AsyncLoader, whose `Component.onDestruction: ") + letGo + QStringLiteral("` lets go):"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // What a view shows in the place of another while an asynchronous
    // Loader makes it (shown while the loader is loading or holds no item:
    // the shade and an empty panel where the engine editor
    // comes) is built of that view's own pieces, not its sizes and edges
    // written out again beside it: such a copy drifts from the view, and for
    // the frames it shows the page jumps. Sizes it takes from the view it
    // stands in for, by anchors or by name, are its own.
    void whatStandsInForAViewBeingMadeIsThatViewsOwnPiece()
    {
        static const QRegularExpression whileMade(QStringLiteral(R"(\bvisible\s*:[^\n;]*(?:\bLoader\.(?:Loading|Null)\b|!\s*\w+\.item\b|\.item\s*===?\s*null))"));
        static const QRegularExpression written(QStringLiteral(
            R"(\b(?:width|height|implicitWidth|implicitHeight|radius|border\.width)\s*:\s*\d+)"));
        QStringList found;
        for (const SourceFiles::File &view : SourceFiles::files(SourceFiles::srcRoot(), {".qml"})) {
            for (auto it = whileMade.globalMatch(view.code); it.hasNext();) {
                const qsizetype at = it.next().capturedStart();
                qsizetype open = at;
                for (int depth = 0; open > 0; --open) {
                    const QChar c = view.code.at(open - 1);
                    if (c == QLatin1Char('}'))
                        ++depth;
                    else if (c == QLatin1Char('{') && depth-- == 0)
                        break;
                }
                const QString body = SourceFiles::enclosedAt(view.code, open - 1);
                for (auto size = written.globalMatch(body); size.hasNext();)
                    found << QStringLiteral("%1:%2: %3")
                                 .arg(QFileInfo(view.path).fileName())
                                 .arg(SourceFiles::lineAt(view.code, open + size.peekNext().capturedStart()))
                                 .arg(size.next().captured(0));
            }
        }
        QVERIFY2(found.isEmpty(), qPrintable("sizes written out again by what stands in for a view while it is made "
                                             "(make both of one shared piece):\n  " + found.join("\n  ")));
    }

    void theReaderFindsWaitsThroughAFoundItem_data()
    {
        // (The samples' wait macros are split so that the audits reading every
        // test source do not take them for waits of this file.)
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("found");
        QTest::newRow("a QTRY reading a found item")
            << "QTRY_" "VERIFY(QmlSmoke::findItem(root, \"footer\")->isVisible());" << 1;
        QTest::newRow("over lines, a property, a timeout")
            << "QTRY_" "COMPARE_WITH_TIMEOUT(findItem(view.root(),\n  name(3))\n  ->property(\"text\"), x, 900);" << 1;
        QTest::newRow("qWaitFor") << "QTest::qWaitFor([&] { return findItem(r, n)->hasActiveFocus(); });" << 1;
        QTest::newRow("waiting for the item itself") << "QTRY_" "VERIFY(QmlSmoke::findItem(card, key(e)->id()));" << 0;
        QTest::newRow("the null-safe reads")
            << "QTRY_" "VERIFY(QmlSmoke::shown(r, \"a\")); QTRY_" "COMPARE(QmlSmoke::valueOf(r, \"b\", \"text\"), v);" << 0;
        QTest::newRow("outside a wait") << "QVERIFY(QmlSmoke::findItem(r, \"a\")->isVisible());" << 0;
    }

    void theReaderFindsWaitsThroughAFoundItem()
    {
        QFETCH(QString, text);
        QFETCH(int, found);
        QCOMPARE(readsBeforeMade("a", text).size(), found);
    }

    // A test waiting for what a view shows waits for the item too: the
    // views are made a piece per frame (and made again when what they show
    // is replaced), so an item is missing for a few frames where it will be.
    void noWaitReadsThroughAnItemNotMadeYet()
    {
        QStringList found;
        for (const SourceFiles::File &file : SourceFiles::files(SourceFiles::testsRoot(), {".cpp", ".h"}))
            found << readsBeforeMade(file.name, file.text);
        QVERIFY2(found.isEmpty(), qPrintable("Waits that read through an item they find, which is null until it is "
                                             "made (read it with QmlSmoke::shown, hidden or valueOf):\n  "
                                             + found.join("\n  ")));
    }

    // A field made a frame, or a file write, after the key or click that
    // opens it takes what was typed since: it is given the keyboard through
    // TypeAhead.handTo, and every view that does so is in the table of what
    // opens it (walked on the desktop).
    void aFieldGivenTheKeyboardAsItIsMadeTakesWhatWaits()
    {
        QSet<QString> handing;
        const QStringList bare = focusedAsMade(handing);
        QVERIFY2(bare.isEmpty(),
                 qPrintable("Fields given the keyboard as they are made, which lose what is typed before they exist "
                            "(give it with TypeAhead.handTo(field), and TypeAhead.hold where they are opened):\n  "
                            + bare.join("\n  ")));
        const QString mismatch = SourceFiles::tableMismatch(
            QStringList(handing.cbegin(), handing.cend()), fieldsHandedWhatWaits(),
            QStringLiteral("Views handed what waits, not in the table of what opens them (add them there and to the "
                           "desktop walk):"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
};

QTEST_GUILESS_MAIN(TestMadeAtOnce)
#include "test_made_at_once.moc"
