#include "write_calls.h"

#include "source_files.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace WriteCalls {

// The file changes themselves (a move the caller waits for among them, and
// the close of a sound file, which writes its header).
const QRegularExpression &fileChanges()
{
    static const QRegularExpression change(QStringLiteral(
        R"(\b(QSaveFile|QFile::(remove|rename|copy|link|resize|setPermissions)|writeAtomically|moveToTrash|trashAndWait|)"
        R"(removeRecursively|mkpath|rmpath|QIODevice::(WriteOnly|Append|ReadWrite)|fopen|sf_open|SFM_WRITE|SFM_RDWR|O_WRONLY|O_RDWR|)"
        R"(sf_close|sf_write_sync)\b)"
        R"(|(?<![\w.>])::(rename|renameat2?|unlink|mkdir|ftruncate|fsync)\s*\(|(->|\.)\s*sync\(\))"));
    return change;
}

namespace {

// Whether a call through a variable can be told for a call of this name:
// a name of more than one word (a single word, as end, load or stop, is
// also a member of Qt's and the standard library's types).
bool compound(const QString &name)
{
    return std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.isUpper(); });
}

QString lastPart(const QString &name)
{
    return name.section(QStringLiteral("::"), -1);
}

QString qualifier(const QString &name)
{
    return name.section(QStringLiteral("::"), 0, -2);
}

// The call whose argument starts at `at`: the called name and the argument's
// place among its arguments; an empty name when `at` is in no call's
// parentheses.
std::pair<QString, int> callAround(const QString &code, qsizetype at)
{
    int depth = 0;
    int commas = 0;
    for (qsizetype i = at - 1; i >= 0; --i) {
        const QChar c = code.at(i);
        if (c == u')' || c == u']' || c == u'}') {
            ++depth;
        } else if (c == u'(' || c == u'[' || c == u'{') {
            if (depth-- > 0)
                continue;
            if (c != u'(')
                return {};
            static const QRegularExpression callee(QStringLiteral(R"(((?:\w+::)*\w+)\s*$)"));
            return {callee.match(code.left(i)).captured(1), commas};
        } else if (c == u',' && depth == 0) {
            ++commas;
        }
    }
    return {};
}

// Whether the lambda that starts at `at` runs on another thread than the
// code around it: handed to a pool or thread, the work of a keyed list,
// a page's lists or takeNewest, or the update a background
// writer makes in its turn (which writes through the disk it is handed).
bool runsElsewhere(const QString &code, qsizetype at, const QString &parameters)
{
    if (parameters.contains(QStringLiteral("Disk")))
        return true;
    const auto [callee, place] = callAround(code, at);
    static const QHash<QString, QList<int>> elsewhere = {
        {"QtConcurrent::run", {-1}}, {"start", {-1}}, {"QThread::create", {-1}},
        {"update", {1}},             // BackgroundWriter: the update itself
        {"trashInBackground", {3}},  // what follows the move, on its worker
        {"takeNewest", {2}},         // the work whose newest result is taken
        {"refresh", {0, 2}},         // a keyed list's rows, a page's lists
        {"SoundWork::run", {1}},     // the work, on the sound work's threads
    };
    auto it = elsewhere.constFind(callee);
    if (it == elsewhere.cend() && callee.contains(QStringLiteral("::")) && !callee.startsWith(QStringLiteral("Q")))
        it = elsewhere.constFind(lastPart(callee));
    return it != elsewhere.cend() && (it->contains(-1) || it->contains(place));
}

// The code with the bodies of the lambdas that run elsewhere cut out.
QString withoutLambdas(QString code)
{
    static const QRegularExpression lambda(QStringLiteral(
        R"(\[[^\[\]{};]*\]\s*(\([^()]*(\([^()]*\)[^()]*)*\))?\s*(mutable\s*)?(->\s*[\w:<>,\s]+?\s*)?\{)"));
    qsizetype from = 0;
    for (;;) {
        const auto match = lambda.match(code, from);
        if (!match.hasMatch())
            return code;
        if (!runsElsewhere(code, match.capturedStart(), match.captured(1))) {
            from = match.capturedStart() + 1;
            continue;
        }
        const qsizetype open = match.capturedEnd() - 1;
        const qsizetype close = open + SourceFiles::enclosedAt(code, open).size() + 1;
        code.replace(match.capturedStart(), close + 1 - match.capturedStart(), QStringLiteral(" lambda "));
        from = match.capturedStart();
    }
}

} // namespace

struct Writers::Callee
{
    QString file;
    QString name;
    QList<QRegularExpression> anywhere;  // calls that name it from any file
    QRegularExpression plain;            // its bare name: from its own class or file
};

