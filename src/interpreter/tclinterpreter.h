#ifndef ZOLVAN_TCL_INTERPRETER_TCLINTERPRETER_H
#define ZOLVAN_TCL_INTERPRETER_TCLINTERPRETER_H

#include "zolvantcl/interpreter/itclinterpreter.h"
#include "zolvantcl/zolvantcl_export.h"

#include <memory>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

class TclInterpreterPrivate;

/**
 * The Tcl 8.6 interpreter with Tk behind ITclInterpreter.
 *
 * Construction creates the Tcl interpreter but loads nothing into it; call
 * initInterpreter() before anything else. Copies refer to the same Tcl
 * interpreter, which is deleted once, with the last object referring to it;
 * each copy keeps its own command table and `help` lists that table.
 *
 * Every Tcl command of the library, the console's own included, is
 * registered through addCommand(), which keeps the command's token: a
 * command goes with removeCommand() whatever a script has renamed it to, so
 * that no command outlives the client data it was given.
 *
 * Tcl calls each such command through a procedure of the library's own,
 * which calls the procedure given to addCommand() with its client data and
 * turns a C++ exception it throws into a Tcl error: a std::exception gives
 * its what() (read as UTF-8) as the message and `ZOLVAN CXX <type>` as the
 * error code (`ZOLVAN CXX std::runtime_error`), anything else "unknown C++
 * exception" and `ZOLVAN CXX UNKNOWN`. Tcl_GetCommandInfo() on such a
 * command therefore returns the library's procedure (in the field of the
 * form it was registered in) and a client data record of the library's, not
 * the procedure and client data given to addCommand().
 *
 * A command may delete the object that evaluates it (a host command that
 * deletes the console): executeCommand() keeps the Tcl interpreter alive
 * until the evaluation has unwound (Tcl_Preserve) and touches nothing of the
 * deleted object afterwards. While a command runs, the interpreter's own
 * standard channels are the thread's, so that child interpreters write
 * where their parent does.
 */
class ZOLVANTCL_EXPORT TclInterpreter : public ITclInterpreter
{
public:
    /** @p executable is the host's argv[0], handed to Tcl_FindExecutable and not kept. */
    explicit TclInterpreter(const char *executable);
    /** Refers to @p other's Tcl interpreter, with a copy of its command table. */
    TclInterpreter(const TclInterpreter &other);
    /** Lets go of this object's interpreter and refers to @p other's, with a copy of its command table. */
    TclInterpreter &operator=(const TclInterpreter &other);
    ~TclInterpreter() override;

    void initInterpreter() override;
    QString executeCommand(const QString &command) override;
    void registerStdOutChannel(Tcl_ChannelType *type, void *instanceData) override;
    void registerStdErrChannel(Tcl_ChannelType *type, void *instanceData) override;
    void registerStdInChannel(Tcl_ChannelType *type, void *instanceData) override;
    void addCommand(const QString &name, Tcl_ObjCmdProc *procedure, void *clientData, const QString &description) override;
    void addCommand(const QString &name, Tcl_CmdProc *procedure, void *clientData, const QString &description) override;
    void removeCommand(const QString &name) override;
    QString getHelpCommand() const override;
    /** The Tcl interpreter, shared with every copy; nullptr until initInterpreter() has succeeded. */
    Tcl_Interp *tclInterp() const override;
    /** Unwinds what runs in the shared Tcl interpreter, whichever copy started it. */
    bool cancelEvaluation() override;
    QString errorInfo() const override;

private:
    int helpCommand(void *clientData, Tcl_Interp *interp, int argc, const char **argv);

    friend class TclInterpreterPrivate;
    std::unique_ptr<TclInterpreterPrivate> d;
};

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan

#endif
