#ifndef ZOLVAN_TCL_HOST_SAFEPOINT_H
#define ZOLVAN_TCL_HOST_SAFEPOINT_H

#include <tcl.h>

namespace Zolvan::Tcl::Host {

/**
 * What a script reaches between its commands, reached from C++: the host's
 * events run if they are due (the console's keep-alive rides on the
 * interpreter's time limit), then a pending Stop or limit is reported.
 * False with the error in @p interp's result when the command is to end.
 */
bool reachSafePoint(Tcl_Interp *interp);

} // namespace Zolvan::Tcl::Host

#endif