namespace {

using Callee = Writers::Callee;

Callee calleeOf(const Function &function, const QHash<QString, int> &bearers)
{
    const QString last = QRegularExpression::escape(lastPart(function.name));
    const QString owner = qualifier(function.name);
    Callee callee{function.file, function.name, {},
                  QRegularExpression(QStringLiteral(R"((?<![\w.>:~]))") + last + QStringLiteral(R"(\s*\()"))};
    // A constructor is called by making one: in place, in a variable, with
    // new or through make_shared and make_unique.
    if (!owner.isEmpty() && lastPart(owner) == lastPart(function.name)) {
        const QString type = QRegularExpression::escape(lastPart(owner));
        callee.anywhere << QRegularExpression(QStringLiteral(R"(\b(?:make_shared|make_unique)\s*<\s*)") + type
                                              + QStringLiteral(R"(\s*>\s*\()"))
                        << QRegularExpression(QStringLiteral(R"(\bnew\s+)") + type + QStringLiteral(R"(\s*[({])"))
                        << QRegularExpression(QStringLiteral(R"((?<![\w:<])(?:const\s+)?)") + type
                                              + QStringLiteral(R"(\s+\w+\s*[({])"));
    }
    if (!owner.isEmpty()) {
        callee.anywhere << QRegularExpression(QStringLiteral(R"(\b)") + QRegularExpression::escape(owner)
                                              + QStringLiteral(R"((::shared\(\)\s*\.\s*|::))") + last
                                              + QStringLiteral(R"(\s*\()"));
        // Through a variable: only a name no other function bears, or
        // through one named after the class ("runner" for an ActionRunner).
        if (compound(lastPart(function.name)) && bearers.value(lastPart(function.name)) == 1)
            callee.anywhere << QRegularExpression(QStringLiteral(R"((\.|->)\s*)") + last + QStringLiteral(R"(\s*\()"));
        static const QRegularExpression lastWord(QStringLiteral(R"([A-Z][a-z0-9]*$)"));
        const QString word = lastWord.match(lastPart(owner)).captured(0).toLower();
        if (!word.isEmpty())
            callee.anywhere << QRegularExpression(QStringLiteral(R"(\b)") + word + QStringLiteral(R"(_?\s*(\.|->)\s*)")
                                                  + last + QStringLiteral(R"(\s*\()"));
    }
    return callee;
}

bool calls(const Function &caller, const Callee &callee)
{
    if (!caller.body.contains(lastPart(callee.name)))
        return false;
    for (const QRegularExpression &form : callee.anywhere) {
        if (form.match(caller.body).hasMatch())
            return true;
    }
    const QString owner = qualifier(callee.name);
    const bool near = owner.isEmpty() ? caller.file == callee.file
                                      : qualifier(caller.name) == owner || caller.file == callee.file;
    return near && callee.plain.match(caller.body).hasMatch();
}

QHash<QString, int> bearersOf(const QList<Function> &functions)
{
    QHash<QString, QSet<QString>> names;
    for (const Function &function : functions)
        names[lastPart(function.name)].insert(function.name);
    QHash<QString, int> counts;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        counts.insert(it.key(), int(it.value().size()));
    return counts;
}

} // namespace

QList<Function> functionsUnder(const QStringList &folders, Lambdas lambdas)
{
    static const QRegularExpression bodyStart(QStringLiteral(R"((?m)^\{)"));
    static const QRegularExpression spaceStart(QStringLiteral(R"((?m)^namespace\s*(\w*)\s*\{)"));
    static const QRegularExpression named(QStringLiteral(R"((~?\w+(?:::~?\w+)*)\s*\()"));
    QList<Function> functions;
    for (const SourceFiles::File &source : SourceFiles::filesIn(folders, {".cpp", ".h"})) {
        const QString &file = source.name;
        const QString &code = source.code;
        struct Space
        {
            qsizetype from, to;
            QString name;
        };
        QList<Space> spaces;
        auto opened = spaceStart.globalMatch(code);
        while (opened.hasNext()) {
            const auto match = opened.next();
            const qsizetype open = match.capturedEnd() - 1;
            spaces.append({match.capturedStart(), open + SourceFiles::enclosedAt(code, open).size() + 1,
                           match.captured(1)});
        }
        auto bodies = bodyStart.globalMatch(code);
        while (bodies.hasNext()) {
            const qsizetype open = bodies.next().capturedStart();
            // What stands before the body since the last blank line, end
            // of a body or statement.
            QString head = code.mid(0, open);
            head = head.mid(std::max<qsizetype>(0, head.lastIndexOf(QStringLiteral("\n\n"))));
            for (const QString &end : {QStringLiteral("\n}"), QStringLiteral(";\n")}) {
                if (const qsizetype at = head.lastIndexOf(end); at >= 0)
                    head = head.mid(at + end.size());
            }
            const auto name = named.match(head);
            if (!name.hasMatch())
                continue;
            QString qualified = name.captured(1);
            if (!qualified.contains(QStringLiteral("::"))) {
                QString space;
                for (const Space &s : spaces) {
                    if (s.from < open && open < s.to)
                        space = s.name;
                }
                if (!space.isEmpty())
                    qualified = space + QStringLiteral("::") + qualified;
            }
            const QString body = SourceFiles::enclosedAt(code, open);
            functions.append({qualified, file, lambdas == Lambdas::Kept ? body : withoutLambdas(body)});
        }
    }
    return functions;
}

