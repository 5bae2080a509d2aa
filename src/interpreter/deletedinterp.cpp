/*
 * Deletes interpreters, but holds the memory of one still evaluating until an idle callback or
 * releaseIfInactive() lets it go; heldInterps lists those awaiting their Tcl_Release().
 */
#include "interpreter/deletedinterp.h"

#include <algorithm>
#include <vector>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

namespace {

// Interpreters are bound to the thread that made them, as is their idle queue.
thread_local std::vector<Tcl_Interp *> heldInterps;

void releaseWhenIdle(ClientData clientData)
{
    auto *interp = static_cast<Tcl_Interp *>(clientData);
    if (Tcl_InterpActive(interp)) {
        Tcl_DoWhenIdle(releaseWhenIdle, interp);
        return;
    }
    heldInterps.erase(std::find(heldInterps.begin(), heldInterps.end(), interp));
    Tcl_Release(interp);
}

} // namespace

void deleteInterpWhenInactive(Tcl_Interp *interp)
{
    if (Tcl_InterpActive(interp)) {
        // Must precede Tcl_DeleteInterp(), which could otherwise free the interpreter under the
        // running evaluation.
        Tcl_Preserve(interp);
        heldInterps.push_back(interp);
        Tcl_DoWhenIdle(releaseWhenIdle, interp);
    }
    Tcl_DeleteInterp(interp);
}

void releaseIfInactive(Tcl_Interp *interp)
{
    const auto held = std::find(heldInterps.begin(), heldInterps.end(), interp);
    if (held == heldInterps.end() || Tcl_InterpActive(interp)) {
        return;
    }
    heldInterps.erase(held);
    // The idle callback is still queued; left there, it would release the interpreter a second
    // time.
    Tcl_CancelIdleCall(releaseWhenIdle, interp);
    Tcl_Release(interp);
}

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan
