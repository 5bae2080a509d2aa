#include "evaluation/tclcancellation.h"

// Tcl offers this one only through its internal interface (tclIntDecls.h,
// which Tcl does not always install); the build checks that the library
// exports it. Called through resetCancellation() only.
extern "C" int TclResetCancellation(Tcl_Interp *interp, int force);

namespace Zolvan {
namespace Tcl {
namespace Evaluation {

void resetCancellation(Tcl_Interp *interp)
{
    TclResetCancellation(interp, 1);
}

} // namespace Evaluation
} // namespace Tcl
} // namespace Zolvan
