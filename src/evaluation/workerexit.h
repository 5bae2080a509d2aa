#ifndef ZOLVAN_TCL_EVALUATION_WORKEREXIT_H
#define ZOLVAN_TCL_EVALUATION_WORKEREXIT_H

namespace Zolvan {
namespace Tcl {
namespace Evaluation {

// `exit` in a thread other than the one that runs Qt's loop (a worker of
// Tcl's Thread package, whose interpreters keep Tcl's own `exit`) ends the
// process with its status, as in tclsh. Tcl's own exit would finalize Tcl
// there, under the feet of the thread that runs the host and its consoles;
// the process ends at once instead. On the application's thread Tcl_Exit
// stays Tcl's. A host's own exit procedure, set first, is left in place.
class WorkerExit
{
public:
    // Once, before Tcl is first used; later calls do nothing.
    static void install();

    WorkerExit() = delete;
};

} // namespace Evaluation
} // namespace Tcl
} // namespace Zolvan

#endif
