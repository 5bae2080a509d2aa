#ifndef ZOLVAN_TCL_CONSOLE_BACKGROUNDERRORCOMMAND_H
#define ZOLVAN_TCL_CONSOLE_BACKGROUNDERRORCOMMAND_H

#include <QString>

#include <tcl.h>

#include <functional>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {
class ITclInterpreter;
}

namespace Console {

class RunControl;

// The console's `bgerror`. Tcl's own background error handler calls
// `bgerror`; without one, Tk loads its dialog, which holds the host's
// windows until it is answered. The console's shows the error in the pane
// instead. A script's own `bgerror` procedure replaces it, and an `interp
// bgerror` handler of its own comes before it, exactly as in any Tcl shell;
// a script's `tkerror` is called as in wish.
class BackgroundErrorCommand
{
public:
    // Shows an error in the pane; @p errorInfo is Tcl's stack trace of it,
    // which begins with the message unless the script gave one of its own.
    using ShowError = std::function<void(const QString &message, const QString &errorInfo)>;

    // @p record is what Tcl_Preserve keeps alive while the command runs: the
    // console's record, which holds this.
    BackgroundErrorCommand(Interpreter::ITclInterpreter &interpreter, ClientData record, RunControl &run, ShowError showError);
    BackgroundErrorCommand(const BackgroundErrorCommand &) = delete;
    BackgroundErrorCommand &operator=(const BackgroundErrorCommand &) = delete;

    void install();
    // Removes the console's `bgerror`, unless a script replaced or deleted
    // it; the console is going.
    void detach();

    // The procedure of the console's `bgerror`, with this as client data.
    static int backgroundErrorCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

private:
    static void backgroundErrorCommandDeleted(ClientData clientData);

    Interpreter::ITclInterpreter &interpreter;
    const ClientData record;
    RunControl &run;
    const ShowError showError;
    bool attached = true;
    // The console's `bgerror`, until a script replaces or deletes it.
    Tcl_Command token = nullptr;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
