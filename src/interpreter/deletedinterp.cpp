#include "interpreter/deletedinterp.h"

#include <algorithm>
#include <vector>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

namespace {

// Interpreters are bound to the thread that made them, as is their idle queue.
thread_local std::vector<Tcl_Interp *> heldInterps;

void deleteHeld(std::vector<Tcl_Interp *>::iterator held)
{
    Tcl_Interp *const interp = *held;
    heldInterps.erase(held);
    Tcl_DeleteInterp(interp);
    Tcl_Release(interp);
}

void releaseWhenIdle(ClientData clientData)
{
    auto *interp = static_cast<Tcl_Interp *>(clientData);
    if (Tcl_InterpActive(interp)) {
        Tcl_DoWhenIdle(releaseWhenIdle, interp);
        return;
    }
    deleteHeld(std::find(heldInterps.begin(), heldInterps.end(), interp));
}

} // namespace

void deleteInterpWhenInactive(Tcl_Interp *interp)
{
    if (!Tcl_InterpActive(interp)) {
        Tcl_DeleteInterp(interp);
        return;
    }
    if (std::find(heldInterps.begin(), heldInterps.end(), interp) != heldInterps.end()) {
        return;
    }
    // An execution trace gives the interpreter back the flags it had when its
    // script began, and a deletion made inside the script would be forgotten:
    // Tcl would free the interpreter later as one never deleted, and panic.
    // The deletion waits until nothing evaluates; until then a command limit
    // refuses every command, which no trace takes back and no catch stops,
    // and ends every wait.
    Tcl_Preserve(interp);
    heldInterps.push_back(interp);
    Tcl_LimitSetCommands(interp, 0);
    Tcl_LimitSetGranularity(interp, TCL_LIMIT_COMMANDS, 1);
    Tcl_LimitTypeSet(interp, TCL_LIMIT_COMMANDS);
    Tcl_DoWhenIdle(releaseWhenIdle, interp);
}

bool isInterpDeleted(Tcl_Interp *interp)
{
    return Tcl_InterpDeleted(interp) || std::find(heldInterps.begin(), heldInterps.end(), interp) != heldInterps.end();
}

void releaseIfInactive(Tcl_Interp *interp)
{
    const auto held = std::find(heldInterps.begin(), heldInterps.end(), interp);
    if (held == heldInterps.end() || Tcl_InterpActive(interp)) {
        return;
    }
    Tcl_CancelIdleCall(releaseWhenIdle, interp);
    deleteHeld(held);
}

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan
