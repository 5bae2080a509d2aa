#ifndef ZOLVAN_TCL_INTERPRETER_ITCLINTERPRETER_H
#define ZOLVAN_TCL_INTERPRETER_ITCLINTERPRETER_H

#include "zolvantcl/zolvantcl_export.h"

#include <QString>

#include <tcl.h>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

/**
 * One Tcl interpreter with Tk loaded, as the console sees it.
 *
 * Every operation but initInterpreter() and getHelpCommand() needs an
 * initialised interpreter and throws TclException with
 * "Tcl Interpreter has not been initialized" otherwise. An interpreter may
 * only be used from the thread that created it.
 */
class ZOLVANTCL_EXPORT ITclInterpreter
{
public:
    virtual ~ITclInterpreter() = default;

    /** Loads Tcl and Tk, hides Tk's main window and registers `help`. Throws TclException on failure. */
    virtual void initInterpreter() = 0;

    /** Evaluates @p command as a Tcl script and returns its result; a Tcl error throws TclException with the error message. */
    virtual QString executeCommand(const QString &command) = 0;

    /**
     * Makes a new channel of @p type the interpreter's `stdout`. The caller owns
     * @p type and @p instanceData and keeps both alive as long as the interpreter.
     */
    virtual void registerStdOutChannel(Tcl_ChannelType *type, void *instanceData) = 0;

    /** As registerStdOutChannel(), for `stderr`. */
    virtual void registerStdErrChannel(Tcl_ChannelType *type, void *instanceData) = 0;

    /**
     * Registers an object-form Tcl command; @p description is what `help` lists for it.
     * A command of the same name, Tcl's own included, is replaced. @p clientData is
     * handed to @p procedure as it stands; the caller owns it and keeps it alive
     * while the command exists.
     */
    virtual void addCommand(const QString &name, Tcl_ObjCmdProc *procedure, void *clientData, const QString &description) = 0;

    /** As the object-form addCommand(), for a string-form Tcl command. */
    virtual void addCommand(const QString &name, Tcl_CmdProc *procedure, void *clientData, const QString &description) = 0;

    /**
     * Deletes the command registered under @p name from Tcl, whatever a script
     * has renamed it to since, and from the `help` listing. A command that a
     * script defined under the name itself stays; a name never registered is
     * deleted as Tcl knows it, and an unknown one is silently ignored.
     */
    virtual void removeCommand(const QString &name) = 0;

    /** The name of the built-in help command, "help". Works in every state. */
    virtual QString getHelpCommand() const = 0;

    // What follows goes beyond the basic console. Each has a default, so that a
    // host's own implementation compiles unchanged; where it keeps the default,
    // the console simply goes without the features that need it.

    /**
     * The Tcl interpreter itself, or nullptr when there is none to offer (the
     * default). The console needs it to keep its host responsive while a
     * command runs, to stop a command, to complete words at the prompt and to
     * report background errors; without it those features are off.
     */
    virtual Tcl_Interp *tclInterp() const { return nullptr; }

    /**
     * Unwinds every evaluation in progress in the interpreter as soon as it
     * reaches a point where Tcl checks for cancellation; `catch` cannot stop
     * it, and each unwound evaluation fails with "eval unwound". Once they have
     * all unwound, the interpreter takes commands again. Returns false when the
     * interpreter cannot do this (the default). The console's Stop and its
     * `exit` need it; without it Stop does nothing and `exit` ends no script.
     */
    virtual bool cancelEvaluation() { return false; }

    /**
     * Tcl's `errorInfo` of the last error: the stack trace that the console
     * keeps folded under an error it shows. Empty by default, and then the
     * console shows errors without a trace.
     */
    virtual QString errorInfo() const { return QString(); }

    /**
     * Makes a new readable channel of @p type the interpreter's `stdin`, as
     * registerStdOutChannel() does for `stdout`. The console's `gets stdin`
     * and `read stdin` need it, so that scripts read what the user types at
     * the prompt; the default does nothing, and the interpreter keeps the
     * process's own standard input.
     */
    virtual void registerStdInChannel(Tcl_ChannelType *type, void *instanceData)
    {
        static_cast<void>(type);
        static_cast<void>(instanceData);
    }
};

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan

#endif
