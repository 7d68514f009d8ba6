/*
 * Turns inline markdown into styled runs, and those runs into rich text or plain text. Parser
 * reads the text once from left to right into a linked list of items, where emphasis runs and "["
 * stay provisional until a later character settles them. A "]" that completes a link pairs the
 * emphasis inside the link text at once; the rest is paired when the end of the text is reached.
 * parse() then walks the finished list, keeping track of the styles in force, and merges
 * neighbours of equal style. toRichText() and plainText() work on runs alone and know nothing of
 * markdown.
 */
#include "ui/kit/markdown_inline.h"

#include <QRegularExpression>
#include <QUrl>

#include <array>
#include <iterator>
#include <list>

namespace MarkdownInline {

namespace {

enum class Style { emphasis, strong, strike };

// One piece of the parsed text. A std::list holds the items, because the parser keeps iterators to
// openers and closers while it inserts markers between them, and list iterators survive insertion.
struct Item
{
    // A delimiter keeps this type to the end, and what is left of its content is shown as text. A
    // bracket becomes linkOpen when its link is complete, or text when a "]" finds that it cannot
    // be one.
    enum Type { text, delimiter, open, close, code, linkOpen, linkClose, bracket };
    Type type = text;
    QString content;       // text, code, or the delimiter run's characters
    QChar delimChar;
    int count = 0;          // delimiter characters still unmatched
    // The length of the run as written. It stays fixed while count falls, because the
    // multiple-of-three test in processEmphasis depends on the full run and not on what is left of
    // it.
    int originalCount = 0;
    bool canOpen = false;
    bool canClose = false;
    bool active = true;     // delimiter still on the stack / bracket still usable
    Style style = Style::emphasis;
    QString href;           // linkOpen: the target ("" when not clickable)
};

using Items = std::list<Item>;

bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) || (u >= 0x7B && u <= 0x7E);
}

// Symbols count as punctuation too, so a currency sign next to a "*" affects whether it opens or
// closes just as a quotation mark does.
bool isPunctuation(QChar c)
{
    return isAsciiPunctuation(c) || c.isPunct() || c.isSymbol();
}

// A null QChar stands for the start or end of the text in delimiterRun, and both count as white
// space there. A "*" at the very start can therefore open, but not close.
bool isWhite(QChar c)
{
    return c.isNull() || c.isSpace();
}

// Holds a reference to the text, which must outlive the parser. Good for one run, since run()
// moves the items out.
class Parser
{
public:
    explicit Parser(const QString &text) : s_(text) {}

    Items run()
    {
        // Each handler moves pos_ past what it consumed. autolink() and entity() return false with
        // pos_ unmoved when nothing matches, so the character falls through to the last branch and
        // becomes plain text.
        while (pos_ < s_.size()) {
            const QChar c = s_.at(pos_);
            if (c == QLatin1Char('\\'))
                escape();
            else if (c == QLatin1Char('`'))
                codeSpan();
            else if (c == QLatin1Char('*') || c == QLatin1Char('_') || c == QLatin1Char('~'))
                delimiterRun(c);
            else if (c == QLatin1Char('['))
                openBracket();
            else if (c == QLatin1Char(']'))
                closeBracket();
            else if (c == QLatin1Char('<') && autolink())
                continue;
            else if (c == QLatin1Char('&') && entity())
                continue;
            else
                appendText(QString(c)), ++pos_;
        }
        processEmphasis(items_.begin());
        return std::move(items_);
    }

private:
    // Joins onto a text item at the end of the list, so ordinary characters arriving one by one
    // make one item, and the two halves of a surrogate pair end up side by side again.
    void appendText(const QString &text)
    {
        if (!items_.empty() && items_.back().type == Item::text)
            items_.back().content += text;
        else
            items_.push_back({Item::text, text});
    }

    // An escaped character goes straight into the text and so never reaches the handlers: "\*"
    // cannot open emphasis. Before anything but ASCII punctuation the backslash itself is kept,
    // and the next character is read as usual.
    void escape()
    {
        if (pos_ + 1 < s_.size() && isAsciiPunctuation(s_.at(pos_ + 1))) {
            appendText(QString(s_.at(pos_ + 1)));
            pos_ += 2;
        } else {
            appendText(QStringLiteral("\\"));
            ++pos_;
        }
    }

