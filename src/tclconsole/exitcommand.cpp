// The console's `exit`: it ends the script that calls it, not the host.

#include "tclconsole/exitcommand.h"

#include "interpreter/itclinterpreter.h"
#include "tclconsole/runcontrol.h"
#include "tclconsole/tclconsole.h"

#include <QPointer>

namespace Zolvan {
namespace Tcl {
namespace Console {

ExitCommand::ExitCommand(Interpreter::ITclInterpreter &interpreter, RunControl &run, TclConsole *console)
    : interpreter(interpreter)
    , run(run)
    , console(console)
{
}

void ExitCommand::install()
{
    if (Tcl_Interp *interp = interpreter.tclInterp()) {
        token = Tcl_CreateObjCommand(interp, "::exit", &ExitCommand::exitCommand, this, &ExitCommand::exitCommandDeleted);
    }
}

void ExitCommand::detach()
{
    if (token) {
        Tcl_DeleteCommandFromToken(interpreter.tclInterp(), token);
    }
    console = nullptr;
}

int ExitCommand::exitCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc > 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "?returnCode?");
        return TCL_ERROR;
    }
    int code = 0;
    if (objc == 2 && Tcl_GetIntFromObj(interp, objv[1], &code) != TCL_OK) {
        return TCL_ERROR;
    }
    auto *exit = static_cast<ExitCommand *>(clientData);
    ++exit->callCount;
    exit->code = code;
    exit->pending = true;
    exit->run.unwindOnPurpose();
    // Outside a console command (an event handler, a host's own evaluation)
    // the announcement comes from the event loop, after the unwinding.
    if (!exit->run.isRunningCommand()) {
        exit->announce();
    }
    // What Tcl reports for every script it unwinds; the unwinding starts here.
    Tcl_SetObjResult(interp, Tcl_NewStringObj("eval unwound", -1));
    Tcl_SetErrorCode(interp, "TCL", "CANCEL", "IUNWIND", "eval unwound", nullptr);
    return TCL_ERROR;
}

void ExitCommand::exitCommandDeleted(ClientData clientData)
{
    static_cast<ExitCommand *>(clientData)->token = nullptr;
}

int ExitCommand::calls() const
{
    return callCount;
}

void ExitCommand::commandEnded()
{
    if (pending && console) {
        announce();
    }
}

// The record that holds this lives as long as the console does.
void ExitCommand::announce()
{
    QMetaObject::invokeMethod(console, [this] { finish(); }, Qt::QueuedConnection);
}

void ExitCommand::finish()
{
    if (!pending) {
        return;
    }
    pending = false;
    // The host may delete the console, or its window, when it hears of it.
    const QPointer<TclConsole> stillThere(console);
    const QPointer<QWidget> window(console->window());
    Q_EMIT console->exitRequested(code);
    if (stillThere && stillThere->closesWindowOnExit() && window) {
        run.setClosingForExit(true);
        window->close();
        // Unless the close deleted the console, and the record with it.
        if (stillThere) {
            run.setClosingForExit(false);
        }
    }
}

bool ExitCommand::closesWindow() const
{
    return closesWindowOnExit;
}

void ExitCommand::setClosesWindow(bool closes)
{
    closesWindowOnExit = closes;
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