QList<Function> oneLinersUnder(const QStringList &folders)
{
    static const QRegularExpression oneLiner(QStringLiteral(
        R"((?m)^[ \t]*[\w:<>,\*&~ \t]*?\b(~?\w+(?:::~?\w+)*)\s*\([^\n;{}]*\)\s*(?:const\s*)?(?:override\s*)?\{([^\n]*)\}\s*;?\s*$)"));
    QList<Function> functions;
    for (const SourceFiles::File &source : SourceFiles::filesIn(folders, {".cpp", ".h"})) {
        for (auto it = oneLiner.globalMatch(source.code); it.hasNext();) {
            const auto match = it.next();
            functions.append({match.captured(1), source.name, match.captured(2)});
        }
    }
    return functions;
}

Writers::Writers(const QList<Function> &lower, const QStringList &exempt) : Writers(lower, exempt, fileChanges()) {}

Writers::Writers(const QList<Function> &lower, const QStringList &exempt, const QRegularExpression &own) : own_(own)
{
    const QHash<QString, int> bearers = bearersOf(lower);
    for (bool more = true; more;) {
        more = false;
        for (const Function &function : lower) {
            if (found_.contains(function.name) || exempt.contains(function.name))
                continue;
            QString why;
            if (const auto change = own_.match(function.body); change.hasMatch())
                why = change.captured(0);
            for (qsizetype i = 0; why.isEmpty() && i < callees_.size(); ++i) {
                if (callees_.at(i)->name != function.name && calls(function, *callees_.at(i)))
                    why = callees_.at(i)->name;
            }
            if (why.isEmpty())
                continue;
            found_.insert(function.name, why);
            callees_.append(std::make_shared<Callee>(calleeOf(function, bearers)));
            more = true;
        }
    }
}

QStringList Writers::writesIn(const Function &function,
                              const std::function<bool(const QString &file)> &counts) const
{
    QStringList found;
    auto changes = own_.globalMatch(function.body);
    while (changes.hasNext())
        found << changes.next().captured(0).remove(QRegularExpression(QStringLiteral(R"(\s)")));
    for (const auto &callee : callees_) {
        if (counts(callee->file) && calls(function, *callee))
            found << callee->name;
    }
    found.removeDuplicates();
    found.sort();
    return found;
}

QList<WrapperCall> callsOfWrappers(const QRegularExpression &reader, const QStringList &floors,
                                   const std::function<bool(const Function &)> &apart)
{
    static const QStringList all = {"library",   "agents",     "memory",   "speech", "recording",
                                    "dictation", "assistants", "platform", "ui",     "app"};
    const QList<Function> functions = functionsUnder(all);
    QStringList exempt;
    for (const Function &function : functions) {
        if (apart(function))
            exempt << function.name;
    }
    const Writers wrappers(functions, exempt, reader);
    QList<WrapperCall> found;
    QSet<QString> places;
    for (const Function &function : functions) {
        if (!floors.contains(function.file.section(QLatin1Char('/'), 0, 0)))
            continue;
        for (const QString &call : wrappers.writesIn(function, [](const QString &) { return true; })) {
            if (!wrappers.found().contains(call) || call == function.name)
                continue;
            const QString place = function.file + QLatin1Char(' ') + function.name + QStringLiteral(": ") + call;
            if (places.contains(place))
                continue;
            places.insert(place);
            QStringList chain{call};
            for (QString at = call; wrappers.found().contains(at) && chain.size() < 20;)
                chain << (at = wrappers.found().value(at));
            found.append({place, chain.join(QStringLiteral(" <- "))});
        }
    }
    std::sort(found.begin(), found.end(), [](const WrapperCall &a, const WrapperCall &b) { return a.place < b.place; });
    return found;
}

} // namespace WriteCalls
