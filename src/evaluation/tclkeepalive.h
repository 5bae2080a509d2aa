#ifndef ZOLVAN_TCL_EVALUATION_TCLKEEPALIVE_H
#define ZOLVAN_TCL_EVALUATION_TCLKEEPALIVE_H

#include <tcl.h>

#include <functional>
#include <memory>
#include <vector>

namespace Zolvan {
namespace Tcl {
namespace Evaluation {

// Keeps the host alive while Tcl interpreters evaluate: at an interpreter's
// safe points (where Tcl checks its limits, also inside `after ms` and while
// it waits for events) the host's Qt events run at least every 50 ms. The
// first interpreter is the one whose commands are armed; each attached one
// (a child made in it) gets the same safe points.
//
// It rides on each interpreter's time limit, whose handler lets Qt run and
// then moves the limit on; what the host evaluates meanwhile gets a limit and
// a handler of its own. A limit the host set itself stays in force: the
// keep-alive's limit never goes past it, and once it has passed, Tcl reports
// "time limit exceeded" as it would without the keep-alive. The limit is
// armed when a console command starts and at the first command of whatever
// a round of Tcl's event loop runs (`after` scripts, Tk bindings, channel
// events), so each has safe points from its start: the round watches for
// that command through a command limit already passed, which Tcl checks
// before each command and which needs no timer. A round that runs nothing
// leaves nothing behind; at its end the watch goes and an evaluation that
// has ended is disarmed, so an idle interpreter costs no wake-ups. Tcl's own
// events stay queued at a safe point: as in tclsh, `after` scripts and
// channel handlers run only when a script waits for them. While a script
// does wait (`vwait`, `update`), Tcl's event loop runs Qt's through the
// notifier and no safe point is needed.
class TclKeepAlive
{
public:
    // @p blockCommands is called with true before the host's events first run
    // in the middle of an evaluation, and with false once Tcl's event loop
    // runs again or the evaluation has ended (not after every safe point:
    // each change repaints the toolbar); @p longEventHandler with
    // true once an evaluation that began in Tcl's event loop has run for about
    // 100 ms, and with false when it has ended; @p disarmed once the safe
    // points are off again, nothing evaluating.
    TclKeepAlive(Tcl_Interp *interp, std::function<void(bool)> blockCommands, std::function<void(bool)> longEventHandler,
                 std::function<void()> disarmed);
    ~TclKeepAlive();
    TclKeepAlive(const TclKeepAlive &) = delete;
    TclKeepAlive &operator=(const TclKeepAlive &) = delete;

    // Gives @p interp the safe points of the first interpreter until it is deleted.
    void attach(Tcl_Interp *interp);

    // Before the console runs a command.
    void arm();
    // After the console's last command has returned.
    void disarm();
    // A script has set an interpreter's limits: its safe points come as before.
    void limitsChanged();
    // Whether an evaluation runs, or has just ended.
    bool isArmed() const;
    // Whether any of the interpreters evaluates.
    bool isActive() const;
    // Whether the host's events run at a safe point: something is evaluated
    // then, although a compiled loop of an event handler counts no level.
    bool isLettingHostRun() const;
    // The running evaluation is being unwound: the host's events wait until it
    // has, and the next safe point comes at once.
    void unwind();

private:
    struct Limited;

    static void limitReached(ClientData clientData, Tcl_Interp *interp);
    static void interpDeleted(ClientData clientData, Tcl_Interp *interp);
    static void eventLoopSetup(ClientData clientData, int flags);
    static void eventLoopCheck(ClientData clientData, int flags);
    static void idleProbeFired(ClientData clientData);
    static void firstCommand(ClientData clientData, Tcl_Interp *interp);
    static void roundEnded(void *clientData);
    void stopWatching();
    void armIn(int milliseconds);
    // False when the keep-alive was destroyed by what ran.
    bool letHostRun(Limited &limited);
    void setCommandsBlocked(bool blocked);

    Tcl_Interp *const interp;
    const std::function<void(bool)> blockCommands;
    const std::function<void(bool)> longEventHandler;
    const std::function<void()> disarmed;
    // Shared with a running handler, which must not touch a destroyed object.
    const std::shared_ptr<bool> alive;
    // The first interpreter's, then the attached ones'.
    std::vector<std::unique_ptr<Limited>> limits;
    Tcl_Time activeSince = {0, 0};
    bool armed = false;
    bool unwinding = false;
    bool inLongEventHandler = false;
    bool commandsBlocked = false;
    // The probe found the evaluation waiting in Tcl's event loop.
    bool tclLoopRan = false;
    // A round of Tcl's event loop is watching for its handlers' first command.
    bool watching = false;
    Tcl_TimerToken idleProbe = nullptr;
};

} // namespace Evaluation
} // namespace Tcl
} // namespace Zolvan

#endif