    // The content is cut from the source as it stands, so escapes, entities and emphasis inside it
    // are not interpreted. In "``a`b``" the opening run has n = 2, the single backtick has m = 1
    // and is skipped, and the content is "a`b".
    void codeSpan()
    {
        qsizetype n = 0;
        while (pos_ + n < s_.size() && s_.at(pos_ + n) == QLatin1Char('`'))
            ++n;
        // Find a closing run of exactly n backticks.
        qsizetype i = pos_ + n;
        while (i < s_.size()) {
            if (s_.at(i) != QLatin1Char('`')) {
                ++i;
                continue;
            }
            qsizetype m = 0;
            while (i + m < s_.size() && s_.at(i + m) == QLatin1Char('`'))
                ++m;
            if (m == n) {
                QString content = s_.mid(pos_ + n, i - pos_ - n);
                // One blank is taken off each side, which lets a span begin or end with a
                // backtick: "`` `a` ``" gives "`a`". A span of nothing but blanks keeps them all.
                const bool allSpaces = content.trimmed().isEmpty();
                if (!allSpaces && content.size() >= 2 && content.front() == QLatin1Char(' ')
                    && content.back() == QLatin1Char(' '))
                    content = content.mid(1, content.size() - 2);
                items_.push_back({Item::code, content});
                pos_ = i + m;
                return;
            }
            i += m;
        }
        // The whole run is passed over as text. Advancing by one character instead would try the
        // same backticks again as a shorter opening run.
        appendText(QString(n, QLatin1Char('`')));
        pos_ += n;
    }

    void delimiterRun(QChar c)
    {
        qsizetype n = 0;
        while (pos_ + n < s_.size() && s_.at(pos_ + n) == c)
            ++n;
        const QChar before = pos_ > 0 ? s_.at(pos_ - 1) : QChar();
        const QChar after = pos_ + n < s_.size() ? s_.at(pos_ + n) : QChar();
        // A run can open when text follows it directly, and close when text comes directly before
        // it. Punctuation on that side counts only if the other side is white space or
        // punctuation: in a*"b" the star follows a letter and precedes a quotation mark, so it
        // cannot open.
        const bool left = !isWhite(after) && (!isPunctuation(after) || isWhite(before) || isPunctuation(before));
        const bool right = !isWhite(before) && (!isPunctuation(before) || isWhite(after) || isPunctuation(after));

        Item item{Item::delimiter, QString(n, c)};
        item.delimChar = c;
        item.count = item.originalCount = int(n);
        // Underscores inside a word do nothing: in "snake_case" the run has letters on both sides,
        // so left and right are both true and both flags come out false. A "*" in the same place
        // could open or close.
        if (c == QLatin1Char('_')) {
            item.canOpen = left && (!right || isPunctuation(before));
            item.canClose = right && (!left || isPunctuation(after));
        } else {
            item.canOpen = left;
            item.canClose = right;
        }
        if (c == QLatin1Char('~') && n > 2)
            item.canOpen = item.canClose = false;  // only ~ and ~~ strike through
        items_.push_back(item);
        pos_ += n;
    }

    void openBracket()
    {
        items_.push_back({Item::bracket, QStringLiteral("[")});
        ++pos_;
    }

    void closeBracket()
    {
        // The nearest usable "[" opener.
        auto opener = items_.end();
        for (auto it = items_.end(); it != items_.begin();) {
            --it;
            if (it->type == Item::bracket) {
                opener = it;
                break;
            }
        }
        // An opener that was switched off by a later link still uses up this "]". Turning it into
        // text lets the next "]" look further back.
        if (opener == items_.end() || !opener->active) {
            if (opener != items_.end())
                opener->type = Item::text;  // an inactive "[" is plain text
            appendText(QStringLiteral("]"));
            ++pos_;
            return;
        }
        // Filled in as the tail is read, even when the tail turns out to be invalid, so it is used
        // only once end is known to be valid.
        QString destination;
        const qsizetype end = inlineLinkTail(pos_ + 1, destination);
        if (end < 0) {
            opener->type = Item::text;
            appendText(QStringLiteral("]"));
            ++pos_;
            return;
        }
        // Must come before the link is closed and over the link text alone: it pairs the emphasis
        // inside and switches off what is left, so no delimiter in the link text can pair with one
        // outside it.
        processEmphasis(std::next(opener));
        opener->type = Item::linkOpen;
        opener->content.clear();
        // A target that is not clickable leaves href empty. The brackets and the target vanish all
        // the same, and the link text is shown unlinked.
        opener->href = isClickable(destination) ? destination : QString();
        items_.push_back({Item::linkClose});
        // Links never nest: earlier "[" openers become plain text.
        for (auto it = items_.begin(); it != opener; ++it) {
            if (it->type == Item::bracket)
                it->active = false;
        }
        pos_ = end;
    }

