// The console's `exit`: it ends the script that calls it, not the host.

#include "tclconsole.h"
#include "tclconsole_p.h"

#include "interpreter/itclinterpreter.h"

#include <QPointer>

#include <cstring>

namespace Zolvan {
namespace Tcl {
namespace Console {

void TclConsolePrivate::installExitCommand()
{
    if (Tcl_Interp *interp = interpreter->tclInterp()) {
        exitToken = Tcl_CreateObjCommand(interp, "::exit", &TclConsolePrivate::exitCommand, this, &TclConsolePrivate::exitCommandDeleted);
    }
}

int TclConsolePrivate::exitCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc > 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "?returnCode?");
        return TCL_ERROR;
    }
    int code = 0;
    if (objc == 2 && Tcl_GetIntFromObj(interp, objv[1], &code) != TCL_OK) {
        return TCL_ERROR;
    }
    auto *d = static_cast<TclConsolePrivate *>(clientData);
    ++d->exitCalls;
    d->exitCode = code;
    d->exitPending = true;
    if (d->unwindEvaluation()) {
        d->unwoundOnPurpose = true;
    }
    // Outside a console command (an event handler, a host's own evaluation)
    // the announcement comes from the event loop, after the unwinding.
    if (d->runningCommands == 0) {
        d->announceExit();
    }
    // What Tcl reports for every script it unwinds; the unwinding starts here.
    Tcl_SetObjResult(interp, Tcl_NewStringObj("eval unwound", -1));
    Tcl_SetErrorCode(interp, "TCL", "CANCEL", "IUNWIND", "eval unwound", nullptr);
    return TCL_ERROR;
}

void TclConsolePrivate::exitCommandDeleted(ClientData clientData)
{
    static_cast<TclConsolePrivate *>(clientData)->exitToken = nullptr;
}

void TclConsolePrivate::announceExit()
{
    TclConsole *const target = q;
    QMetaObject::invokeMethod(target, [target] { target->d->finishExit(); }, Qt::QueuedConnection);
}

void TclConsolePrivate::finishExit()
{
    if (!exitPending) {
        return;
    }
    exitPending = false;
    // The host may delete the console, or its window, when it hears of it.
    const QPointer<TclConsole> stillThere(q);
    const QPointer<QWidget> window(q->window());
    Q_EMIT q->exitRequested(exitCode);
    if (stillThere && stillThere->closesWindowOnExit() && window) {
        closingOnExit = true;
        window->close();
        if (stillThere) {
            closingOnExit = false;
        }
    }
}

bool TclConsolePrivate::swallowsUnwoundBackgroundError(Tcl_Interp *interp)
{
    if (!unwoundOnPurpose) {
        return false;
    }
    Tcl_Obj *errorCode = Tcl_GetVar2Ex(interp, "::errorCode", nullptr, TCL_GLOBAL_ONLY);
    Tcl_Obj *first = nullptr;
    Tcl_Obj *second = nullptr;
    if (!errorCode || Tcl_ListObjIndex(nullptr, errorCode, 0, &first) != TCL_OK || Tcl_ListObjIndex(nullptr, errorCode, 1, &second) != TCL_OK
        || !first || !second) {
        return false;
    }
    if (std::strcmp(Tcl_GetString(first), "TCL") != 0 || std::strcmp(Tcl_GetString(second), "CANCEL") != 0) {
        return false;
    }
    // Every handler that ran before the interpreter took commands again was
    // unwound too, and Tcl reports them together: the rest of this round's
    // reports are swallowed as well.
    if (!endOfSwallowingQueued) {
        endOfSwallowingQueued = true;
        Tcl_DoWhenIdle(&TclConsolePrivate::endSwallowing, this);
    }
    return true;
}

void TclConsolePrivate::endSwallowing(ClientData clientData)
{
    auto *d = static_cast<TclConsolePrivate *>(clientData);
    d->endOfSwallowingQueued = false;
    d->unwoundOnPurpose = false;
}

void TclConsole::setClosesWindowOnExit(bool closes)
{
    d->closesWindowOnExit = closes;
}

bool TclConsole::closesWindowOnExit() const
{
    return d->closesWindowOnExit;
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
