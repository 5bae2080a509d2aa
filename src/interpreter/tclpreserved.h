#ifndef ZOLVAN_TCL_INTERPRETER_TCLPRESERVED_H
#define ZOLVAN_TCL_INTERPRETER_TCLPRESERVED_H

#include <tcl.h>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

// Holds Tcl_Preserve on @p data for its own lifetime, so that what Tcl frees
// with Tcl_EventuallyFree (an interpreter, a record a command runs through)
// lives until the call that uses it has unwound.
class TclPreserved
{
public:
    explicit TclPreserved(ClientData data)
        : data(data)
    {
        Tcl_Preserve(data);
    }
    ~TclPreserved() { Tcl_Release(data); }
    TclPreserved(const TclPreserved &) = delete;
    TclPreserved &operator=(const TclPreserved &) = delete;

private:
    const ClientData data;
};

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan

#endif
