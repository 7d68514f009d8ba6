#include "allow_table.h"
#include "source_files.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <QtTest>

// Walks every view of src/ui/*/qml for what a keyboard or pointer user needs of
// each kind of thing, so that one added later is walked too:
// - a control (an object that declares `signal clicked()`) is reached by Tab;
// - whatever a click acts on (a MouseArea with a click handler, the item of a
//   TapHandler) is reached by Tab, or says why not with "// pointer only: ..."
//   on the line before;
// - a popup, menu or dialog closes on Escape, or shows sheets that do;
// - the close button of a pill card closes it on Escape;
// - a view that scrolls has the app's scroll bar, whose handle a pointer can
//   take however long the list;
// - a control that brings more rows into a list ("Show older notes", "Show 5
//   more people") hands the keyboard on to the first new row (MoreRows);
// and every window the app makes follows the keyboard (KeyboardFocus::follow):
// its focus ring, scrolling to the focused control, Ctrl+W.
namespace {

struct View
{
    QString name;
    QString text;
    QHash<int, int> blocks;  // each "{" at its place, with the place of its "}"
};

// The braces of a QML source, skipping comments and string literals.
QHash<int, int> blocksOf(const QString &s)
{
    QHash<int, int> blocks;
    QList<int> open;
    for (int i = 0; i < s.size(); ++i) {
        if (const qsizetype past = SourceFiles::pastLiteral(s, i); past != i)
            i = int(past) - 1;
        else if (s[i] == '{')
            open << i;
        else if (s[i] == '}' && !open.isEmpty())
            blocks.insert(open.takeLast(), i);
    }
    return blocks;
}

QList<View> views()
{
    QList<View> found;
    for (const SourceFiles::File &file : SourceFiles::filesIn({"ui"}, {".qml"})) {
        View view{QFileInfo(file.path).fileName(), file.text, {}};
        view.blocks = blocksOf(view.text);
        found << view;
    }
    return found;
}

// Whether `pattern` starts a statement directly inside the block opened at
// `open` (not inside an object nested in it).
bool hasOwn(const View &v, int open, const QRegularExpression &pattern)
{
    const int close = v.blocks.value(open, -1);
    int depth = 0;
    for (int i = open + 1; i < close; ++i) {
        const QChar c = v.text[i];
        if (c == '{')
            ++depth;
        else if (c == '}')
            --depth;
        else if (depth == 0 && pattern.match(v.text, i, QRegularExpression::NormalMatch,
                                                  QRegularExpression::AnchorAtOffsetMatchOption)
                                      .hasMatch())
            return true;
    }
    return false;
}

// The block that holds the place: the innermost "{" around it.
int around(const View &v, int at)
{
    int best = -1;
    for (auto it = v.blocks.cbegin(); it != v.blocks.cend(); ++it) {
        if (it.key() < at && at < it.value() && it.key() > best)
            best = it.key();
    }
    return best;
}

// The object (an "Name {" block) that holds the place, skipping the blocks
// of functions and handlers.
int objectAround(const View &v, int at)
{
    static const QRegularExpression objectStart(QStringLiteral(R"((?:^|[\s:;])[A-Z][\w.]*\s*\{$)"));
    for (int open = around(v, at); open >= 0; open = around(v, open)) {
        const QString before = v.text.mid(std::max(0, open - 80), std::min(80, open) + 1);
        if (objectStart.match(before).hasMatch())
            return open;
    }
    return -1;
}

bool saysPointerOnly(const View &v, int at)
{
    const QStringList lines = v.text.split('\n');
    const int line = SourceFiles::lineAt(v.text, at);
    return lines.value(line - 1).contains(QLatin1String("// pointer only:"))
           || lines.value(line - 2).contains(QLatin1String("// pointer only:"));
}

// The view's text with its comments blanked (its literals kept), places
// staying where they were.
QString withoutComments(const QString &text)
{
    QString code = text;
    for (int i = 0; i < code.size(); ++i) {
        const qsizetype past = SourceFiles::pastLiteral(code, i);
        if (past == i)
            continue;
        if (code[i] == '/') {
            for (qsizetype j = i; j < past; ++j) {
                if (code[j] != '\n')
                    code[j] = ' ';
            }
        }
        i = int(past) - 1;
    }
    return code;
}

const QRegularExpression kTabbable(QStringLiteral(R"(activeFocusOnTab\s*:\s*(?!false))"));

} // namespace

