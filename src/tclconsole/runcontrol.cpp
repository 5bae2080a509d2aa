// What runs in a console's interpreters, how Stop ends it, what a stopped
// command leaves behind, and what stops one besides Stop: the console's
// window closing, the application quitting.

#include "tclconsole/runcontrol.h"

#include "console/console.h"
#include "interpreter/itclinterpreter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <cstring>
#include <utility>

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

// Tk's dialogs wait in `vwait` and then release their grab and destroy or
// withdraw their window; a Stop unwinds the wait and skips that. Their
// windows are Tk's own (.__tk*) or of the classes tk_messageBox, tk_dialog
// and the file and directory choosers give them.
const char closeTkDialogsScript[] = R"tcl(
    foreach w [grab current] {grab release $w}
    foreach w [winfo children .] {
        if {[winfo toplevel $w] eq $w
                && ([string match .__tk* $w] || [winfo class $w] in {Dialog TkFDialog TkChooseDir})} {
            destroy $w
        }
    }
)tcl";

// Sees, while the host's events run at a safe point, the console's window
// close or the application quit: the command is stopped then, so that the
// host's close path can go on once it has unwound.
class ClosingWatcher : public QObject
{
public:
    ClosingWatcher(const RunControl *run, Console *console, std::function<void()> stopCommand)
        : run(run)
        , console(console)
        , stopCommand(std::move(stopCommand))
    {
        QCoreApplication::instance()->installEventFilter(this);
        connect(console, &Console::busyChanged, this, [this](bool busy) {
            if (!busy) {
                ++idlePeriods;
            }
        });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Quit) {
            stop();
        } else if (event->type() == QEvent::Close && console && console->isBusy() && !run->isClosingForExit()
                   && watched == console->window()) {
            // Whether the window accepts its close shows once the event is
            // handled; by then what ran may have ended and the next command
            // begun, which the close is not for (a child's `exit` closes the
            // window once its handler has unwound).
            const QPointer<QWidget> window(console->window());
            const QPointer<ClosingWatcher> self(this);
            const unsigned period = idlePeriods;
            QMetaObject::invokeMethod(
                console,
                [self, window, period] {
                    if (self && self->idlePeriods == period && (!window || !window->isVisible())) {
                        self->stop();
                    }
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    void stop()
    {
        if (console && console->isBusy()) {
            stopCommand();
        }
    }

    const RunControl *const run;
    const QPointer<Console> console;
    const std::function<void()> stopCommand;
    // Times the console has become idle since the watch began.
    unsigned idlePeriods = 0;
};

} // namespace

RunControl::RunControl(Interpreter::ITclInterpreter &interpreter, Console *console, Hooks hooks)
    : interpreter(interpreter)
    , console(console)
    , hooks(std::move(hooks))
{
}

RunControl::~RunControl() = default;

void RunControl::attachInterpreters(Tcl_Interp *root, std::vector<Evaluation::InterpreterTree::Hooks::ChildCommand> childCommands,
                                    std::function<void(Tcl_Interp *)> childAttached)
{
    Evaluation::InterpreterTree::Hooks treeHooks;
    treeHooks.blockCommands = [this](bool blocked) {
        hooks.blockCommands(blocked);
        hostRunsAtSafePoint = blocked;
        updateHandlerBusy();
    };
    treeHooks.longEventHandler = [this](bool running) {
        handlerRunsLong = running;
        updateHandlerBusy();
    };
    treeHooks.childCommands = std::move(childCommands);
    treeHooks.attached = std::move(childAttached);
    interpreters = std::make_unique<Evaluation::InterpreterTree>(root, this, std::move(treeHooks));
}

RunControl *RunControl::ofInterpreter(Tcl_Interp *interp)
{
    return static_cast<RunControl *>(Evaluation::InterpreterTree::ownerOf(interp));
}

bool RunControl::attach(Tcl_Interp *child)
{
    if (!interpreters) {
        return false;
    }
    interpreters->attach(child);
    return true;
}

void RunControl::detach()
{
    if (runningCommands > 0 || (interpreters && interpreters->keepAlive().isArmed())) {
        unwindEvaluation();
    }
    interpreters.reset();
    closingWatcher.reset();
    if (endOfSwallowingQueued) {
        Tcl_CancelIdleCall(&RunControl::endSwallowing, this);
    }
    console = nullptr;
}

void RunControl::commandStarted()
{
    if (++runningCommands == 1) {
        watchClosing(true);
    }
    if (interpreters) {
        interpreters->keepAlive().arm();
    }
}

bool RunControl::commandEnded()
{
    if (--runningCommands != 0) {
        return false;
    }
    // A command the host ran at a safe point of an event handler leaves
    // the handler its safe points.
    if (interpreters && !isEvaluating()) {
        interpreters->keepAlive().disarm();
    }
    if (!hostRunsAtSafePoint) {
        watchClosing(false);
    }
    if (std::exchange(stoppedCommand, false) && console) {
        closeTkDialogs();
    }
    // A command typed into a waiting event handler leaves the console busy
    // with that handler again.
    if (isEvaluating()) {
        updateHandlerBusy();
    }
    return true;
}

bool RunControl::isRunningCommand() const
{
    return runningCommands > 0;
}

bool RunControl::isEvaluating() const
{
    return interpreters && (interpreters->keepAlive().isActive() || interpreters->keepAlive().isLettingHostRun());
}

bool RunControl::unwindEvaluation()
{
    if (!interpreter.cancelEvaluation()) {
        return false;
    }
    if (interpreters) {
        interpreters->unwind();
    }
    return true;
}

bool RunControl::unwindOnPurpose()
{
    if (!unwindEvaluation()) {
        return false;
    }
    unwoundOnPurpose = true;
    return true;
}

bool RunControl::stop()
{
    // A Stop that comes when the evaluation has ended (one that waited in the
    // operating system, a handler just returned) would cancel the next one.
    if (interpreters && !isEvaluating()) {
        return false;
    }
    if (!unwindOnPurpose()) {
        return false;
    }
    stoppedCommand = runningCommands > 0;
    return true;
}

// An event handler makes the console busy from its first safe point, so
// that Stop ends it and a line entered at a safe point waits in the prompt,
// as during a command; one entered while it waits in Tcl's loop runs nested.
void RunControl::updateHandlerBusy()
{
    const bool busy = (hostRunsAtSafePoint || handlerRunsLong) && runningCommands == 0;
    hooks.setBusy(busy);
    watchClosing(hostRunsAtSafePoint || runningCommands > 0);
}

void RunControl::watchClosing(bool watching)
{
    if (!watching) {
        closingWatcher.reset();
    } else if (!closingWatcher && QCoreApplication::instance()) {
        closingWatcher = std::make_unique<ClosingWatcher>(this, console, hooks.stopCommand);
    }
}

void RunControl::closeTkDialogs()
{
    Tcl_Interp *interp = interpreter.tclInterp();
    if (!interp || !Tcl_FindCommand(interp, "::winfo", nullptr, 0)) {
        return;
    }
    Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
    Tcl_EvalEx(interp, closeTkDialogsScript, -1, TCL_EVAL_GLOBAL);
    Tcl_RestoreInterpState(interp, state);
}

void RunControl::setClosingForExit(bool closing)
{
    closingForExit = closing;
}

bool RunControl::isClosingForExit() const
{
    return closingForExit;
}

bool RunControl::swallowsUnwoundBackgroundError(Tcl_Interp *interp)
{
    if (!unwoundOnPurpose) {
        return false;
    }
    Tcl_Obj *errorCode = Tcl_GetVar2Ex(interp, "::errorCode", nullptr, TCL_GLOBAL_ONLY);
    Tcl_Obj *first = nullptr;
    Tcl_Obj *second = nullptr;
    if (!errorCode || Tcl_ListObjIndex(nullptr, errorCode, 0, &first) != TCL_OK || Tcl_ListObjIndex(nullptr, errorCode, 1, &second) != TCL_OK
        || !first || !second) {
        return false;
    }
    if (std::strcmp(Tcl_GetString(first), "TCL") != 0 || std::strcmp(Tcl_GetString(second), "CANCEL") != 0) {
        return false;
    }
    // Every handler that ran before the interpreter took commands again was
    // unwound too, and Tcl reports them together: the rest of this round's
    // reports are swallowed as well.
    if (!endOfSwallowingQueued) {
        endOfSwallowingQueued = true;
        Tcl_DoWhenIdle(&RunControl::endSwallowing, this);
    }
    return true;
}

void RunControl::endSwallowing(ClientData clientData)
{
    auto *run = static_cast<RunControl *>(clientData);
    run->endOfSwallowingQueued = false;
    run->unwoundOnPurpose = false;
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