    // Parses "(destination "title")" starting at i; returns the index after
    // ")" or -1. The destination has its backslash escapes resolved.
    qsizetype inlineLinkTail(qsizetype i, QString &destination) const
    {
        if (i >= s_.size() || s_.at(i) != QLatin1Char('('))
            return -1;
        ++i;
        auto skipSpace = [&] {
            while (i < s_.size() && (s_.at(i) == QLatin1Char(' ') || s_.at(i) == QLatin1Char('\t') || s_.at(i) == QLatin1Char('\n')))
                ++i;
        };
        skipSpace();
        // In angle brackets the destination may hold blanks and unbalanced parentheses, but no
        // line feed and no unescaped "<".
        if (i < s_.size() && s_.at(i) == QLatin1Char('<')) {
            ++i;
            while (i < s_.size() && s_.at(i) != QLatin1Char('>')) {
                const QChar c = s_.at(i);
                if (c == QLatin1Char('\n') || c == QLatin1Char('<'))
                    return -1;
                if (c == QLatin1Char('\\') && i + 1 < s_.size() && isAsciiPunctuation(s_.at(i + 1)))
                    ++i;
                destination += s_.at(i++);
            }
            if (i >= s_.size())
                return -1;
            ++i;
        } else {
            // Parentheses may appear unescaped in a bare destination as long as they balance. In
            // "(a(b)c)" the inner pair takes depth to 1 and back to 0, and the last ")" meets
            // depth 0 and ends the destination "a(b)c".
            int depth = 0;
            while (i < s_.size()) {
                const QChar c = s_.at(i);
                if (c.isSpace() || c.category() == QChar::Other_Control)
                    break;
                if (c == QLatin1Char('\\') && i + 1 < s_.size() && isAsciiPunctuation(s_.at(i + 1))) {
                    destination += s_.at(i + 1);
                    i += 2;
                    continue;
                }
                if (c == QLatin1Char('('))
                    ++depth;
                if (c == QLatin1Char(')')) {
                    if (depth == 0)
                        break;
                    --depth;
                }
                destination += c;
                ++i;
            }
            if (depth != 0)
                return -1;
        }
        const qsizetype beforeTitle = i;
        skipSpace();
        // A title needs white space before it, hence the comparison with beforeTitle. It is only
        // checked for its closing character and then dropped, as runs have no place for it.
        if (i < s_.size() && i > beforeTitle
            && (s_.at(i) == QLatin1Char('"') || s_.at(i) == QLatin1Char('\'') || s_.at(i) == QLatin1Char('('))) {
            const QChar close = s_.at(i) == QLatin1Char('(') ? QLatin1Char(')') : s_.at(i);
            ++i;
            while (i < s_.size() && s_.at(i) != close) {
                if (s_.at(i) == QLatin1Char('\\') && i + 1 < s_.size())
                    ++i;
                ++i;
            }
            if (i >= s_.size())
                return -1;
            ++i;
            skipSpace();
        }
        if (i >= s_.size() || s_.at(i) != QLatin1Char(')'))
            return -1;
        return i + 1;
    }

    // Both patterns start with \G, which ties the match to pos_; without it they would find a link
    // further on and skip the text before it. A matched address with another scheme, such as ftp,
    // loses its angle brackets and is shown as plain text.
    bool autolink()
    {
        static const QRegularExpression uri(QStringLiteral("\\G<([A-Za-z][A-Za-z0-9+.\\-]{1,31}:[^\\s<>\\x00-\\x1F]*)>"));
        static const QRegularExpression email(QStringLiteral(
            "\\G<([A-Za-z0-9.!#$%&'*+/=?^_`{|}~\\-]+@[A-Za-z0-9](?:[A-Za-z0-9\\-]{0,61}[A-Za-z0-9])?"
            "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9\\-]{0,61}[A-Za-z0-9])?)*)>"));
        QRegularExpressionMatch m = uri.match(s_, pos_);
        QString target;
        QString shown;
        if (m.hasMatch()) {
            target = shown = m.captured(1);
        } else {
            m = email.match(s_, pos_);
            if (!m.hasMatch())
                return false;
            shown = m.captured(1);
            target = QStringLiteral("mailto:") + shown;
        }
        Item open{Item::linkOpen};
        open.href = isClickable(target) ? target : QString();
        items_.push_back(open);
        items_.push_back({Item::text, shown});
        items_.push_back({Item::linkClose});
        pos_ = m.capturedEnd(0);
        return true;
    }

