#include "interpreter/cxxexceptionerror.h"

#include "interpreter/cxxtypename.h"
#include "interpreter/tclstring.h"

#include <exception>
#include <typeinfo>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

int setCxxExceptionError(Tcl_Interp *interp)
{
    // What a nested evaluation left is replaced, not continued.
    Tcl_ResetResult(interp);
    try {
        throw;
    } catch (const std::exception &e) {
        Tcl_SetObjResult(interp, newTclObj(QString::fromUtf8(e.what())));
        Tcl_SetErrorCode(interp, "ZOLVAN", "CXX", toTclString(QString::fromStdString(cxxTypeName(typeid(e)))).constData(), nullptr);
    } catch (...) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("unknown C++ exception", -1));
        Tcl_SetErrorCode(interp, "ZOLVAN", "CXX", "UNKNOWN", nullptr);
    }
    return TCL_ERROR;
}

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan
