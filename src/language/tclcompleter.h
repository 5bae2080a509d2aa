#ifndef ZOLVAN_TCL_LANGUAGE_TCLCOMPLETER_H
#define ZOLVAN_TCL_LANGUAGE_TCLCOMPLETER_H

#include "console/completionresult.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <tcl.h>

#include <optional>

namespace Zolvan {
namespace Tcl {
namespace Completion {

// Completes the word under the cursor in a line of Tcl from what the
// interpreter answers: command and namespace names in a command's place,
// variable and array element names after "$", the subcommands of an
// ensemble, the slots, properties and signals of an object the host
// exposed after its subcommand, and file names for a word that looks like
// a path.
//
// The queries run at global level and leave the interpreter's result, its
// errorInfo and errorCode as they were. Asking a command itself for its
// subcommands would run it, so only ensembles are asked, and only those
// without an -unknown handler by calling them with a wrong subcommand.
class TclCompleter
{
    Q_DECLARE_TR_FUNCTIONS(Zolvan::Tcl::Completion::TclCompleter)

public:
    // With no interpreter, nothing is ever completed.
    explicit TclCompleter(Tcl_Interp *interp);

    Console::CompletionResult complete(const QString &line, int cursor);

private:
    QStringList commands(const QString &word);
    QStringList namespaces(const QString &word);
    QStringList variables(const QString &name);
    std::optional<QStringList> subcommands(const QString &command, const QString &word);
    std::optional<QStringList> members(const QString &command, const QString &subcommand, const QString &word);
    // The names in @p typedDirectory that begin with @p typedName, as they are typed.
    QStringList paths(const QString &typedDirectory, const QString &typedName, bool quoted);

    // Runs @p words as one command at global level and returns its result
    // with a reference for the caller, or nullptr when it fails; the first
    // failure is kept for the user.
    Tcl_Obj *run(const QStringList &words);
    std::optional<QString> evaluate(const QStringList &words);
    std::optional<QStringList> evaluateList(const QStringList &words);
    bool isTrue(const QStringList &words);

    Tcl_Interp *const interp;
    QString failure;
};

} // namespace Completion
} // namespace Tcl
} // namespace Zolvan

#endif
