#include "source_files.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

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