    // The decoded character is added as text, so "&#42;" shows a star that cannot start emphasis.
    // Names outside the short list do not match and stay as written.
    bool entity()
    {
        static const QRegularExpression re(QStringLiteral("\\G&(?:#([0-9]{1,7})|#[xX]([0-9A-Fa-f]{1,6})|(amp|lt|gt|quot|apos|nbsp));"));
        const QRegularExpressionMatch m = re.match(s_, pos_);
        if (!m.hasMatch())
            return false;
        char32_t cp = 0;
        if (m.capturedLength(1))
            cp = m.captured(1).toUInt();
        else if (m.capturedLength(2))
            cp = m.captured(2).toUInt(nullptr, 16);
        else {
            static const QHash<QString, char32_t> named = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'},
                                                           {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}};
            cp = named.value(m.captured(3));
        }
        // Zero, surrogates and values beyond the Unicode range are not characters that can be
        // shown, so the replacement character stands in for them.
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        appendText(QString::fromUcs4(&cp, 1));
        pos_ = m.capturedEnd(0);
        return true;
    }

    // Matches emphasis delimiters from `bottom` to the end of the list.
    void processEmphasis(Items::iterator bottom)
    {
        auto isDelim = [](const Item &item) { return item.type == Item::delimiter && item.active; };
        // Per delimiter kind and closer length mod 3: where the search for an
        // opener may stop early because nothing below can match.
        std::array<Items::iterator, 9> openersBottom;
        openersBottom.fill(bottom);
        // Gives 0 to 8, three slots for each kind. Whether an opener fits depends on the closer's
        // length modulo 3, so a failed search for one length must not cut short the search for
        // another.
        auto kindIndex = [](const Item &closer) {
            const int kind = closer.delimChar == QLatin1Char('*') ? 0 : closer.delimChar == QLatin1Char('_') ? 1 : 2;
            return kind * 3 + closer.originalCount % 3;
        };

        for (auto closer = bottom; closer != items_.end();) {
            if (!isDelim(*closer) || !closer->canClose) {
                ++closer;
                continue;
            }
            const int slot = kindIndex(*closer);
            auto found = items_.end();
            for (auto it = closer; it != openersBottom[slot];) {
                --it;
                if (!isDelim(*it) || it->delimChar != closer->delimChar || !it->canOpen)
                    continue;
                // Tildes pair only with a run of the same length and are used up whole, so "~~a~"
                // stays literal.
                if (closer->delimChar == QLatin1Char('~')) {
                    if (it->count != closer->count)
                        continue;
                } else if ((it->canClose || closer->canOpen) && (it->originalCount + closer->originalCount) % 3 == 0
                           && !(it->originalCount % 3 == 0 && closer->originalCount % 3 == 0)) {
                    // In "*foo**bar*" the middle run could open or close, and 1 + 2 is a multiple
                    // of 3, so it pairs with neither single star. The outer stars have 1 + 1 = 2
                    // and pair with each other, leaving "**" as text inside the emphasis.
                    continue;
                }
                found = it;
                break;
            }
            if (found == items_.end()) {
                // The next search for this slot goes back as far as this closer and no further.
                // The closer itself is still looked at, since it may also be an opener for a later
                // one.
                openersBottom[slot] = closer;
                if (!closer->canOpen)
                    closer->active = false;
                ++closer;
                continue;
            }

            Style style;
            int use;
            if (closer->delimChar == QLatin1Char('~')) {
                style = Style::strike;
                use = closer->count;
            } else {
                // Two characters at a time make strong, a single one emphasis. "***a***" is
                // matched twice: first 2 of the 3 on each side, then the remaining 1.
                use = (found->count >= 2 && closer->count >= 2) ? 2 : 1;
                style = use == 2 ? Style::strong : Style::emphasis;
            }
            // Delimiters between the pair can no longer match anything.
            for (auto it = std::next(found); it != closer; ++it) {
                if (it->type == Item::delimiter)
                    it->active = false;
            }
            found->count -= use;
            found->content.chop(use);
            closer->count -= use;
            closer->content.chop(use);
            Item open{Item::open};
            open.style = style;
            Item close{Item::close};
            close.style = style;
            // The markers go right against the text side of both runs. On a second match of the
            // same pair the new markers land outside the earlier ones, so the styles nest
            // properly.
            items_.insert(std::next(found), open);
            items_.insert(closer, close);
            // Used-up delimiters stay in the list as empty text, which keeps
            // every iterator above valid.
            if (found->count == 0)
                found->active = false;
            // A closer with characters left is not passed yet: the loop searches again for another
            // opener, or for the rest of the same one.
            if (closer->count == 0) {
                closer->active = false;
                ++closer;
            }
        }
        // Whatever is left over in this range is literal text from now on.
        for (auto it = bottom; it != items_.end(); ++it) {
            if (it->type == Item::delimiter)
                it->active = false;
        }
    }

    const QString &s_;
    qsizetype pos_ = 0;
    Items items_;
};