class TestKeyboardReach : public QObject
{
    Q_OBJECT

private slots:
    void controlsAreReachedByTab()
    {
        static const QRegularExpression control(QStringLiteral(R"(\bsignal\s+clicked\s*\(\s*\))"));
        // A row that passes on the click of a button of the Controls module in
        // it: that button is the one Tab reaches.
        static const QRegularExpression button(QStringLiteral(R"(Button\s*\{)"));
        QStringList missing;
        int seen = 0;
        for (const View &v : views()) {
            for (auto m = control.globalMatch(v.text); m.hasNext();) {
                const int at = int(m.next().capturedStart());
                ++seen;
                const int holder = objectAround(v, at);
                if (!hasOwn(v, holder, kTabbable) && !hasOwn(v, holder, button))
                    missing << QStringLiteral("%1:%2").arg(v.name).arg(SourceFiles::lineAt(v.text, at));
            }
        }
        QVERIFY2(seen > 15, "the controls were found");
        QVERIFY2(missing.isEmpty(), qPrintable("controls Tab does not reach: " + missing.join(", ")));
    }

    void whatAClickActsOnIsReachedByTab()
    {
        static const QRegularExpression clickable(QStringLiteral(R"(\b(MouseArea|TapHandler)\s*\{)"));
        static const QRegularExpression mouseHandler(QStringLiteral(R"(on(Clicked|Pressed|DoubleClicked)\s*:)"));
        static const QRegularExpression tapHandler(QStringLiteral(R"(onTapped\s*:)"));
        QStringList missing;
        int seen = 0;
        for (const View &v : views()) {
            for (auto m = clickable.globalMatch(v.text); m.hasNext();) {
                const auto match = m.next();
                const int open = int(match.capturedEnd()) - 1;
                const bool mouse = match.captured(1) == QLatin1String("MouseArea");
                if (!hasOwn(v, open, mouse ? mouseHandler : tapHandler))
                    continue;  // hover, wheel or drag only
                ++seen;
                const int holder = objectAround(v, int(match.capturedStart()));
                if (hasOwn(v, open, kTabbable) || (holder >= 0 && hasOwn(v, holder, kTabbable))
                    || saysPointerOnly(v, int(match.capturedStart())))
                    continue;
                missing << QStringLiteral("%1:%2").arg(v.name).arg(SourceFiles::lineAt(v.text, int(match.capturedStart())));
            }
        }
        QVERIFY2(seen > 80, "the click handlers were found");
        QVERIFY2(missing.isEmpty(), qPrintable("clicks Tab does not reach: " + missing.join(", ")));
    }

    void transientsCloseOnEscape()
    {
        static const QRegularExpression popup(QStringLiteral(R"((?:^|\s)(Popup|Dialog|Menu|Drawer)\s*\{)"));
        static const QRegularExpression policy(QStringLiteral(R"(closePolicy\s*:([^\n]*))"));
        static const QRegularExpression sheetFile(QStringLiteral(R"("(\w+Sheet)\.qml")"));
        QHash<QString, QString> byName;
        for (const View &v : views())
            byName.insert(v.name, v.text);
        QStringList missing;
        int seen = 0;
        for (const View &v : views()) {
            for (auto m = popup.globalMatch(v.text); m.hasNext();) {
                const auto match = m.next();
                const int open = int(match.capturedEnd()) - 1;
                const int close = v.blocks.value(open);
                ++seen;
                const auto set = policy.match(v.text.mid(open, close - open));
                if (!set.hasMatch() || set.captured(1).contains(QLatin1String("CloseOnEscape")))
                    continue;  // a popup closes on Escape unless told otherwise
                // A sheet holder that leaves closing to its sheets: each of them
                // cancels on Escape.
                bool sheets = false;
                bool allEscape = true;
                for (auto s = sheetFile.globalMatch(v.text); s.hasNext();) {
                    const QString name = s.next().captured(1) + QStringLiteral(".qml");
                    sheets = true;
                    if (!byName.value(name).contains(QLatin1String("sequence: \"Escape\"")))
                        allEscape = false, missing << name;
                }
                if (!sheets || !allEscape)
                    missing << QStringLiteral("%1:%2").arg(v.name).arg(SourceFiles::lineAt(v.text, open));
            }
        }
        QVERIFY2(seen > 20, "the popups were found");
        QVERIFY2(missing.isEmpty(), qPrintable("Escape leaves these open: " + missing.join(", ")));
    }

