// Every text item of every view (Text and Label, and the views and inline
// components built on them) that shows anything but a
// fixed text of the app's own says how to read it: an agent's error, a
// title, a file name or a note is shown as typed (Text.PlainText), and rich
// or markdown text only where a view means to render it. Qt's own default
// for Text reads a "<b>" or "&amp;" in such a text as markup.
//
// The views are read as source: each object is found with its own bindings
// (not those of the objects inside it), so a view added later is walked too.
#include "source_files.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QtTest>

#include <functional>

namespace {

// A QML object: its type, its own bindings (name → value text) and where it starts.
struct QmlObject
{
    QString type;
    QHash<QString, QString> bindings;
    int line = 0;
};

// A small reader of QML source: objects, inline components and bindings;
// strings, comments and JavaScript blocks are stepped over.
class QmlScan
{
public:
    explicit QmlScan(const QString &text) : s_(text) {}

    QList<QmlObject> objects;
    QHash<QString, QmlObject> components;  // inline "component Name: Type { … }"
    std::optional<QmlObject> root;

    void run()
    {
        while (skipSpace() && i_ < s_.size()) {
            const QString word = identifier();
            if (word.isEmpty()) {
                ++i_;
                continue;
            }
            if (word == "import" || word == "pragma") {
                skipToLineEnd();
                continue;
            }
            skipSpace();
            if (peek() == '{') {
                root = object(word);
                continue;
            }
        }
    }

private:
    QChar peek(int ahead = 0) const { return i_ + ahead < s_.size() ? s_.at(i_ + ahead) : QChar(); }

    int lineAt(qsizetype at) const { return int(s_.left(at).count('\n')) + 1; }

    // Spaces, line breaks and comments; false at the end.
    bool skipSpace(bool stopAtBreak = false)
    {
        while (i_ < s_.size()) {
            const QChar c = s_.at(i_);
            if (c == '\n' && stopAtBreak)
                return true;
            if (c.isSpace()) {
                ++i_;
            } else if (c == '/' && peek(1) == '/') {
                skipToLineEnd();
            } else if (c == '/' && peek(1) == '*') {
                const qsizetype end = s_.indexOf("*/", i_ + 2);
                i_ = end < 0 ? s_.size() : end + 2;
            } else {
                return true;
            }
        }
        return false;
    }

    void skipToLineEnd()
    {
        while (i_ < s_.size() && s_.at(i_) != '\n')
            ++i_;
    }

    QString identifier()
    {
        const qsizetype start = i_;
        while (i_ < s_.size() && (s_.at(i_).isLetterOrNumber() || s_.at(i_) == '_' || s_.at(i_) == '.'))
            ++i_;
        return s_.mid(start, i_ - start);
    }

    void skipString()
    {
        const QChar quote = s_.at(i_++);
        while (i_ < s_.size() && s_.at(i_) != quote) {
            if (s_.at(i_) == '\\')
                ++i_;
            ++i_;
        }
        ++i_;
    }

    // A balanced run from an opening bracket to its closing one.
    void skipBalanced()
    {
        int depth = 0;
        while (i_ < s_.size()) {
            const QChar c = s_.at(i_);
            if (c == '"' || c == '\'' || c == '`') {
                skipString();
                continue;
            }
            if (c == '/' && (peek(1) == '/' || peek(1) == '*')) {
                skipSpace();
                continue;
            }
            ++i_;
            if (c == '{' || c == '(' || c == '[')
                ++depth;
            else if ((c == '}' || c == ')' || c == ']') && --depth == 0)
                return;
        }
    }

