#include "tclconsole/tclkeepalive.h"

#include "notifier/tclnotifier.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <utility>

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

// Tcl reads the clock at every tenth limit check, so a safe point can come a
// little after its time; this keeps the gaps within 50 ms.
constexpr int safePointInterval = 40;
constexpr long long longEventHandlerTime = 100;

long long microsecondsBetween(const Tcl_Time &from, const Tcl_Time &to)
{
    return (static_cast<long long>(to.sec) - from.sec) * 1000000 + (to.usec - from.usec);
}

long long millisecondsBetween(const Tcl_Time &from, const Tcl_Time &to)
{
    return microsecondsBetween(from, to) / 1000;
}

Tcl_Time timeIn(long long microseconds)
{
    Tcl_Time when;
    Tcl_GetTime(&when);
    const long long usec = when.usec + microseconds;
    when.sec += long(usec / 1000000);
    when.usec = long(usec % 1000000);
    return when;
}

// Tcl's own `interp` command, which every interpreter shares.
Tcl_ObjCmdProc *tclInterpCommand = nullptr;

bool isCreateSubcommand(Tcl_Obj *word)
{
    int length = 0;
    const char *text = Tcl_GetStringFromObj(word, &length);
    // "cr" is the shortest abbreviation that `interp` takes for "create".
    return length >= 2 && length <= 6 && std::strncmp(text, "create", size_t(length)) == 0;
}

// Tcl copies an interpreter's time limit into each child it creates, but not
// the limit's handlers: a child made while a command runs would fail with
// "time limit exceeded" once the keep-alive's limit had passed. So `interp
// create` hands the new child over without it.
int interpObjCmd(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    const int code = tclInterpCommand(clientData, interp, objc, objv);
    if (code == TCL_OK && objc > 1 && isCreateSubcommand(objv[1])) {
        if (Tcl_Interp *child = Tcl_GetChild(interp, Tcl_GetString(Tcl_GetObjResult(interp)))) {
            Tcl_LimitTypeReset(child, TCL_LIMIT_TIME);
        }
    }
    return code;
}

void freeChildrenOfTheTimeLimit(Tcl_Interp *interp)
{
    Tcl_CmdInfo info;
    if (!Tcl_GetCommandInfo(interp, "::interp", &info) || !info.isNativeObjectProc || info.objProc == &interpObjCmd) {
        return;
    }
    tclInterpCommand = info.objProc;
    info.objProc = &interpObjCmd;
    Tcl_SetCommandInfo(interp, "::interp", &info);
}

} // namespace

TclKeepAlive::TclKeepAlive(Tcl_Interp *interp, std::function<void(bool)> blockCommands, std::function<void(bool)> longEventHandler)
    : interp(interp)
    , blockCommands(std::move(blockCommands))
    , longEventHandler(std::move(longEventHandler))
    , alive(std::make_shared<bool>(true))
{
    Tcl_LimitAddHandler(interp, TCL_LIMIT_TIME, &TclKeepAlive::limitReached, this, nullptr);
    freeChildrenOfTheTimeLimit(interp);
    Tcl_CreateEventSource(&TclKeepAlive::eventLoopSetup, &TclKeepAlive::eventLoopCheck, this);
}

TclKeepAlive::~TclKeepAlive()
{
    *alive = false;
    Tcl_DeleteEventSource(&TclKeepAlive::eventLoopSetup, &TclKeepAlive::eventLoopCheck, this);
    Tcl_DeleteTimerHandler(idleProbe);
    if (roundEndPending) {
        Tcl_CancelIdleCall(&TclKeepAlive::roundEnded, this);
    }
    if (!Tcl_InterpDeleted(interp)) {
        Tcl_LimitTypeReset(interp, TCL_LIMIT_TIME);
        // The handler of every safe point that is still letting the host run.
        for (int handler = 0; handler <= nestedHandlers; ++handler) {
            Tcl_LimitRemoveHandler(interp, TCL_LIMIT_TIME, &TclKeepAlive::limitReached, this);
        }
    }
}

void TclKeepAlive::arm()
{
    unwinding = false;
    if (!Tcl_LimitTypeEnabled(interp, TCL_LIMIT_TIME)) {
        Tcl_GetTime(&activeSince);
    }
    armIn(safePointInterval);
}

void TclKeepAlive::disarm()
{
    setCommandsBlocked(false);
    unwinding = false;
    // The limit's own timer would still wake the host; it goes far away.
    Tcl_Time farAway = timeIn(24LL * 3600 * 1000000);
    Tcl_LimitSetTime(interp, &farAway);
    Tcl_LimitTypeReset(interp, TCL_LIMIT_TIME);
    Tcl_DeleteTimerHandler(idleProbe);
    idleProbe = nullptr;
    if (inLongEventHandler) {
        inLongEventHandler = false;
        longEventHandler(false);
    }
}

bool TclKeepAlive::isArmed() const
{
    return Tcl_LimitTypeEnabled(interp, TCL_LIMIT_TIME);
}

bool TclKeepAlive::isLettingHostRun() const
{
    return nestedHandlers > 0;
}

void TclKeepAlive::unwind()
{
    unwinding = true;
    armIn(0);
}