    // A close button of the pill ("xmark" on a PillIconButton) is the close
    // of a card or band: Escape presses it.
    void pillCardsCloseOnEscape()
    {
        static const QRegularExpression button(QStringLiteral(R"(\bPillIconButton\s*\{)"));
        static const QRegularExpression xmark(QStringLiteral(R"(symbol\s*:\s*"xmark")"));
        static const QRegularExpression escape(QStringLiteral(R"(closesOnEscape\s*:\s*true)"));
        QStringList missing;
        int seen = 0;
        for (const View &v : views()) {
            for (auto m = button.globalMatch(v.text); m.hasNext();) {
                const int open = int(m.next().capturedEnd()) - 1;
                if (!hasOwn(v, open, xmark))
                    continue;
                ++seen;
                if (!hasOwn(v, open, escape))
                    missing << QStringLiteral("%1:%2").arg(v.name).arg(SourceFiles::lineAt(v.text, open));
            }
        }
        QVERIFY2(seen >= 6, "the pill's close buttons were found");
        QVERIFY2(missing.isEmpty(), qPrintable("pill close buttons Escape does not press: " + missing.join(", ")));
    }

    // Every view that scrolls carries the app's own scroll bar (AppScrollBar,
    // whose handle keeps a size a pointer can take on a list of thousands of
    // rows) rather than the style's, whose handle shrinks with the list. A
    // ScrollView makes both of its bars unless given them; a Flickable or a
    // list shows the bar attached to it. A bar set up as the style's
    // ("ScrollBar.vertical.policy") or made apart ("ScrollBar {") is the
    // style's too.
    void scrollingViewsHaveTheAppsScrollBar()
    {
        static const QRegularExpression scrolling(
            QStringLiteral(R"((?:^|[\s:;])(ScrollView|ListView|RowList|Flickable|GridView|TableView)\s*\{)"));
        static const QRegularExpression ours(QStringLiteral(R"(ScrollBar\.(vertical|horizontal)\s*:\s*AppScrollBar\b)"));
        static const QRegularExpression vertical(QStringLiteral(R"(ScrollBar\.vertical\s*:\s*AppScrollBar\b)"));
        static const QRegularExpression horizontal(QStringLiteral(R"(ScrollBar\.horizontal\s*:\s*AppScrollBar\b)"));
        static const QRegularExpression styles(QStringLiteral(
            R"((?:^|[\s:;])(?:ScrollBar|ScrollIndicator)\s*\{|ScrollBar\.(?:vertical|horizontal)\s*(?:\.|:(?!\s*AppScrollBar\b)))"));
        QStringList missing;
        int seen = 0;
        bool sharedFound = false;
        for (const View &v : views()) {
            if (v.name == QLatin1String("AppScrollBar.qml")) {
                sharedFound = v.text.contains(QLatin1String("minimumSize"));
                continue;
            }
            // The shared list: each list made from it carries the bar.
            if (v.name == QLatin1String("RowList.qml"))
                continue;
            for (auto m = scrolling.globalMatch(v.text); m.hasNext();) {
                const auto match = m.next();
                const int open = int(match.capturedEnd()) - 1;
                ++seen;
                // A file made of a shared list: the views using it give it the bar.
                if (match.captured(1) == QLatin1String("RowList") && match.capturedStart(1) > 0
                    && v.text.at(match.capturedStart(1) - 1) == QLatin1Char('\n'))
                    continue;
                const bool both = match.captured(1) == QLatin1String("ScrollView");
                if (both ? !(hasOwn(v, open, vertical) && hasOwn(v, open, horizontal)) : !hasOwn(v, open, ours))
                    missing << QStringLiteral("%1:%2 %3").arg(v.name).arg(SourceFiles::lineAt(v.text, open)).arg(match.captured(1));
            }
            for (auto m = styles.globalMatch(v.text); m.hasNext();) {
                const int at = int(m.next().capturedStart());
                // Not in a comment.
                const int lineStart = int(v.text.lastIndexOf('\n', at)) + 1;
                if (v.text.mid(lineStart, at - lineStart).contains(QLatin1String("//")))
                    continue;
                missing << QStringLiteral("%1:%2 the style's scroll bar").arg(v.name).arg(SourceFiles::lineAt(v.text, at));
            }
        }
        missing.removeDuplicates();
        QVERIFY2(sharedFound, "AppScrollBar.qml keeps a minimum handle size");
        QVERIFY2(seen > 20, "the scrolling views were found");
        QVERIFY2(missing.isEmpty(), qPrintable("scrolling views without the app's scroll bar: " + missing.join(", ")));
    }

