#include "tclconsole/backgrounderrorcommand.h"

#include "interpreter/itclinterpreter.h"
#include "interpreter/tclpreserved.h"
#include "interpreter/tclstring.h"
#include "tclconsole/runcontrol.h"

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

// Tk's own background error handler calls a script's `tkerror` first, as
// old scripts expect: whatever it returns but an error is the answer,
// `break` dropping the errors still queued. Returns whether it answered.
bool scriptsTkerrorAnswered(Tcl_Interp *interp, Tcl_Obj *message, int *code)
{
    static const char name[] = "::tkerror";
    Tcl_CmdInfo info;
    if (!Tcl_GetCommandInfo(interp, name, &info)) {
        return false;
    }
    Tcl_Obj *const call[] = {Tcl_NewStringObj(name, -1), message};
    Tcl_IncrRefCount(call[0]);
    *code = Tcl_EvalObjv(interp, 2, call, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(call[0]);
    return *code != TCL_ERROR;
}

} // namespace

BackgroundErrorCommand::BackgroundErrorCommand(Interpreter::ITclInterpreter &interpreter, ClientData record, RunControl &run,
                                               ShowError showError)
    : interpreter(interpreter)
    , record(record)
    , run(run)
    , showError(std::move(showError))
{
}

void BackgroundErrorCommand::install()
{
    if (Tcl_Interp *interp = interpreter.tclInterp()) {
        token = Tcl_CreateObjCommand(interp, "::bgerror", &BackgroundErrorCommand::backgroundErrorCommand, this,
                                     &BackgroundErrorCommand::backgroundErrorCommandDeleted);
    }
}

void BackgroundErrorCommand::detach()
{
    if (token) {
        Tcl_DeleteCommandFromToken(interpreter.tclInterp(), token);
    }
    attached = false;
}

int BackgroundErrorCommand::backgroundErrorCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "message");
        return TCL_ERROR;
    }
    auto *command = static_cast<BackgroundErrorCommand *>(clientData);
    // A trace on ::errorCode or ::errorInfo may delete the console.
    const Interpreter::TclPreserved preserved(command->record);
    if (command->run.swallowsUnwoundBackgroundError(interp)) {
        // An event handler that was stopped has unwound now.
        if (command->attached) {
            command->run.closeTkDialogs();
        }
        return TCL_OK;
    }
    if (!command->attached) {
        return TCL_OK;
    }
    const QString message = Interpreter::fromTclObj(objv[1]);
    // Tcl's handler sets ::errorInfo to the failed script's stack trace,
    // which begins with the message unless the script gave one of its own.
    // Read before a failing tkerror sets it to its own.
    Tcl_Obj *errorInfo = Tcl_GetVar2Ex(interp, "::errorInfo", nullptr, TCL_GLOBAL_ONLY);
    const QString trace = errorInfo ? Interpreter::fromTclObj(errorInfo) : QString();
    int code;
    const bool answered = scriptsTkerrorAnswered(interp, objv[1], &code);
    if (!command->attached) {
        // The console went meanwhile, and its deletion may have unwound this
        // call: Tcl would take a failure for want of a `bgerror` and write
        // ::errorInfo to a standard channel that is no longer the console's,
        // reading it through whatever trace is on it. Nothing is left to
        // report the interpreter's background errors to: break drops them.
        return TCL_BREAK;
    }
    if (answered) {
        return code;
    }
    command->showError(message, trace);
    return TCL_OK;
}

void BackgroundErrorCommand::backgroundErrorCommandDeleted(ClientData clientData)
{
    static_cast<BackgroundErrorCommand *>(clientData)->token = nullptr;
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
