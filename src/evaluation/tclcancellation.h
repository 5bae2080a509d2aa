#ifndef ZOLVAN_TCL_EVALUATION_TCLCANCELLATION_H
#define ZOLVAN_TCL_EVALUATION_TCLCANCELLATION_H

#include <tcl.h>

namespace Zolvan {
namespace Tcl {
namespace Evaluation {

// An interpreter whose evaluation was unwound (Tcl_CancelEval) stays
// cancelled until it is reset, and so do its children, which Tcl cancels
// with it whether they run or not. Tcl has no public call for that, only the
// internal TclResetCancellation, forced so that a cancellation still pending
// goes too. Resets @p interp alone, not its children.
void resetCancellation(Tcl_Interp *interp);

} // namespace Evaluation
} // namespace Tcl
} // namespace Zolvan

#endif
