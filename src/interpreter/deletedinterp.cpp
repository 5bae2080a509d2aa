#include "interpreter/deletedinterp.h"

#include <algorithm>
#include <vector>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

namespace {

// An interpreter whose deletion waits, and the timer that looks at it again.
struct Held {
    Tcl_Interp *interp;
    Tcl_TimerToken retry;
};

// Interpreters are bound to the thread that made them, as are their timers
// and idle queue.
thread_local std::vector<Held> heldInterps;

// While a frame of the host's keeps the interpreter evaluating (a host
// command that runs Qt's loop), it is looked at again this often: an idle
// callback that queued itself again would keep every `update idletasks`
// going for good.
constexpr int releaseRetryInterval = 50;

std::vector<Held>::iterator findHeld(Tcl_Interp *interp)
{
    return std::find_if(heldInterps.begin(), heldInterps.end(), [interp](const Held &held) { return held.interp == interp; });
}

void releaseWhenIdle(ClientData clientData);

void retryRelease(ClientData clientData)
{
    findHeld(static_cast<Tcl_Interp *>(clientData))->retry = nullptr;
    Tcl_DoWhenIdle(releaseWhenIdle, clientData);
}

void deleteHeld(std::vector<Held>::iterator held)
{
    Tcl_Interp *const interp = held->interp;
    Tcl_DeleteTimerHandler(held->retry);
    heldInterps.erase(held);
    Tcl_CancelIdleCall(releaseWhenIdle, interp);
    Tcl_DeleteInterp(interp);
    Tcl_Release(interp);
}

void releaseWhenIdle(ClientData clientData)
{
    auto *interp = static_cast<Tcl_Interp *>(clientData);
    if (Tcl_InterpActive(interp)) {
        findHeld(interp)->retry = Tcl_CreateTimerHandler(releaseRetryInterval, retryRelease, interp);
        return;
    }
    deleteHeld(findHeld(interp));
}

} // namespace

void deleteInterpWhenInactive(Tcl_Interp *interp)
{
    if (!Tcl_InterpActive(interp)) {
        Tcl_DeleteInterp(interp);
        return;
    }
    if (findHeld(interp) != heldInterps.end()) {
        return;
    }
    // An execution trace gives the interpreter back the flags it had when its
    // script began, and a deletion made inside the script would be forgotten:
    // Tcl would free the interpreter later as one never deleted, and panic.
    // The deletion waits until nothing evaluates; until then a command limit
    // refuses every command, which no trace takes back and no catch stops,
    // and ends every wait.
    Tcl_Preserve(interp);
    heldInterps.push_back(Held{interp, nullptr});
    Tcl_LimitSetCommands(interp, 0);
    Tcl_LimitSetGranularity(interp, TCL_LIMIT_COMMANDS, 1);
    Tcl_LimitTypeSet(interp, TCL_LIMIT_COMMANDS);
    Tcl_DoWhenIdle(releaseWhenIdle, interp);
}

bool isInterpDeleted(Tcl_Interp *interp)
{
    return Tcl_InterpDeleted(interp) || findHeld(interp) != heldInterps.end();
}

void releaseIfInactive(Tcl_Interp *interp)
{
    const auto held = findHeld(interp);
    if (held == heldInterps.end() || Tcl_InterpActive(interp)) {
        return;
    }
    deleteHeld(held);
}

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan
