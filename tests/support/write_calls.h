#pragma once
// The places of the sources that write files where they run: each function
// whose own code makes a file change, or calls a function that does, however
// many helpers down. The lambdas it hands to a pool, a thread, the sound
// work, a keyed list's or a page's refresh, takeNewest or a background
// writer's update are left out (they run elsewhere); those it
// hands to anything else count as its own. Read from the text alone, so a
// guess with known limits: calls are told apart by name (a member called
// through a variable only when its name is of more than one word and no
// other function bears it, or when the variable is named after the class;
// a constructor where one is made: in place, in a variable, with new or
// through make_shared and make_unique),
// a lambda kept in a variable counts
// where it is written, a call through a function pointer or a virtual one
// reaches no body, and functions are those whose body opens with "{" at the
// start of a line (in a header too; a body inside a class's braces is not
// read). File changes are Qt's, the library's own helpers' and the C and
// POSIX calls that open a file for writing or change a name, a folder or
// a file's length, and the close of a sound file (its header is written
// then); a write to a descriptor already open (a pipe) is not one.
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace WriteCalls {

// A function of the sources: "Class::name", "Namespace::name" or a file's
// own "name", its file (below src/) and its code with lambdas cut out.
struct Function
{
    QString name;
    QString file;
    QString body;
};

// The file changes themselves, as a function's code reads (see above).
const QRegularExpression &fileChanges();

// What of a function's code is read: all of it, or not the lambdas that run
// elsewhere (handed to a pool, a thread, … as said above).
enum class Lambdas { Kept, CutWhereElsewhere };

// The functions defined in the .cpp and .h files below these folders of src/.
QList<Function> functionsUnder(const QStringList &folders, Lambdas lambdas = Lambdas::CutWhereElsewhere);
// The functions written on one line, `name(…) { body }` (which
// functionsUnder() does not read: their body opens on the line of their
// name), in the .cpp and .h files below these folders of src/; one of a
// class's body goes by its bare name.
QList<Function> oneLinersUnder(const QStringList &folders);

// Of the functions of lower layers, those that write files where they run,
// each with the call or file change that makes it one. Given another mark
// of their own code (a call of a reader), the same walk finds the functions
// that do that where they run: each wrapper of a reader, however many
// helpers down.
class Writers
{
public:
    // `exempt`: functions not counted, whatever they call.
    Writers(const QList<Function> &lower, const QStringList &exempt);
    // `own`: what makes a function one by its own code.
    Writers(const QList<Function> &lower, const QStringList &exempt, const QRegularExpression &own);
    // Writer → the call or file change that makes it one.
    const QHash<QString, QString> &found() const { return found_; }
    // What in `function` writes where it runs: its file changes (its own
    // marks), and its calls of the writers defined in files that `counts` takes.
    QStringList writesIn(const Function &function, const std::function<bool(const QString &file)> &counts) const;

    struct Callee;  // how calls of one writer read

private:
    QRegularExpression own_;
    QHash<QString, QString> found_;
    QList<std::shared_ptr<Callee>> callees_;
};

// The calls of a reader made through another name: in the functions below
// `floors`, each call of a function of src/ that calls the reader (its own
// code matches `reader`), or calls one that does, however many helpers
// down, sorted by place. Functions `apart` takes are no wrappers: the
// reader's own place, the pass that is the one way to it, or a place an
// audit has judged already (its callers are not asked again).
struct WrapperCall
{
    QString place;  // "file function: wrapper"
    QString chain;  // "wrapper <- helper <- … <- the reader's call"
};
QList<WrapperCall> callsOfWrappers(const QRegularExpression &reader, const QStringList &floors,
                                   const std::function<bool(const Function &)> &apart);

} // namespace WriteCalls
