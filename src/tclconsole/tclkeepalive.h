#ifndef ZOLVAN_TCL_CONSOLE_TCLKEEPALIVE_H
#define ZOLVAN_TCL_CONSOLE_TCLKEEPALIVE_H

#include <tcl.h>

#include <functional>
#include <memory>

namespace Zolvan {
namespace Tcl {
namespace Console {

// Keeps the host alive while one Tcl interpreter evaluates: at the interpreter's
// safe points (where Tcl checks its limits, also inside `after ms` and while
// it waits for events) the host's Qt events run at least every 50 ms.
//
// It rides on the interpreter's time limit, whose handler lets Qt run and then
// moves the limit on; what the host evaluates meanwhile gets a limit and a
// handler of its own. The limit is armed when a console command starts and
// at every round of Tcl's event loop before it runs handlers (`after`
// scripts, Tk bindings, channel events), so each has safe points from its
// start, and disarmed once nothing is evaluated: at the end of a round that
// ran nothing, before Qt's loop blocks, so an idle interpreter costs no
// wake-ups. Tcl's own events stay queued at a safe
// point: as in tclsh, `after` scripts and channel handlers run only when a
// script waits for them. While a script does wait (`vwait`, `update`), Tcl's
// event loop runs Qt's through the notifier and no safe point is needed.
class TclKeepAlive
{
public:
    // @p blockCommands is called with true before the host's events first run
    // in the middle of an evaluation, and with false once Tcl's event loop
    // runs again or the evaluation has ended (not after every safe point:
    // each change repaints the toolbar); @p longEventHandler with
    // true once an evaluation that began in Tcl's event loop has run for about
    // 100 ms, and with false when it has ended.
    TclKeepAlive(Tcl_Interp *interp, std::function<void(bool)> blockCommands, std::function<void(bool)> longEventHandler);
    ~TclKeepAlive();
    TclKeepAlive(const TclKeepAlive &) = delete;
    TclKeepAlive &operator=(const TclKeepAlive &) = delete;

    // Before the console runs a command.
    void arm();
    // After the console's last command has returned.
    void disarm();
    // Whether an evaluation runs, or has just ended.
    bool isArmed() const;
    // Whether the host's events run at a safe point: something is evaluated
    // then, although a compiled loop of an event handler counts no level.
    bool isLettingHostRun() const;
    // The running evaluation is being unwound: the host's events wait until it
    // has, and the next safe point comes at once.
    void unwind();

private:
    static void limitReached(ClientData clientData, Tcl_Interp *interp);
    static void eventLoopSetup(ClientData clientData, int flags);
    static void eventLoopCheck(ClientData clientData, int flags);
    static void idleProbeFired(ClientData clientData);
    static void roundEnded(ClientData clientData);
    void armIn(int milliseconds);
    // False when the keep-alive was destroyed by what ran.
    bool letHostRun();

    Tcl_Interp *const interp;
    void setCommandsBlocked(bool blocked);

    const std::function<void(bool)> blockCommands;
    const std::function<void(bool)> longEventHandler;
    // Shared with a running handler, which must not touch a destroyed object.
    const std::shared_ptr<bool> alive;
    Tcl_Time activeSince = {0, 0};
    bool unwinding = false;
    bool inLongEventHandler = false;
    bool commandsBlocked = false;
    // The probe found the evaluation waiting in Tcl's event loop.
    bool tclLoopRan = false;
    bool roundEndPending = false;
    // Safe points letting the host run, each with a handler of its own.
    int nestedHandlers = 0;
    Tcl_TimerToken idleProbe = nullptr;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
