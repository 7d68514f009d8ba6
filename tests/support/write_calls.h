#pragma once
// The places of the sources that write files where they run: each function
// whose own code makes a file change, or calls a function that does, however
// many helpers down. The lambdas it hands to a pool, a thread or a
// background writer's update are left out (they run elsewhere); those it
// hands to anything else count as its own. Read from the text alone, so a
// guess with known limits: calls are told apart by name (a member called
// through a variable only when its name is of more than one word and no
// other function bears it, or when the variable is named after the class),
// a lambda kept in a variable counts
// where it is written, a call through a function pointer or a virtual one
// reaches no body, and functions are those whose body opens with "{" at the
// start of a line (in a header too; a body inside a class's braces is not
// read). File changes are Qt's, the library's own helpers' and the C and
// POSIX calls that open a file for writing or change a name, a folder or
// a file's length; a write to a descriptor already open (a pipe) is not one.
#include <QHash>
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

// The functions defined in the .cpp and .h files below these folders of src/.
QList<Function> functionsUnder(const QStringList &folders);

// Of the functions of lower layers, those that write files where they run,
// each with the call or file change that makes it one.
class Writers
{
public:
    // `exempt`: functions not counted, whatever they call.
    Writers(const QList<Function> &lower, const QStringList &exempt);
    // Writer → the call or file change that makes it one.
    const QHash<QString, QString> &found() const { return found_; }
    // What in `function` writes where it runs: its file changes, and its
    // calls of the writers defined in files that `counts` takes.
    QStringList writesIn(const Function &function, const std::function<bool(const QString &file)> &counts) const;

    struct Callee;  // how calls of one writer read

private:
    QHash<QString, QString> found_;
    QList<std::shared_ptr<Callee>> callees_;
};

} // namespace WriteCalls