    // A binding's value: up to the end of its statement (a line break or
    // ";" outside brackets, unless the expression goes on).
    QString value()
    {
        const qsizetype start = i_;
        while (i_ < s_.size()) {
            const QChar c = s_.at(i_);
            if (c == '"' || c == '\'' || c == '`') {
                skipString();
            } else if (c == '{' || c == '(' || c == '[') {
                skipBalanced();
            } else if (c == '/' && (peek(1) == '/' || peek(1) == '*')) {
                const qsizetype before = i_;
                skipSpace(true);
                if (i_ == before)
                    ++i_;
            } else if (c == ';' || c == '}') {
                break;
            } else if (c == '\n') {
                const QString sofar = s_.mid(start, i_ - start).trimmed();
                const qsizetype save = i_;
                skipSpace();
                const QChar next = peek();
                static const QString continuing = QStringLiteral("+-*/?:&|.,(=<>!");
                if ((!sofar.isEmpty() && continuing.contains(sofar.back())) || continuing.contains(next))
                    continue;
                i_ = save;
                break;
            } else {
                ++i_;
            }
        }
        return s_.mid(start, i_ - start).trimmed();
    }

    QmlObject object(const QString &type)
    {
        QmlObject o;
        o.type = type;
        o.line = lineAt(i_);
        ++i_;  // "{"
        while (skipSpace() && i_ < s_.size()) {
            const QChar c = peek();
            if (c == '}') {
                ++i_;
                break;
            }
            if (c == ';' || c == ',') {
                ++i_;
                continue;
            }
            QString word = identifier();
            if (word.isEmpty()) {
                ++i_;
                continue;
            }
            if (word == "function" || word == "signal" || word == "enum") {
                while (i_ < s_.size() && s_.at(i_) != '{' && s_.at(i_) != '(' && s_.at(i_) != '\n')
                    ++i_;
                if (peek() == '(')
                    skipBalanced();
                skipSpace(true);
                if (peek() == ':') {  // a return type
                    ++i_;
                    skipSpace(true);
                    identifier();
                    skipSpace(true);
                }
                if (peek() == '{')
                    skipBalanced();
                continue;
            }
            if (word == "component") {
                skipSpace();
                const QString name = identifier();
                skipSpace();
                if (peek() == ':')
                    ++i_;
                skipSpace();
                const QString base = identifier();
                skipSpace();
                if (peek() == '{')
                    components.insert(name, object(base));
                continue;
            }
            // "readonly property type name", "required property …", "default property …"
            while (word == "readonly" || word == "required" || word == "default" || word == "property") {
                skipSpace();
                const QString next = identifier();
                if (word == "property") {
                    skipSpace();
                    if (peek() == '<') {  // list<Type>
                        while (i_ < s_.size() && s_.at(i_) != '>')
                            ++i_;
                        ++i_;
                        skipSpace();
                    }
                    word = identifier();
                    break;
                }
                word = next;
            }
            skipSpace(true);
            if (peek() == '{') {  // a child object, or "Behavior on x {"
                object(word);
                continue;
            }
            if (peek() == 'o' && s_.mid(i_, 3) == "on ") {
                i_ += 3;
                skipSpace();
                identifier();
                skipSpace();
                if (peek() == '{')
                    object(word);
                continue;
            }
            if (peek() != ':')
                continue;
            ++i_;
            skipSpace(true);
            // A value that is an object ("contentItem: Text { … }").
            const qsizetype save = i_;
            const QString maybeType = identifier();
            skipSpace(true);
            if (!maybeType.isEmpty() && maybeType.at(0).isUpper() && peek() == '{') {
                object(maybeType);
                continue;
            }
            i_ = save;
            o.bindings.insert(word, value());
        }
        objects << o;
        return o;
    }

    const QString &s_;
    qsizetype i_ = 0;
};

// A value of string literals only ("Save", "a" + "b", qsTr("x")), or a
// choice between such values (c ? "On" : "Off"): the app's own words.
bool fixedText(const QString &value)
{
    // One string in double or single quotes, escapes allowed.
    const QString string = QStringLiteral("(\"([^\"\\\\]|\\\\.)*\"|\x27([^\x27\\\\]|\\\\.)*\x27)");
    static const QRegularExpression literal(QStringLiteral("^\\s*(qsTr\\()?\\s*") + string
                                            + QStringLiteral("\\s*\\)?\\s*(\\+\\s*") + string + QStringLiteral("\\s*)*$"));
    if (literal.match(value).hasMatch())
        return true;
    // The first "?" outside strings and brackets, and its ":".
    int depth = 0, nested = 0;
    qsizetype question = -1;
    QChar quote;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (!quote.isNull()) {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = QChar();
        } else if (c == '"' || c == '\x27') {
            quote = c;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            --depth;
        } else if (depth == 0 && c == '?') {
            if (question < 0)
                question = i;
            else
                ++nested;
        } else if (depth == 0 && c == ':' && question >= 0) {
            if (nested-- == 0)
                return fixedText(value.mid(question + 1, i - question - 1)) && fixedText(value.mid(i + 1));
        }
    }
    return false;
}

