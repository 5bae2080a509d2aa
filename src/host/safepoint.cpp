#include "host/safepoint.h"

namespace Zolvan::Tcl::Host {

bool reachSafePoint(Tcl_Interp *interp)
{
    // Tcl reads the clock at every tenth check only; a command that calls
    // this seldom must not wait ten calls for the host.
    const int granularity = Tcl_LimitGetGranularity(interp, TCL_LIMIT_TIME);
    Tcl_LimitSetGranularity(interp, TCL_LIMIT_TIME, 1);
    int code = Tcl_LimitCheck(interp);
    if (Tcl_InterpDeleted(interp)) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("attempt to call eval in deleted interpreter", -1));
        Tcl_SetErrorCode(interp, "TCL", "IDELETE", "attempt to call eval in deleted interpreter", nullptr);
        return false;
    }
    Tcl_LimitSetGranularity(interp, TCL_LIMIT_TIME, granularity);
    // A Stop pressed meanwhile marked the interpreter through Tcl's async handler.
    if (code == TCL_OK && Tcl_AsyncReady()) {
        code = Tcl_AsyncInvoke(interp, TCL_OK);
    }
    return code == TCL_OK && Tcl_Canceled(interp, TCL_LEAVE_ERR_MSG) == TCL_OK;
}

} // namespace Zolvan::Tcl::Host
