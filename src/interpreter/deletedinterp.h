#ifndef ZOLVAN_TCL_INTERPRETER_DELETEDINTERP_H
#define ZOLVAN_TCL_INTERPRETER_DELETEDINTERP_H

#include <tcl.h>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

// Not every evaluation preserves its interpreter: Tk's idle callbacks, for
// one, evaluate without, and the host may delete the interpreter at one of
// their safe points. Freed under them, Tcl would panic.
//
// Deletes @p interp; while something still evaluates in it, the deletion
// waits until nothing does, and the interpreter refuses every command.
void deleteInterpWhenInactive(Tcl_Interp *interp);
// Whether @p interp is deleted or waits to be.
bool isInterpDeleted(Tcl_Interp *interp);
// Deletes a held interpreter if nothing evaluates in it any more: at the end
// of each preserved evaluation, so that it goes as soon as it can; idle
// moments catch the rest.
void releaseIfInactive(Tcl_Interp *interp);

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan

#endif