// Empty text is dropped before the comparison, so a used-up delimiter neither makes a run nor
// keeps two equal neighbours apart.
void appendRun(QList<Run> &runs, const Run &run)
{
    if (run.text.isEmpty())
        return;
    if (!runs.isEmpty()) {
        Run &last = runs.last();
        if (last.bold == run.bold && last.italic == run.italic && last.strike == run.strike && last.code == run.code
            && last.link == run.link) {
            last.text += run.text;
            return;
        }
    }
    runs.append(run);
}

// `previous` carries the last character across runs, so blank runs stay
// blank runs without turning an ordinary blank between runs unbreakable.
QString escaped(const QString &text, QChar &previous)
{
    // In "a  b" the first blank stays ordinary and the second becomes unbreakable, as rich text
    // would otherwise collapse the two. A blank at the very start is unbreakable too, because
    // previous is still null.
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        case '\n': out += QLatin1String("<br>"); break;
        case ' ':
            // Runs of blanks are kept as written.
            out += (previous == QLatin1Char(' ') || previous.isNull()) ? QLatin1String("&nbsp;") : QLatin1String(" ");
            break;
        default:
            if (c.category() == QChar::Other_Control && c != QLatin1Char('\t'))
                out += QChar(0xFFFD);
            else
                out += c;
        }
        previous = c;
    }
    return out;
}

} // namespace

bool isClickable(const QString &url)
{
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    const QString scheme = url.left(colon).toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

QList<Run> parse(const QString &text)
{
    const Items items = Parser(text).run();
    QList<Run> runs;
    // Counters rather than flags, because the same style can nest: closing an inner strong must
    // not end the outer one.
    int bold = 0, italic = 0, strike = 0;
    QString link;
    for (const Item &item : items) {
        Run run;
        run.bold = bold > 0;
        run.italic = italic > 0;
        run.strike = strike > 0;
        run.link = link;
        switch (item.type) {
        case Item::text:
        case Item::delimiter:
        case Item::bracket:
            run.text = item.content;
            appendRun(runs, run);
            break;
        case Item::code:
            run.text = item.content;
            run.code = true;
            appendRun(runs, run);
            break;
        case Item::open:
        case Item::close: {
            const int step = item.type == Item::open ? 1 : -1;
            if (item.style == Style::strong)
                bold += step;
            else if (item.style == Style::emphasis)
                italic += step;
            else
                strike += step;
            break;
        }
        case Item::linkOpen:
            link = item.href;
            break;
        case Item::linkClose:
            link.clear();
            break;
        }
    }
    return runs;
}

// Each run gets its own complete set of tags, so tags never overlap between runs. The link is
// checked again here because the runs may come from a caller and not from parse().
QString toRichText(const QList<Run> &runs)
{
    QString html;
    QChar previous;
    for (const Run &run : runs) {
        QString piece = escaped(run.text, previous);
        if (run.code)
            piece = QLatin1String("<code>") + piece + QLatin1String("</code>");
        if (run.strike)
            piece = QLatin1String("<s>") + piece + QLatin1String("</s>");
        if (run.italic)
            piece = QLatin1String("<i>") + piece + QLatin1String("</i>");
        if (run.bold)
            piece = QLatin1String("<b>") + piece + QLatin1String("</b>");
        if (!run.link.isEmpty() && isClickable(run.link))
            piece = QLatin1String("<a href=\"") + QString::fromUtf8(QUrl(run.link).toEncoded()).toHtmlEscaped()
                    + QLatin1String("\">") + piece + QLatin1String("</a>");
        html += piece;
    }
    return html;
}

// Markers and link targets are gone, while escapes and entities appear as the characters they
// stood for.
QString plainText(const QList<Run> &runs)
{
    QString text;
    for (const Run &run : runs)
        text += run.text;
    return text;
}

} // namespace MarkdownInline
