#include "host/tclerror.h"

#include "interpreter/tclstring.h"

namespace Zolvan::Tcl::Host::Detail {

Tcl_Obj *errorCodeOf(std::initializer_list<QByteArray> words)
{
    Tcl_Obj *code = Tcl_NewListObj(0, nullptr);
    for (const QByteArray &word : words) {
        Tcl_ListObjAppendElement(nullptr, code, Tcl_NewStringObj(word.constData(), int(word.size())));
    }
    return code;
}

int setTclError(Tcl_Interp *interp, const QString &message, Tcl_Obj *code)
{
    if (interp) {
        Tcl_SetObjResult(interp, Interpreter::newTclObj(message));
        Tcl_SetObjErrorCode(interp, code);
    } else {
        Tcl_IncrRefCount(code);
        Tcl_DecrRefCount(code);
    }
    return TCL_ERROR;
}

} // namespace Zolvan::Tcl::Host::Detail