// Text and Label read their text as markup when it looks like some; TextEdit
// and TextArea show plain text unless told otherwise.
const QStringList kTextTypes{"Text", "Label"};

} // namespace

class TextFormatsTest : public QObject
{
    Q_OBJECT
private slots:
    void scannerFindsOwnBindings()
    {
        const QString sample = QStringLiteral(
            "import QtQuick\n"
            "Item {\n"
            "    component Note: Text { font.pixelSize: 12 }\n"
            "    function f(a) { return { text: a } }\n"
            "    Text { text: \"fixed\" + \x27too\x27; color: \"red\" }\n"
            "    Text {\n"
            "        text: model.title\n"
            "              + \" more\"\n"
            "        MouseArea { property string text: \"inner\" }\n"
            "    }\n"
            "    Note { text: error }\n"
            "    Label { textFormat: Text.PlainText; text: a ? b\n"
            "        : c }\n"
            "}\n");
        QmlScan scan(sample);
        scan.run();
        QVERIFY(scan.root);
        QCOMPARE(scan.components.value("Note").type, QString("Text"));
        QStringList seen;
        for (const QmlObject &o : scan.objects)
            seen << o.type + '=' + o.bindings.value("text") + (o.bindings.contains("textFormat") ? "|fmt" : "");
        QCOMPARE(seen, QStringList({"Text=", "Text=\"fixed\" + \x27too\x27", "MouseArea=\"inner\"", "Text=model.title\n              + \" more\"",
                                    "Note=error", "Label=a ? b\n        : c|fmt", "Item="}));
        QVERIFY(fixedText("\"fixed\" + \x27too\x27"));
        QVERIFY(fixedText("qsTr(\"Save\")"));
        QVERIFY(fixedText("on ? \"\\u25be\" : a ? \"x\" : \"y\""));
        QVERIFY(!fixedText("\"Open \" + folder"));
        QVERIFY(!fixedText("on ? \"a\" : name"));
    }

    // Each text item that shows anything but the app's own fixed words sets
    // its format, itself or through the component it is made from.
    void everyShownTextSaysItsFormat()
    {
        QHash<QString, QmlScan *> scans;
        std::vector<std::unique_ptr<QmlScan>> owned;
        std::vector<std::unique_ptr<QString>> texts;
        for (const SourceFiles::File &file : SourceFiles::filesIn({"ui"}, {".qml"})) {
            texts.push_back(std::make_unique<QString>(file.text));
            owned.push_back(std::make_unique<QmlScan>(*texts.back()));
            owned.back()->run();
            const QString name = QFileInfo(file.path).completeBaseName();
            QVERIFY2(owned.back()->root, qPrintable(file.path));
            scans.insert(name, owned.back().get());
        }
        QVERIFY(scans.size() > 150);

        // Does a type show text, and does its definition set the format?
        std::function<std::optional<bool>(const QString &, const QHash<QString, QmlObject> &, int)> textType =
            [&](const QString &type, const QHash<QString, QmlObject> &local, int depth) -> std::optional<bool> {
            if (depth > 8)
                return std::nullopt;
            if (kTextTypes.contains(type))
                return false;
            const QmlObject *definition = nullptr;
            if (const auto it = local.constFind(type); it != local.constEnd())
                definition = &*it;
            else if (scans.contains(type))
                definition = &*scans.value(type)->root;
            if (!definition)
                return std::nullopt;
            const auto base = textType(definition->type, local.contains(type) ? local : scans.value(type)->components,
                                       depth + 1);
            if (!base)
                return std::nullopt;
            return *base || definition->bindings.contains("textFormat");
        };

        QStringList unsaid;
        int walked = 0;
        for (auto scan = scans.cbegin(); scan != scans.cend(); ++scan) {
            for (const QmlObject &o : scan.value()->objects) {
                const auto kind = textType(o.type, scan.value()->components, 0);
                if (!kind)
                    continue;
                ++walked;
                if (*kind || o.bindings.contains("textFormat") || !o.bindings.contains("text"))
                    continue;
                if (fixedText(o.bindings.value("text")))
                    continue;
                unsaid << QStringLiteral("%1.qml:%2 %3 { text: %4 }")
                              .arg(scan.key())
                              .arg(o.line)
                              .arg(o.type, o.bindings.value("text").simplified());
            }
        }
        QVERIFY(walked > 300);
        unsaid.sort();
        for (const QString &place : unsaid)
            qWarning("no text format: %s", qPrintable(place));
        QVERIFY2(unsaid.isEmpty(), qPrintable(QString::number(unsaid.size()) + " text items without a format"));
    }