    // A control that brings more rows into a list goes with the rows it
    // stood after, or moves below the new ones, and the keyboard that pressed
    // it would be left nowhere: each hands it on to the first new row
    // (MoreRows, which asks for the rows). Such a control is found by what
    // it calls (a model's "showMore", "showMorePeople", "loadOlder":
    // "more", "older", "earlier" or "later" in the name) or what it says
    // (its text, title or tip: the word "more", "older" or "earlier", or a
    // model's text so named); it must be inside a MoreRows, or be listed
    // with why it brings no rows.
    void controlsThatBringMoreRowsHandOnTheKeyboard()
    {
        static const QHash<QString, QString> bringsNoRows = {
            {"ActionBar.qml: syncMoreApps", "fills the \"More apps\" submenu as it opens"},
            {"ActionBar.qml: \"More apps\"", "a submenu of the bar's menu"},
            {"DoItMenu.qml: syncMoreApps", "fills the \"More apps\" submenu as it opens"},
            {"DoItMenu.qml: \"More apps\"", "a submenu of the menu"},
            {"AskDock.qml: \"Earlier chats\"", "the tip of the button opening the menu of earlier chats"},
            {"TurnView.qml: \"Say more\"", "asks the agent a follow-up question"},
            {"EngineEditorView.qml: \"More\"", "the tip of the editor's menu button"},
            {"PromisesPillView.qml: completeLater", "\"Later\": snoozes a promise until tomorrow"},
            {"CalendarCard.qml: earlier", "shows the days before in place of these: the arrow stays, and keeps "
                                          "the keyboard on the first page"},
            {"CalendarCard.qml: later", "shows the days after in place of these: the arrow stays, and keeps the "
                                        "keyboard on the last page"},
        };
        static const QRegularExpression call(QStringLiteral(R"(\b(\w+)\.(\w+)\s*\()"));
        static const QRegularExpression says(QStringLiteral(R"(\b(?:text|title|help)\s*:\s*([^\n;]*))"));
        static const QRegularExpression literal(QStringLiteral(R"("[^"\n]*\b(?:[Mm]ore|[Oo]lder|[Ee]arlier)\b[^"\n]*")"));
        static const QRegularExpression member(QStringLiteral(R"(\.(\w+))"));
        static const QRegularExpression moreRows(QStringLiteral(R"(\bMoreRows\s*\{)"));
        static const QRegularExpression view(QStringLiteral(R"(view\s*:)"));
        static const QSet<QString> words = {"more", "older", "earlier", "later"};
        const auto named = [](const QString &name, bool later) {
            static const QRegularExpression part(QStringLiteral("[A-Z]?[a-z]+"));
            for (auto m = part.globalMatch(name); m.hasNext();) {
                const QString word = m.next().captured().toLower();
                if (words.contains(word) && (later || word != QLatin1String("later")))
                    return true;
            }
            return false;
        };
        QList<SourceFiles::Found> found;
        int handed = 0;
        for (const View &v : views()) {
            // Inside a MoreRows, or a control holding one of its own.
            const auto handsOn = [&v](int at) {
                for (int open = objectAround(v, at); open >= 0; open = objectAround(v, open)) {
                    if (hasOwn(v, open, moreRows))
                        return true;
                    const QString before = v.text.mid(std::max(0, open - 40), std::min(40, open) + 1);
                    if (before.contains(moreRows))
                        return true;
                }
                return false;
            };
            const QString code = withoutComments(v.text);
            QList<std::pair<int, QString>> places;
            for (auto m = call.globalMatch(code); m.hasNext();) {
                const auto match = m.next();
                // Qt.callLater is no control's.
                if (match.captured(1) != QLatin1String("Qt") && named(match.captured(2), true))
                    places.append({int(match.capturedStart(2)), match.captured(2)});
            }
            for (auto m = says.globalMatch(code); m.hasNext();) {
                const auto match = m.next();
                for (auto l = literal.globalMatch(match.captured(1)); l.hasNext();) {
                    const auto inner = l.next();
                    places.append({int(match.capturedStart(1) + inner.capturedStart()), inner.captured()});
                }
                for (auto n = member.globalMatch(match.captured(1)); n.hasNext();) {
                    const auto inner = n.next();
                    if (named(inner.captured(1), false))
                        places.append({int(match.capturedStart(1) + inner.capturedStart(1)), inner.captured(1)});
                }
            }
            for (const auto &[at, what] : places) {
                if (handsOn(at)) {
                    ++handed;
                    continue;
                }
                const QString key = v.name + QStringLiteral(": ") + what;
                found.append({key, QStringLiteral("%1 (%2:%3)").arg(key, v.name).arg(SourceFiles::lineAt(v.text, at))});
            }
            // Each says where its rows are made.
            for (auto m = moreRows.globalMatch(code); m.hasNext();) {
                const auto match = m.next();
                QVERIFY2(hasOwn(v, int(match.capturedEnd()) - 1, view),
                         qPrintable(QStringLiteral("a MoreRows without its view: %1:%2")
                                        .arg(v.name)
                                        .arg(SourceFiles::lineAt(v.text, int(match.capturedStart())))));
            }
        }
        // Search's "Show N more matches", Today's "Show older notes", a
        // company's "Show N more people": each called and said.
        QVERIFY2(handed >= 5, qPrintable(QString::number(handed)));
        const QString mismatch = SourceFiles::tableMismatch(
            found, bringsNoRows, QStringLiteral("controls that bring more rows without MoreRows (put one in the control, "
                                                "or list why it brings none)"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // Every window the app makes for a view follows the keyboard.
    void windowsFollowTheKeyboard()
    {
        static const QRegularExpression makesWindow(
            QStringLiteral(R"(make_unique<(QQuickView|QQuickWindow|\w*View)>|new (QQuickView|QQuickWindow)\b)"));
        QStringList missing;
        int seen = 0;
        for (const SourceFiles::File &file : SourceFiles::files(SourceFiles::srcRoot(), {".cpp"})) {
            const QString &text = file.text;
            const int made = int(text.count(makesWindow));
            if (made == 0)
                continue;
            seen += made;
            if (text.count(QStringLiteral("KeyboardFocus::follow(")) < made)
                missing << file.name;
        }
        QVERIFY2(seen >= 4, "the windows were found");
        QVERIFY2(missing.isEmpty(), qPrintable("windows without the keyboard's ring and keys: " + missing.join(", ")));
    }
};

QTEST_GUILESS_MAIN(TestKeyboardReach)
#include "test_keyboard_reach.moc"
