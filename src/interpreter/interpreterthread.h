#ifndef ZOLVAN_TCL_INTERPRETER_INTERPRETERTHREAD_H
#define ZOLVAN_TCL_INTERPRETER_INTERPRETERTHREAD_H

#include <tcl.h>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

// Tcl tells no one which thread an interpreter belongs to, and asking the
// interpreter itself from another thread is already a race. So its creator
// records it here, on that thread, and it is forgotten with the interpreter.
void recordInterpreterThread(Tcl_Interp *interp);
// The thread that created @p interp, false for an interpreter not recorded.
// Safe from any thread.
bool interpreterThread(const Tcl_Interp *interp, Tcl_ThreadId &thread);

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan

#endif