    // Qt Quick's software renderer (a display without a graphics card) leaves
    // stray lines over other words when a text drawn with a strike-through
    // decoration is laid out again. So no view draws one: struck words are
    // drawn by StruckText.qml (or lines of a view's own) instead. Read as
    // source, every view and every file that builds text for one:
    // - no font.strikeout, no line-through, <s>, <strike> or <del>, except
    //   in the markdown converter, whose output only rich-text TextEdits show;
    // - every rich-text TextEdit is a StruckText, which takes a rich text's
    //   own strike-through off its document and draws it as lines.
    // Pictures painted with QPainter (slide images) are not drawn by it.
    void noTextIsStruckByItsRenderer()
    {
        static const QRegularExpression strike(
            R"(line-through|<\s*/?\s*(s|strike|del)\s*>|\bstrikeout\s*:|setFontStrikeOut\s*\(\s*(?!false)|setStrikeOut\s*\(\s*(?!false))",
            QRegularExpression::CaseInsensitiveOption);
        const QStringList painted{"ui/handoffs/slide_canvas.cpp"};
        const QStringList markdown{"ui/kit/markdown_inline.cpp"};
        QStringList found;
        int files = 0;
        for (const SourceFiles::File &file : SourceFiles::filesIn({"ui", "dictation", "app"}, {".qml", ".cpp", ".h"})) {
            const QString &name = file.name;
            if (painted.contains(name) || markdown.contains(name))
                continue;
            ++files;
            const QStringList lines = file.text.split('\n');
            for (int i = 0; i < lines.size(); ++i) {
                const QString line = lines[i].trimmed();
                if (line.startsWith("//") || line.startsWith("*") || line.startsWith("/*"))
                    continue;
                if (strike.match(line.section("//", 0, 0)).hasMatch())
                    found << QStringLiteral("%1:%2 %3").arg(name).arg(i + 1).arg(line);
            }
        }
        QVERIFY(files > 400);

        int rich = 0;
        for (const SourceFiles::File &file : SourceFiles::filesIn({"ui"}, {".qml"})) {
            const QString &text = file.text;
            QmlScan scan(text);
            scan.run();
            for (const QmlObject &o : scan.objects) {
                const QString format = o.bindings.value("textFormat");
                if (!format.contains("RichText") && !format.contains("MarkdownText") && !format.contains("AutoText"))
                    continue;
                if (o.type == "StruckText") {
                    ++rich;
                } else if (o.type == "TextEdit" || o.type == "TextArea") {
                    found << QStringLiteral("%1:%2 a rich %3 that is not a StruckText")
                                 .arg(QFileInfo(file.path).fileName())
                                 .arg(o.line)
                                 .arg(o.type);
                }
            }
        }
        for (const QString &place : found)
            qWarning("struck by the text renderer: %s", qPrintable(place));
        QVERIFY2(found.isEmpty(), qPrintable(QString::number(found.size()) + " texts struck through by the renderer"));
        QVERIFY(rich >= 8);
    }
};

QTEST_GUILESS_MAIN(TextFormatsTest)
#include "test_text_formats.moc"
