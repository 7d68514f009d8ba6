#include "assistants/redact.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// What a masked stretch becomes; where two overlap, the lower rank names
// the joined stretch.
enum Rank { KeyBlock, KnownToken, Value, Random };

const QString kHidden = QStringLiteral("[hidden]");
const QString kHiddenKey = QStringLiteral("[hidden key]");

struct Span
{
    qsizetype from;
    qsizetype to;
    Rank rank;
    QString mask;
};

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.');
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029);
}

bool isQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`');
}

// The words of a name: split at "_", "-", "." and where lower case turns upper.
QStringList nameWords(const QString &name)
{
    QStringList words;
    QString word;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (!c.isLetterOrNumber()) {
            if (!word.isEmpty())
                words << word.toLower();
            word.clear();
            continue;
        }
        if (c.isUpper() && !word.isEmpty() && word.back().isLower()) {
            words << word.toLower();
            word.clear();
        }
        word += c;
    }
    if (!word.isEmpty())
        words << word.toLower();
    return words;
}

// Whether a name says it holds a secret. The stems may stand anywhere in
// it; ordinary words that hold one ("author", "keyboard", "bypass") do not
// count, nor do names of public things, nor names whose first or last word
// tells something about the secret rather than being it: its size, time,
// place or kind ("key_size", "token_url", "max_tokens", "SSH_KEY_PATH").
bool isSecretName(const QString &name)
{
    static const QRegularExpression ordinary(QStringLiteral(
        "author(?!i[sz])|keyboard|keyword|keystroke|keyframe|keynote|hotkey|monkey|donkey|turkey|hockey|jockey"
        "|whiskey|passenger|compass|bypass|passage|passive|surpass"));
    static const QRegularExpression stem(
        QStringLiteral("pass|pwd|secret|token|key|auth|credential|cookie|session|private"));
    static const QSet<QString> descriptive{
        QStringLiteral("size"),     QStringLiteral("len"),      QStringLiteral("length"),   QStringLiteral("count"),
        QStringLiteral("limit"),    QStringLiteral("timeout"),  QStringLiteral("ttl"),      QStringLiteral("max"),
        QStringLiteral("min"),      QStringLiteral("expiry"),   QStringLiteral("expires"),  QStringLiteral("expiration"),
        QStringLiteral("lifetime"), QStringLiteral("age"),      QStringLiteral("file"),     QStringLiteral("path"),
        QStringLiteral("dir"),      QStringLiteral("folder"),   QStringLiteral("url"),      QStringLiteral("uri"),
        QStringLiteral("endpoint"), QStringLiteral("host"),     QStringLiteral("type"),     QStringLiteral("kind"),
        QStringLiteral("mode"),     QStringLiteral("format"),   QStringLiteral("method"),   QStringLiteral("algorithm"),
        QStringLiteral("provider"), QStringLiteral("version"),  QStringLiteral("prefix"),   QStringLiteral("header"),
        QStringLiteral("field"),    QStringLiteral("name"),     QStringLiteral("label"),    QStringLiteral("hint"),
        QStringLiteral("policy"),   QStringLiteral("location"), QStringLiteral("enabled"),  QStringLiteral("required"),
        QStringLiteral("strategy"), QStringLiteral("scheme"),   QStringLiteral("scope"),    QStringLiteral("scopes"),
        // file names: "session.md: …"
        QStringLiteral("md"),       QStringLiteral("json"),     QStringLiteral("txt"),      QStringLiteral("yaml"),
        QStringLiteral("yml"),      QStringLiteral("toml"),     QStringLiteral("ini"),      QStringLiteral("conf"),
        QStringLiteral("cfg"),      QStringLiteral("log"),      QStringLiteral("csv"),      QStringLiteral("xml"),
        QStringLiteral("html"),     QStringLiteral("js"),       QStringLiteral("ts"),       QStringLiteral("py"),
        QStringLiteral("cpp"),      QStringLiteral("h"),        QStringLiteral("sh"),       QStringLiteral("pem"),
        QStringLiteral("crt"),      QStringLiteral("pub"),      QStringLiteral("qml")};
    static const QSet<QString> descriptiveFirst{QStringLiteral("max"),    QStringLiteral("min"),
                                                QStringLiteral("num"),    QStringLiteral("is"),
                                                QStringLiteral("has"),    QStringLiteral("use"),
                                                QStringLiteral("enable"), QStringLiteral("disable")};
    if (name.size() > 80)
        return false;
    QString lower = name.toLower();
    // A C++ access label, not a name.
    if (lower == QStringLiteral("private") || lower.contains(QStringLiteral("public")))
        return false;
    lower.remove(ordinary);
    if (!lower.contains(stem))
        return false;
    const QStringList words = nameWords(name);
    return words.isEmpty() || (!descriptive.contains(words.last()) && !descriptiveFirst.contains(words.first()));
}

// A value that is no secret whatever its name: a flag, or nothing.
bool isPlainWord(const QString &value)
{
    static const QSet<QString> plain{QStringLiteral("true"), QStringLiteral("false"),     QStringLiteral("null"),
                                     QStringLiteral("none"), QStringLiteral("nil"),       QStringLiteral("yes"),
                                     QStringLiteral("no"),   QStringLiteral("undefined")};
    return plain.contains(value.toLower());
}

// Words that, right after "is", show a sentence going on rather than a
// value: "the token is expired", "the key is to keep it short".
bool isProseWord(const QString &word)
{
    static const QSet<QString> prose{
        QStringLiteral("a"),          QStringLiteral("an"),        QStringLiteral("the"),       QStringLiteral("to"),
        QStringLiteral("not"),        QStringLiteral("no"),        QStringLiteral("in"),        QStringLiteral("on"),
        QStringLiteral("at"),         QStringLiteral("of"),        QStringLiteral("for"),       QStringLiteral("from"),
        QStringLiteral("with"),       QStringLiteral("by"),        QStringLiteral("as"),        QStringLiteral("that"),
        QStringLiteral("this"),       QStringLiteral("it"),        QStringLiteral("its"),       QStringLiteral("now"),
        QStringLiteral("still"),      QStringLiteral("also"),      QStringLiteral("only"),      QStringLiteral("just"),
        QStringLiteral("already"),    QStringLiteral("always"),    QStringLiteral("never"),     QStringLiteral("being"),
        QStringLiteral("been"),       QStringLiteral("set"),       QStringLiteral("stored"),    QStringLiteral("saved"),
        QStringLiteral("kept"),       QStringLiteral("sent"),      QStringLiteral("used"),      QStringLiteral("needed"),
        QStringLiteral("required"),   QStringLiteral("optional"),  QStringLiteral("missing"),   QStringLiteral("invalid"),
        QStringLiteral("valid"),      QStringLiteral("expired"),   QStringLiteral("wrong"),     QStringLiteral("incorrect"),
        QStringLiteral("empty"),      QStringLiteral("ready"),     QStringLiteral("available"), QStringLiteral("gone"),
        QStringLiteral("lost"),       QStringLiteral("cached"),    QStringLiteral("included"),  QStringLiteral("added"),
        QStringLiteral("removed"),    QStringLiteral("deleted"),   QStringLiteral("updated"),   QStringLiteral("refreshed"),
        QStringLiteral("renewed"),    QStringLiteral("reset"),     QStringLiteral("cleared"),   QStringLiteral("changed"),
        QStringLiteral("rotated"),    QStringLiteral("revoked"),   QStringLiteral("leaked"),    QStringLiteral("exposed"),
        QStringLiteral("public"),     QStringLiteral("private"),   QStringLiteral("secret"),    QStringLiteral("hidden"),
        QStringLiteral("shown"),      QStringLiteral("visible"),   QStringLiteral("readable"),  QStringLiteral("generated"),
        QStringLiteral("created"),    QStringLiteral("returned"),  QStringLiteral("defined"),   QStringLiteral("configured"),
        QStringLiteral("passed"),     QStringLiteral("given"),     QStringLiteral("read"),      QStringLiteral("loaded"),
        QStringLiteral("handled"),    QStringLiteral("checked"),   QStringLiteral("verified"),  QStringLiteral("validated"),
        QStringLiteral("encrypted"),  QStringLiteral("hashed"),    QStringLiteral("too"),       QStringLiteral("very"),
        QStringLiteral("so"),         QStringLiteral("then"),      QStringLiteral("because"),   QStringLiteral("what"),
        QStringLiteral("how"),        QStringLiteral("where"),     QStringLiteral("why"),       QStringLiteral("when"),
        QStringLiteral("which"),      QStringLiteral("who"),       QStringLiteral("there"),     QStringLiteral("here"),
        QStringLiteral("fine"),       QStringLiteral("ok"),        QStringLiteral("okay"),      QStringLiteral("good"),
        QStringLiteral("bad"),        QStringLiteral("same"),      QStringLiteral("different"), QStringLiteral("unique"),
        QStringLiteral("important"),  QStringLiteral("short"),     QStringLiteral("long"),      QStringLiteral("broken"),
        QStringLiteral("working"),    QStringLiteral("enough"),    QStringLiteral("over"),      QStringLiteral("done"),
        QStringLiteral("null"),       QStringLiteral("undefined"), QStringLiteral("none"),      QStringLiteral("true"),
        QStringLiteral("false"),      QStringLiteral("all"),       QStringLiteral("more"),      QStringLiteral("less"),
        QStringLiteral("case-sensitive")};
    return prose.contains(word.toLower());
}

// Names that in prose mostly mean something else ("the key is…", "the
// session is over"): before "is" they count only after a word that says
// whose or which one ("my key", "the API key").
bool isProseName(const QString &name)
{
    static const QSet<QString> words{QStringLiteral("key"),     QStringLiteral("keys"),    QStringLiteral("session"),
                                     QStringLiteral("sessions"), QStringLiteral("secret"), QStringLiteral("secrets"),
                                     QStringLiteral("cookie"),  QStringLiteral("cookies"), QStringLiteral("private"),
                                     QStringLiteral("auth")};
    return words.contains(name.toLower());
}

bool isDeterminer(const QString &word)
{
    static const QSet<QString> words{QStringLiteral("the"),  QStringLiteral("a"),    QStringLiteral("an"),
                                     QStringLiteral("this"), QStringLiteral("that"), QStringLiteral("these"),
                                     QStringLiteral("those"), QStringLiteral("its"), QStringLiteral("of"),
                                     QStringLiteral("to"),   QStringLiteral("in"),   QStringLiteral("on"),
                                     QStringLiteral("for"),  QStringLiteral("with"), QStringLiteral("and"),
                                     QStringLiteral("or"),   QStringLiteral("but"),  QStringLiteral("each"),
                                     QStringLiteral("every"), QStringLiteral("one"), QStringLiteral("which")};
    return words.contains(word.toLower());
}

// Shannon entropy in bits per character.
double entropy(QStringView run)
{
    QHash<char16_t, int> counts;
    for (const QChar c : run)
        ++counts[c.unicode()];
    double bits = 0;
    for (const int n : std::as_const(counts)) {
        const double p = double(n) / double(run.size());
        bits -= p * std::log2(p);
    }
    return bits;
}

// The share of a run that reads as words: letter pieces (split at case,
// digits and punctuation) of three or more letters with a vowel in them.
// Names of code and files are mostly words; random keys are not.
double wordShare(QStringView run)
{
    qsizetype inWords = 0;
    qsizetype i = 0;
    while (i < run.size()) {
        if (!run.at(i).isLetter()) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        // One capital may start a word of lower-case letters; capitals in a
        // row are a word of their own.
        if (run.at(i).isUpper()) {
            if (end < run.size() && run.at(end).isLower()) {
                while (end < run.size() && run.at(end).isLower())
                    ++end;
            } else {
                while (end < run.size() && run.at(end).isUpper()
                       && !(end + 1 < run.size() && run.at(end + 1).isLower()))
                    ++end;
            }
        } else {
            while (end < run.size() && run.at(end).isLower())
                ++end;
        }
        const QStringView piece = run.sliced(i, end - i);
        static const QString vowels = QStringLiteral("aeiouyAEIOUY");
        const bool hasVowel = std::any_of(piece.begin(), piece.end(), [](QChar c) { return vowels.contains(c); });
        if (piece.size() >= 3 && hasVowel)
            inWords += piece.size();
        i = end;
    }
    return double(inWords) / double(run.size());
}

// Whether a run of key characters looks like a random key rather than a
// name, a path or a number: long, mixing capitals, small letters and
// digits, not made of words and varied; or written as padded Base64.
bool looksRandom(QStringView run)
{
    const bool padded = run.endsWith(QLatin1Char('='));
    bool upper = false, lower = false, digit = false;
    for (const QChar c : run) {
        upper = upper || c.isUpper();
        lower = lower || c.isLower();
        digit = digit || c.isDigit();
    }
    if (padded)
        return run.size() >= 16 && run.size() % 4 == 0 && int(upper) + int(lower) + int(digit) >= 2;
    if (run.size() < 24 || !(upper && lower && digit))
        return false;
    // A path with a plain lower-case folder in it is a path.
    if (run.contains(QLatin1Char('/'))) {
        for (const QStringView segment : run.split(QLatin1Char('/')))
            if (segment.size() >= 3 && std::all_of(segment.begin(), segment.end(), [](QChar c) {
                    return c >= QLatin1Char('a') && c <= QLatin1Char('z');
                }))
                return false;
    }
    return wordShare(run) < 0.5 && entropy(run) >= 3.5;
}

class Masker
{
public:
    explicit Masker(const QString &text) : t_(text), n_(text.size()) {}

    QString result()
    {
        keyBlocks();
        knownTokens();
        links();
        userOptions();
        namedValues();
        proseValues();
        bearers();
        randomRuns();
        return apply();
    }

private:
    const QString &t_;
    const qsizetype n_;
    QList<Span> spans_;

    // The line last asked for, and whether it reads like a .netrc entry.
    struct Line
    {
        qsizetype from = -1;
        qsizetype to = -1;
        bool netrc = false;
    } line_;

    const Line &lineAt(qsizetype at)
    {
        if (at < line_.from || at >= line_.to) {
            static const QRegularExpression netrc(QStringLiteral("\\b(?:machine|login|default)\\b"));
            line_.from = lineStart(at);
            line_.to = lineEnd(at);
            line_.netrc = QStringView(t_).sliced(line_.from, line_.to - line_.from).contains(netrc);
        }
        return line_;
    }

    void add(qsizetype from, qsizetype to, Rank rank, const QString &mask)
    {
        if (to > from)
            spans_.append({from, to, rank, mask});
    }

    bool masked(qsizetype at) const { return QStringView(t_).sliced(at).startsWith(QLatin1String("[hidden")); }

    qsizetype lineEnd(qsizetype from) const
    {
        qsizetype i = from;
        while (i < n_ && !isBreak(t_.at(i)))
            ++i;
        return i;
    }

    qsizetype lineStart(qsizetype at) const
    {
        qsizetype i = at;
        while (i > 0 && !isBreak(t_.at(i - 1)))
            --i;
        return i;
    }

    qsizetype skipBlanks(qsizetype i) const
    {
        while (i < n_ && isBlank(t_.at(i)))
            ++i;
        return i;
    }

    void addMatches(const QRegularExpression &pattern, Rank rank, const QString &mask, int group = 0)
    {
        for (auto it = pattern.globalMatch(t_); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            add(m.capturedStart(group), m.capturedEnd(group), rank, mask);
        }
    }

    // Private keys whole, of every armour: PEM and OpenSSH ("-----BEGIN RSA
    // PRIVATE KEY-----"), PGP ("-----BEGIN PGP PRIVATE KEY BLOCK-----"), SSH2
    // ("---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----") and PuTTY files. One cut
    // off before its end hides the rest of the text.
    void keyBlocks()
    {
        static const QRegularExpression begin(QStringLiteral("-{4,5} ?BEGIN ([A-Z0-9 ]*?PRIVATE KEY[A-Z0-9 ]*?) ?-{4,5}"));
        static const QRegularExpression putty(QStringLiteral("PuTTY-User-Key-File-\\d+:"));
        static const QRegularExpression puttyEnd(QStringLiteral("Private-MAC:[^\\n]*"));
        const QString mask = QStringLiteral("[hidden private key]");
        // A block without its end runs to the end of the text: nothing after
        // it is looked at again.
        qsizetype covered = 0;
        for (auto it = begin.globalMatch(t_); it.hasNext() && covered < n_;) {
            const QRegularExpressionMatch m = it.next();
            if (m.capturedStart() < covered)
                continue;
            const QRegularExpression end(QStringLiteral("-{4,5} ?END ") + QRegularExpression::escape(m.captured(1))
                                         + QStringLiteral(" ?-{4,5}"));
            const QRegularExpressionMatch e = end.match(t_, m.capturedEnd());
            covered = e.hasMatch() ? e.capturedEnd() : n_;
            add(m.capturedStart(), covered, KeyBlock, mask);
        }
        covered = 0;
        for (auto it = putty.globalMatch(t_); it.hasNext() && covered < n_;) {
            const QRegularExpressionMatch m = it.next();
            if (m.capturedStart() < covered)
                continue;
            const QRegularExpressionMatch e = puttyEnd.match(t_, m.capturedEnd());
            covered = e.hasMatch() ? e.capturedEnd() : n_;
            add(m.capturedStart(), covered, KeyBlock, mask);
        }
    }

    // Tokens whose published prefix says what they are, with or without a name.
    void knownTokens()
    {
        static const QRegularExpression keys(QStringLiteral(
            "sk-[A-Za-z0-9_-]{16,}"                             // AI model services
            "|gh[pousr]_[A-Za-z0-9]{20,}|github_pat_[A-Za-z0-9_]{20,}|\\bglpat-[A-Za-z0-9_-]{20,}"  // code hosting
            "|xox[abprs]-[A-Za-z0-9-]{10,}"                     // chat workspaces
            "|(?:AKIA|ASIA)[A-Z0-9]{16}|AIza[A-Za-z0-9_-]{35}|\\bya29\\.[A-Za-z0-9_-]{20,}"  // cloud
            "|\\b[rsp]k_(?:live|test)_[A-Za-z0-9]{10,}"         // payments
            "|\\bnpm_[A-Za-z0-9]{36,}|\\bpypi-[A-Za-z0-9_-]{50,}|\\bhf_[A-Za-z0-9]{30,}"  // packages, models
            "|\\bSG\\.[A-Za-z0-9_-]{16,}\\.[A-Za-z0-9_-]{16,}"));  // mail
        static const QRegularExpression webToken(
            QStringLiteral("eyJ[A-Za-z0-9_-]{7,}\\.[A-Za-z0-9_-]{10,}\\.[A-Za-z0-9_-]{10,}"));
        addMatches(keys, KnownToken, kHiddenKey);
        addMatches(webToken, KnownToken, QStringLiteral("[hidden token]"));
    }

    // The password of a link: scheme://user:password@host. The host follows
    // the last "@" of the part before the path, so a password may hold "@".
    void links()
    {
        static const QRegularExpression scheme(QStringLiteral("(?<![A-Za-z0-9+.-])[A-Za-z][A-Za-z0-9+.-]*+://"));
        for (auto it = scheme.globalMatch(t_); it.hasNext();) {
            const qsizetype from = it.next().capturedEnd();
            qsizetype end = from;
            qsizetype at = -1;
            while (end < n_) {
                const QChar c = t_.at(end);
                if (c.isSpace() || isQuote(c) || c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#')
                    || c == QLatin1Char('<') || c == QLatin1Char('>'))
                    break;
                if (c == QLatin1Char('@'))
                    at = end;
                ++end;
            }
            if (at < 0)
                continue;
            const qsizetype colon = t_.indexOf(QLatin1Char(':'), from);
            if (colon >= 0 && colon < at && !masked(colon + 1))
                add(colon + 1, at, Value, kHidden);
        }
    }

    // "curl -u user:password" and its long forms.
    void userOptions()
    {
        static const QRegularExpression option(
            QStringLiteral("(?<!\\S)(?:-u|-U|--user|--proxy-user)(?:[ \\t]+|=)[\"']?[^\\s:\"']*+:(?!\\[hidden)([^\\s\"']+)"));
        addMatches(option, Value, kHidden, 1);
    }

    // Every run of name characters that says secret, and the value given to
    // it. A name inside the value of one before it ("password: token=x")
    // is masked with that value already.
    void namedValues()
    {
        qsizetype covered = 0;
        qsizetype i = 0;
        while (i < n_) {
            if (!isNameChar(t_.at(i))) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < n_ && isNameChar(t_.at(end)))
                ++end;
            qsizetype from = i;
            // A run of dots or hyphens before a word ("...", "---") is no name.
            while (from < end && (t_.at(from) == QLatin1Char('.')))
                ++from;
            if (from >= covered && from < end && isSecretName(t_.mid(from, end - from))) {
                const qsizetype found = spans_.size();
                valueAfterName(from, end);
                if (spans_.size() > found)
                    covered = std::max(covered, spans_.last().to);
            }
            i = end;
        }
    }

    void valueAfterName(qsizetype from, qsizetype to)
    {
        qsizetype k = to;
        // A quoted name ("password": …), or one in markdown (**Password**: …).
        if (k < n_ && from > 0 && isQuote(t_.at(k)) && t_.at(from - 1) == t_.at(k))
            ++k;
        while (k < n_ && k - to < 3 && (t_.at(k) == QLatin1Char('*') || t_.at(k) == QLatin1Char('_')))
            ++k;
        // <password>v</password>
        if (from > 0 && t_.at(from - 1) == QLatin1Char('<') && k < n_ && t_.at(k) == QLatin1Char('>')) {
            const qsizetype close = t_.indexOf(QLatin1String("</"), k + 1);
            if (close > k + 1 && !masked(k + 1))
                add(k + 1, close, Value, kHidden);
            return;
        }
        const qsizetype sep = skipBlanks(k);
        if (sep < n_ && (t_.at(sep) == QLatin1Char(':') || t_.at(sep) == QLatin1Char('='))) {
            const QChar next = sep + 1 < n_ ? t_.at(sep + 1) : QChar();
            // "::" joins names, "==" and "=>" compare and map.
            if ((t_.at(sep) == QLatin1Char(':') && next == QLatin1Char(':'))
                || (t_.at(sep) == QLatin1Char('=') && (next == QLatin1Char('=') || next == QLatin1Char('>'))))
                return;
            qsizetype v = sep + 1;
            if (t_.at(sep) == QLatin1Char(':') && next == QLatin1Char('='))
                ++v;
            // NAME=v with nothing between is a shell word, a flag or a query;
            // "name: v" and "name = v" run to the end of the line.
            const bool word = sep == k && t_.at(sep) == QLatin1Char('=');
            v = skipBlanks(v);
            while (v < n_ && v - sep < 4 && (t_.at(v) == QLatin1Char('*') || t_.at(v) == QLatin1Char('_')))
                ++v;
            v = skipBlanks(v);
            value(v, word, from, isPlural(from, to));
            return;
        }
        if (sep == k || sep >= n_ || isBreak(t_.at(sep)))
            return;
        // --token v
        if (t_.at(from) == QLatin1Char('-') && t_.at(sep) != QLatin1Char('-')) {
            value(sep, true, from, false);
            return;
        }
        // .netrc: "machine h login u password v", or "password v" alone on its line.
        const QString lower = t_.mid(from, to - from).toLower();
        if (lower == QStringLiteral("password") || lower == QStringLiteral("passwd")) {
            const Line &line = lineAt(from);
            qsizetype wordEnd = sep;
            while (wordEnd < n_ && !t_.at(wordEnd).isSpace())
                ++wordEnd;
            const bool alone = skipBlanks(line.from) == from && skipBlanks(wordEnd) >= line.to;
            if (line.netrc || alone)
                value(sep, true, from, false);
        }
    }

    // A name of things that are counted ("input tokens: 1200").
    bool isPlural(qsizetype from, qsizetype to) const
    {
        static const QSet<QString> counted{QStringLiteral("tokens"), QStringLiteral("keys"), QStringLiteral("sessions"),
                                           QStringLiteral("cookies")};
        const QStringList words = nameWords(t_.mid(from, to - from));
        return !words.isEmpty() && counted.contains(words.last());
    }

    // The value that starts at `v`, given to the name that starts at
    // `nameFrom`: a quoted string whole, else one word or the rest of the line.
    void value(qsizetype v, bool word, qsizetype nameFrom, bool countable)
    {
        if (v >= n_ || isBreak(t_.at(v)) || masked(v) || t_.at(v) == QLatin1Char('{'))
            return;
        qsizetype from = v;
        qsizetype to;
        const QChar open = t_.at(v);
        if (isQuote(open)) {
            from = v + 1;
            to = from;
            while (to < n_ && t_.at(to) != open && !isBreak(t_.at(to)))
                to += t_.at(to) == QLatin1Char('\\') && open != QLatin1Char('\'') && to + 1 < n_ ? 2 : 1;
            to = std::min(to, n_);
        } else if (word) {
            static const QString stops = QStringLiteral("\"'`;&,<>)]}|");
            to = v;
            while (to < n_ && !t_.at(to).isSpace() && !stops.contains(t_.at(to)))
                ++to;
        } else {
            to = lineValueEnd(v);
            // A YAML block ("password: |") goes on in the lines indented deeper.
            const QString head = t_.mid(v, to - v);
            if (head == QStringLiteral("|") || head == QStringLiteral(">") || head == QStringLiteral("|-")
                || head == QStringLiteral(">-") || head == QStringLiteral("|+") || head == QStringLiteral(">+")) {
                qsizetype next = lineEnd(to);
                to = blockEnd(lineStart(nameFrom), next);
                if (next < n_ && t_.at(next) == QLatin1Char('\r') && next + 1 < n_ && t_.at(next + 1) == QLatin1Char('\n'))
                    ++next;
                from = skipBlanks(std::min(next + 1, n_));
                if (to <= from)
                    return;
            }
        }
        const QString text = t_.mid(from, to - from);
        if (text.isEmpty() || isPlainWord(text) || masked(from))
            return;
        // A count under a name of counted things.
        if (countable && std::all_of(text.begin(), text.end(), [](QChar c) {
                return c.isDigit() || c == QLatin1Char(',') || c == QLatin1Char('.') || c == QLatin1Char('_');
            }))
            return;
        // An authorization keeps its scheme: "Bearer [hidden]".
        static const QRegularExpression scheme(
            QStringLiteral("^(?:bearer|basic|token|digest|negotiate|ntlm|bot)[ \\t]+(?=\\S)"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = scheme.match(text);
        if (m.hasMatch()) {
            from += m.capturedLength();
            if (masked(from))
                return;
        }
        add(from, to, Value, kHidden);
    }

    // The end of an unquoted value that runs to the end of its line: before a
    // quotation mark, and before a "," "}" or "]" that closes it and is
    // followed by the next key or the end of the structure.
    qsizetype lineValueEnd(qsizetype v) const
    {
        static const QRegularExpression nextKey(
            QStringLiteral("\\G[ \\t]*(?:$|[\"'`}\\]]|[A-Za-z0-9_.-]+[ \\t]*[:=])"),
            QRegularExpression::MultilineOption);
        qsizetype to = v;
        while (to < n_) {
            const QChar c = t_.at(to);
            if (isBreak(c) || isQuote(c))
                break;
            if ((c == QLatin1Char(',') || c == QLatin1Char('}') || c == QLatin1Char(']'))
                && nextKey.match(t_, to + 1).hasMatch())
                break;
            ++to;
        }
        while (to > v && isBlank(t_.at(to - 1)))
            --to;
        return to;
    }

    // The end of the lines after the break at `from` indented deeper than the
    // line at `start`.
    qsizetype blockEnd(qsizetype start, qsizetype from) const
    {
        const qsizetype indent = skipBlanks(start) - start;
        qsizetype end = from;
        qsizetype i = from;
        while (i < n_) {
            // Past the line break.
            if (t_.at(i) == QLatin1Char('\r') && i + 1 < n_ && t_.at(i + 1) == QLatin1Char('\n'))
                ++i;
            ++i;
            const qsizetype text = skipBlanks(i);
            const qsizetype stop = lineEnd(i);
            if (text < stop && text - i <= indent)
                break;
            end = stop;
            i = stop;
        }
        return end;
    }

    // "my password is v", "the API key is v", "my token was: v".
    void proseValues()
    {
        static const QRegularExpression verb(QStringLiteral("(?<=[ \\t])(?:is|was)\\b[ \\t]*:?[ \\t]+"),
                                             QRegularExpression::CaseInsensitiveOption);
        qsizetype covered = 0;
        for (auto it = verb.globalMatch(t_); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.capturedStart() < covered)
                continue;
            const auto [nameFrom, nameTo] = wordBefore(m.capturedStart());
            if (nameFrom == nameTo)
                continue;
            const QString name = t_.mid(nameFrom, nameTo - nameFrom);
            if (!isSecretName(name))
                continue;
            if (isProseName(name)) {
                const auto [before, beforeEnd] = wordBefore(nameFrom);
                if (before == beforeEnd || isDeterminer(t_.mid(before, beforeEnd - before)))
                    continue;
            }
            const qsizetype v = m.capturedEnd();
            if (v >= n_ || masked(v))
                continue;
            if (isQuote(t_.at(v))) {
                value(v, true, v, false);
                continue;
            }
            qsizetype wordEnd = v;
            while (wordEnd < n_ && !t_.at(wordEnd).isSpace() && !isQuote(t_.at(wordEnd)))
                ++wordEnd;
            QString first = t_.mid(v, wordEnd - v);
            while (!first.isEmpty() && QStringLiteral(".,;:!?)").contains(first.back()))
                first.chop(1);
            if (first.isEmpty() || isProseWord(first))
                continue;
            // A password may be a phrase: the rest of the line.
            const QString lower = name.toLower();
            const bool phrase = lower.contains(QStringLiteral("pass")) || lower.contains(QStringLiteral("pwd"));
            covered = phrase ? lineValueEnd(v) : wordEnd;
            add(v, covered, Value, kHidden);
        }
    }

    // The run of name characters that ends where blanks before `at` begin.
    std::pair<qsizetype, qsizetype> wordBefore(qsizetype at) const
    {
        qsizetype end = at;
        while (end > 0 && isBlank(t_.at(end - 1)))
            --end;
        qsizetype from = end;
        while (from > 0 && isNameChar(t_.at(from - 1)))
            --from;
        return {from, end};
    }

    // "Bearer v" anywhere, letters only too; "Basic v" when it has a digit
    // or "=", as Base64 mostly has, so that "a basic understanding" stays.
    void bearers()
    {
        static const QRegularExpression bearer(
            QStringLiteral("\\bbearer[ \\t]+(?!\\[hidden)([A-Za-z0-9._~+/=-]{8,})"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression basic(
            QStringLiteral("\\bbasic[ \\t]+(?!\\[hidden)(?=[A-Za-z0-9._~+/=-]*[0-9=])([A-Za-z0-9._~+/=-]{8,})"),
            QRegularExpression::CaseInsensitiveOption);
        addMatches(bearer, Value, kHidden, 1);
        addMatches(basic, Value, kHidden, 1);
    }

    // Long runs of key characters that look random (see looksRandom).
    void randomRuns()
    {
        const auto keyChar = [](QChar c) {
            return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                   || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('/')
                   || c == QLatin1Char('_') || c == QLatin1Char('-');
        };
        qsizetype i = 0;
        while (i < n_) {
            if (!keyChar(t_.at(i))) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < n_ && keyChar(t_.at(end)))
                ++end;
            qsizetype padded = end;
            while (padded < n_ && padded - end < 2 && t_.at(padded) == QLatin1Char('='))
                ++padded;
            // "NAME=v" and "NAME=[hidden]" give a value, not padding.
            if (padded > end && padded < n_ && !t_.at(padded).isSpace() && !isQuote(t_.at(padded))
                && !QStringLiteral(",;.)]}>").contains(t_.at(padded)))
                padded = end;
            // Part of a longer word ("é…") or name ("a.b"): not a run of its own.
            const bool bounded = (i == 0 || !t_.at(i - 1).isLetterOrNumber())
                                 && (padded == n_ || !t_.at(padded).isLetterOrNumber());
            if (bounded && padded - i >= 16 && looksRandom(QStringView(t_).sliced(i, padded - i)))
                add(i, padded, Random, kHiddenKey);
            i = padded > end ? padded : end;
        }
    }

    QString apply()
    {
        if (spans_.isEmpty())
            return t_;
        std::sort(spans_.begin(), spans_.end(), [](const Span &a, const Span &b) { return a.from < b.from; });
        QString out;
        out.reserve(n_);
        qsizetype at = 0;
        for (qsizetype s = 0; s < spans_.size();) {
            Span joined = spans_[s++];
            while (s < spans_.size() && spans_[s].from < joined.to) {
                joined.to = std::max(joined.to, spans_[s].to);
                if (spans_[s].rank < joined.rank) {
                    joined.rank = spans_[s].rank;
                    joined.mask = spans_[s].mask;
                }
                ++s;
            }
            out += QStringView(t_).sliced(at, joined.from - at);
            out += joined.mask;
            at = joined.to;
        }
        out += QStringView(t_).sliced(at);
        return out;
    }
};

} // namespace

namespace Redact {

QString secrets(const QString &text)
{
    return Masker(text).result();
}

} // namespace Redact
