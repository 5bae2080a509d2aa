#ifndef ZOLVAN_TCL_CONSOLE_RUNCONTROL_H
#define ZOLVAN_TCL_CONSOLE_RUNCONTROL_H

#include "evaluation/interpretertree.h"

#include <QObject>

#include <tcl.h>

#include <functional>
#include <memory>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {
class ITclInterpreter;
}

namespace Console {

class Console;

// What runs in a console's interpreters and how it ends: the console's
// commands, the event handlers that run long or let the host run at their
// safe points (the console is busy meanwhile), Stop, and what a stopped
// command leaves behind. While something runs, the console's window closing
// or the application quitting stops it.
class RunControl
{
public:
    struct Hooks {
        // The console is busy with an event handler, or no longer is.
        std::function<void(bool)> setBusy;
        // The host runs at a safe point: the console takes no commands meanwhile.
        std::function<void(bool)> blockCommands;
        // Stops what runs, as the console's Stop does.
        std::function<void()> stopCommand;
    };

    // @p console is the widget whose window closing stops what runs.
    RunControl(Interpreter::ITclInterpreter &interpreter, Console *console, Hooks hooks);
    ~RunControl();
    RunControl(const RunControl &) = delete;
    RunControl &operator=(const RunControl &) = delete;

    // Makes the tree of the console's interpreters, rooted at @p root, with
    // the console's commands that every child gets and what a child gets as
    // it joins.
    void attachInterpreters(Tcl_Interp *root, std::vector<Evaluation::InterpreterTree::Hooks::ChildCommand> childCommands,
                            std::function<void(Tcl_Interp *)> childAttached);
    // The run control whose interpreters @p interp belongs to, or null.
    static RunControl *ofInterpreter(Tcl_Interp *interp);
    // Makes @p child, a child of one of the interpreters, one of them.
    bool attach(Tcl_Interp *child);
    // What runs when the console goes could not be stopped any more: it ends.
    void detach();

    // Around a command of the console: true from commandEnded() when it was
    // the outermost one.
    void commandStarted();
    bool commandEnded();
    bool isRunningCommand() const;
    // Something runs in the interpreter or a child: a command, or a handler at a safe point.
    bool isEvaluating() const;

    // Unwinds whatever runs in the console's interpreters; false when the
    // interpreter cannot cancel an evaluation.
    bool unwindEvaluation();
    // As unwindEvaluation(), for Stop or `exit`: the background errors that
    // Tcl then reports for the event handlers unwound are the console's own doing.
    bool unwindOnPurpose();
    // The console's Stop: false when nothing runs or nothing could be unwound.
    bool stop();
    // Whether the background error that Tcl reports in @p interp is one of
    // those unwindOnPurpose() caused.
    bool swallowsUnwoundBackgroundError(Tcl_Interp *interp);
    // Takes down the Tk dialogs a stopped command left open.
    void closeTkDialogs();
    // The window closes for an `exit` whose script has unwound already: the
    // close stops nothing that runs by then.
    void setClosingForExit(bool closing);
    bool isClosingForExit() const;

private:
    void updateHandlerBusy();
    // While on, the console's window closing or the application quitting
    // stops what runs.
    void watchClosing(bool watching);
    static void endSwallowing(ClientData clientData);

    Interpreter::ITclInterpreter &interpreter;
    // Null once the console is gone.
    Console *console;
    const Hooks hooks;
    // The console's interpreter and its children; absent when the
    // interpreter does not offer its Tcl interpreter.
    std::unique_ptr<Evaluation::InterpreterTree> interpreters;
    int runningCommands = 0;
    // What runs lets the host run at its safe points; an event handler has run long.
    bool hostRunsAtSafePoint = false;
    bool handlerRunsLong = false;
    // Stop has unwound the console's command.
    bool stoppedCommand = false;
    std::unique_ptr<QObject> closingWatcher;
    bool unwoundOnPurpose = false;
    bool endOfSwallowingQueued = false;
    bool closingForExit = false;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
