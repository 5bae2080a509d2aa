#ifndef ZOLVAN_TCL_INTERPRETER_CXXEXCEPTIONERROR_H
#define ZOLVAN_TCL_INTERPRETER_CXXEXCEPTIONERROR_H

#include <tcl.h>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

// A C++ exception must not pass through Tcl's C frames: `catch` would never
// see it, and the evaluations it leaves would stay active for good.
//
// Makes the exception being handled the Tcl error of @p interp and returns
// TCL_ERROR; call it only inside a catch block. A std::exception gives its
// what() (UTF-8) and `-errorcode {ZOLVAN CXX <type>}`, anything else
// "unknown C++ exception" and `{ZOLVAN CXX UNKNOWN}`.
int setCxxExceptionError(Tcl_Interp *interp);

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan

#endif
