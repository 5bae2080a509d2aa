#ifndef ZOLVAN_TCL_HOST_INTERPSIGNALS_P_H
#define ZOLVAN_TCL_HOST_INTERPSIGNALS_P_H

#include "interpreter/consolewriteobserver.h"

#include <tcl.h>

namespace Zolvan::Tcl::Host {

class Interp;

namespace Detail {

// Turns what the interpreter's consoles write, and its background errors,
// into the signals of its Interp. Background errors come through a handler
// of `interp bgerror` that passes each one on to the handler it replaced.
class InterpSignals : public Interpreter::ConsoleWriteObserver
{
public:
    InterpSignals(Interp *q, Tcl_Interp *interp);
    ~InterpSignals() override;

    void written(Channel channel, const QString &text) override;

private:
    static int backgroundErrorCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
    static void backgroundErrorCommandDeleted(ClientData clientData);
    void installBackgroundErrorHandler();

    Interp *const q;
    Tcl_Interp *const interp;
    // The command prefix that handled background errors before; held with a reference.
    Tcl_Obj *previousHandler = nullptr;
    Tcl_Command handlerToken = nullptr;
};

} // namespace Detail
} // namespace Zolvan::Tcl::Host

#endif