void TclKeepAlive::armIn(int milliseconds)
{
    Tcl_Time when = timeIn(milliseconds * 1000LL);
    Tcl_LimitSetTime(interp, &when);
    Tcl_LimitTypeSet(interp, TCL_LIMIT_TIME);
    // Due just before the limit's own timer, which it finds disarmed when it
    // has found nothing evaluated.
    Tcl_DeleteTimerHandler(idleProbe);
    const int probeIn = std::max(milliseconds - 1, 0);
    idleProbe = Tcl_CreateTimerHandler(probeIn, &TclKeepAlive::idleProbeFired, this);
}

// A timer handler runs only from Tcl's event loop; that loop runs inside an
// evaluation only through a command (`vwait`, `update`), which counts as a
// level. A compiled script in a loop counts none, so this is the one place
// that can tell that nothing is evaluated, or else that the evaluation
// waits in Tcl's loop.
void TclKeepAlive::idleProbeFired(ClientData clientData)
{
    auto *self = static_cast<TclKeepAlive *>(clientData);
    self->idleProbe = nullptr;
    if (Tcl_InterpActive(self->interp)) {
        self->tclLoopRan = true;
    } else {
        self->disarm();
    }
}

void TclKeepAlive::eventLoopSetup(ClientData clientData, int)
{
    auto *self = static_cast<TclKeepAlive *>(clientData);
    // Events are Tcl's to run in its loop, toolbar callbacks among them.
    self->setCommandsBlocked(false);
}

// Runs before the round's events are handled. Whatever the round runs (an
// `after` script, a binding, a channel handler) has safe points from its
// start; a round that runs nothing is disarmed again at its end, before Qt's
// loop blocks, so an idle host is never woken.
void TclKeepAlive::eventLoopCheck(ClientData clientData, int)
{
    auto *self = static_cast<TclKeepAlive *>(clientData);
    if (Tcl_LimitTypeEnabled(self->interp, TCL_LIMIT_TIME)) {
        return;
    }
    Tcl_GetTime(&self->activeSince);
    self->armIn(safePointInterval);
    if (!self->roundEndPending) {
        self->roundEndPending = true;
        Tcl_DoWhenIdle(&TclKeepAlive::roundEnded, self);
    }
}

// Idle callbacks run once the round's events have been handled.
void TclKeepAlive::roundEnded(ClientData clientData)
{
    auto *self = static_cast<TclKeepAlive *>(clientData);
    self->roundEndPending = false;
    if (!Tcl_InterpActive(self->interp)) {
        self->disarm();
    }
}

void TclKeepAlive::limitReached(ClientData clientData, Tcl_Interp *)
{
    auto *self = static_cast<TclKeepAlive *>(clientData);
    if (self->unwinding) {
        // Moving the limit to now keeps `after ms` from sleeping on.
        self->armIn(0);
        return;
    }
    Tcl_Time now;
    Tcl_GetTime(&now);
    if (!self->inLongEventHandler && millisecondsBetween(self->activeSince, now) >= longEventHandlerTime) {
        self->inLongEventHandler = true;
        self->longEventHandler(true);
    }
    if (std::exchange(self->tclLoopRan, false) && Notifier::TclNotifier::isInstalled()) {
        // The script waits in Tcl's event loop, which runs Qt's; its events
        // (toolbar callbacks among them) are Tcl's to run.
        self->armIn(safePointInterval);
        return;
    }
    if (!self->letHostRun()) {
        return;
    }
    self->armIn(self->unwinding ? 0 : safePointInterval);
}

bool TclKeepAlive::letHostRun()
{
    const std::shared_ptr<bool> stillAlive = alive;
    const int serviceMode = Tcl_SetServiceMode(TCL_SERVICE_NONE);
    setCommandsBlocked(true);
    // What the host evaluates meanwhile would find the limit passed and fail
    // with "time limit exceeded", since Tcl does not call a handler again
    // while it runs: it gets a limit ahead and a handler of its own, and so
    // safe points of its own.
    armIn(unwinding ? 0 : safePointInterval);
    Tcl_LimitAddHandler(interp, TCL_LIMIT_TIME, &TclKeepAlive::limitReached, this, nullptr);
    ++nestedHandlers;
    // A safe point may come between a command's return and the use of its
    // result: what the host evaluates must leave the result, errorInfo and
    // errorCode as they were. The running evaluation keeps the interpreter
    // alive, even if the host deletes its console meanwhile.
    Tcl_Interp *const evaluating = interp;
    const Tcl_InterpState state = Tcl_SaveInterpState(evaluating, TCL_OK);
    // The first event a pass delivers shows what the console wrote, which
    // asks for a repaint; a second pass paints it.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (*stillAlive) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    Tcl_RestoreInterpState(evaluating, state);
    Tcl_SetServiceMode(serviceMode);
    if (!*stillAlive) {
        return false;
    }
    // Tcl finds the newest handler first: the one added above.
    --nestedHandlers;
    Tcl_LimitRemoveHandler(interp, TCL_LIMIT_TIME, &TclKeepAlive::limitReached, this);
    return true;
}

void TclKeepAlive::setCommandsBlocked(bool blocked)
{
    if (blocked != commandsBlocked) {
        commandsBlocked = blocked;
        blockCommands(blocked);
    }
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
