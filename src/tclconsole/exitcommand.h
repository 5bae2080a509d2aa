#ifndef ZOLVAN_TCL_CONSOLE_EXITCOMMAND_H
#define ZOLVAN_TCL_CONSOLE_EXITCOMMAND_H

#include <tcl.h>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {
class ITclInterpreter;
}

namespace Console {

class RunControl;
class TclConsole;

// The console's `exit`: it ends the script that calls it, not the host. The
// console tells the host of it from the event loop, once nothing of the
// console's is evaluated any more, and then closes its window.
class ExitCommand
{
public:
    ExitCommand(Interpreter::ITclInterpreter &interpreter, RunControl &run, TclConsole *console);
    ExitCommand(const ExitCommand &) = delete;
    ExitCommand &operator=(const ExitCommand &) = delete;

    // Takes the place of Tcl's `exit` in the console's interpreter.
    void install();
    // Removes the console's `exit`, unless a script replaced or deleted it.
    void detach();

    // The procedure of the console's `exit`, with this as client data.
    static int exitCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

    // Counts every `exit`, so that a command knows whether it called one.
    int calls() const;
    // Tells the host of an `exit` called during the console's command that
    // has just ended.
    void commandEnded();
    bool closesWindow() const;
    void setClosesWindow(bool closes);

private:
    static void exitCommandDeleted(ClientData clientData);
    void announce();
    void finish();

    Interpreter::ITclInterpreter &interpreter;
    RunControl &run;
    // Null once the console is gone.
    TclConsole *console;
    // The console's `exit`, until a script replaces or deletes it.
    Tcl_Command token = nullptr;
    bool pending = false;
    int code = 0;
    int callCount = 0;
    bool closesWindowOnExit = true;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
