#include "evaluation/tclkeepalive.h"

#include "notifier/tcleventsheld.h"
#include "notifier/tclnotifier.h"
#include "notifier/tclroundobservers.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

namespace Zolvan {
namespace Tcl {
namespace Evaluation {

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

bool isBefore(const Tcl_Time &a, const Tcl_Time &b)
{
    return a.sec < b.sec || (a.sec == b.sec && a.usec < b.usec);
}

bool isSameTime(const Tcl_Time &a, const Tcl_Time &b)
{
    return a.sec == b.sec && a.usec == b.usec;
}

} // namespace

// One interpreter's time limit as the keep-alive uses it.
struct TclKeepAlive::Limited {
    TclKeepAlive *keepAlive;
    Tcl_Interp *interp;
    // The limit the keep-alive set last, while it has one set.
    bool limitSet = false;
    Tcl_Time limit = {0, 0};
    // A limit the host set itself, which the keep-alive's never passes.
    bool hostLimited = false;
    Tcl_Time hostLimit = {0, 0};
    // Safe points letting the host run, each with a handler of its own.
    int nestedHandlers = 0;
    // Watching for the first command evaluated, through a command limit
    // already passed: Tcl checks it before every command and sets no timer
    // for it. A command limit the host set itself is left alone.
    bool watching = false;

    void watchForFirstCommand()
    {
        if (watching || Tcl_LimitTypeEnabled(interp, TCL_LIMIT_COMMANDS)) {
            return;
        }
        watching = true;
        Tcl_LimitSetCommands(interp, 0);
        Tcl_LimitTypeSet(interp, TCL_LIMIT_COMMANDS);
    }

    void stopWatching()
    {
        if (watching) {
            watching = false;
            Tcl_LimitTypeReset(interp, TCL_LIMIT_COMMANDS);
        }
    }

    // A limit found that the keep-alive did not set is the host's.
    void readHostLimit()
    {
        if (!Tcl_LimitTypeEnabled(interp, TCL_LIMIT_TIME)) {
            hostLimited = false;
            return;
        }
        Tcl_Time current;
        Tcl_LimitGetTime(interp, &current);
        if (!limitSet || !isSameTime(current, limit)) {
            hostLimited = true;
            hostLimit = current;
        }
    }

    // While the host's limit has passed, it is in force only from the
    // start of a command on: Tcl would report its timer from the event loop
    // as a background error, in every round.
    void setLimit(const Tcl_Time &when, bool commandStarts = false)
    {
        if (hostLimitPassed()) {
            if (commandStarts) {
                setOwnLimit(hostLimit);
            }
            return;
        }
        setOwnLimit(hostLimited && isBefore(hostLimit, when) ? hostLimit : when);
    }

    void setOwnLimit(const Tcl_Time &when)
    {
        limit = when;
        limitSet = true;
        Tcl_LimitSetTime(interp, &limit);
        Tcl_LimitTypeSet(interp, TCL_LIMIT_TIME);
    }

    void clearLimit()
    {
        // The limit's own timer would still wake the host; it goes far away.
        Tcl_Time farAway = timeIn(24LL * 3600 * 1000000);
        if (hostLimited) {
            if (hostLimitPassed()) {
                setOwnLimit(farAway);
            } else {
                setOwnLimit(hostLimit);
            }
            return;
        }
        Tcl_LimitSetTime(interp, &farAway);
        Tcl_LimitTypeReset(interp, TCL_LIMIT_TIME);
        limitSet = false;
    }

    bool hostLimitPassed() const
    {
        Tcl_Time now;
        Tcl_GetTime(&now);
        return hostLimited && !isBefore(now, hostLimit);
    }

    void removeHandlers()
    {
        // The handler of every safe point that is still letting the host run.
        for (int handler = 0; handler <= nestedHandlers; ++handler) {
            Tcl_LimitRemoveHandler(interp, TCL_LIMIT_TIME, &TclKeepAlive::limitReached, this);
        }
    }
};

TclKeepAlive::TclKeepAlive(Tcl_Interp *interp, std::function<void(bool)> blockCommands, std::function<void(bool)> longEventHandler,
                           std::function<void()> disarmed)
    : interp(interp)
    , blockCommands(std::move(blockCommands))
    , longEventHandler(std::move(longEventHandler))
    , disarmed(std::move(disarmed))
    , alive(std::make_shared<bool>(true))
{
    limits.push_back(std::make_unique<Limited>(Limited{this, interp}));
    Tcl_LimitAddHandler(interp, TCL_LIMIT_TIME, &TclKeepAlive::limitReached, limits.back().get(), nullptr);
    Tcl_LimitAddHandler(interp, TCL_LIMIT_COMMANDS, &TclKeepAlive::firstCommand, limits.back().get(), nullptr);
    Tcl_CreateEventSource(&TclKeepAlive::eventLoopSetup, &TclKeepAlive::eventLoopCheck, this);
    Notifier::TclRoundObservers::add(&TclKeepAlive::roundEnded, this);
}

TclKeepAlive::~TclKeepAlive()
{
    *alive = false;
    Notifier::TclRoundObservers::remove(&TclKeepAlive::roundEnded, this);
    Tcl_DeleteEventSource(&TclKeepAlive::eventLoopSetup, &TclKeepAlive::eventLoopCheck, this);
    Tcl_DeleteTimerHandler(idleProbe);
    for (const std::unique_ptr<Limited> &limited : limits) {
        if (limited->interp != interp) {
            Tcl_DontCallWhenDeleted(limited->interp, &TclKeepAlive::interpDeleted, limited.get());
        }
        if (!Tcl_InterpDeleted(limited->interp)) {
            if (limited->hostLimited) {
                limited->clearLimit();
            } else {
                Tcl_LimitTypeReset(limited->interp, TCL_LIMIT_TIME);
            }
            limited->stopWatching();
        }
        // A deleted interpreter is still here until Tcl frees it. Tcl checks
        // none of its limits any more, but a check under way (a script's
        // limit callback deleted it, then this) goes on to the next handler.
        limited->removeHandlers();
        Tcl_LimitRemoveHandler(limited->interp, TCL_LIMIT_COMMANDS, &TclKeepAlive::firstCommand, limited.get());
    }
}

void TclKeepAlive::attach(Tcl_Interp *child)
{
    // Tcl copies the parent's time limit into a child it creates, but not
    // the limit's handlers: that copy is the keep-alive's, not the host's.
    Tcl_LimitTypeReset(child, TCL_LIMIT_TIME);
    limits.push_back(std::make_unique<Limited>(Limited{this, child}));
    Limited *const limited = limits.back().get();
    // A command limit it inherited is the keep-alive's watch, too.
    if (limits.front()->watching) {
        Tcl_LimitTypeReset(child, TCL_LIMIT_COMMANDS);
    }
    Tcl_LimitAddHandler(child, TCL_LIMIT_TIME, &TclKeepAlive::limitReached, limited, nullptr);
    Tcl_LimitAddHandler(child, TCL_LIMIT_COMMANDS, &TclKeepAlive::firstCommand, limited, nullptr);
    Tcl_CallWhenDeleted(child, &TclKeepAlive::interpDeleted, limited);
    if (armed) {
        limited->setLimit(limits.front()->limit);
    } else if (watching) {
        limited->watchForFirstCommand();
    }
}

// Tcl removes a deleted interpreter's limit handlers itself.
void TclKeepAlive::interpDeleted(ClientData clientData, Tcl_Interp *)
{
    auto *const limited = static_cast<Limited *>(clientData);
    std::vector<std::unique_ptr<Limited>> &limits = limited->keepAlive->limits;
    limits.erase(std::find_if(limits.begin(), limits.end(), [limited](const std::unique_ptr<Limited> &entry) { return entry.get() == limited; }));
}

void TclKeepAlive::arm()
{
    stopWatching();
    unwinding = false;
    if (!armed) {
        Tcl_GetTime(&activeSince);
    }
    armIn(safePointInterval);
    for (const std::unique_ptr<Limited> &limited : limits) {
        limited->setLimit(limited->limit, true);
    }
}

void TclKeepAlive::disarm()
{
    setCommandsBlocked(false);
    unwinding = false;
    armed = false;
    for (const std::unique_ptr<Limited> &limited : limits) {
        limited->readHostLimit();
        limited->clearLimit();
    }
    Tcl_DeleteTimerHandler(idleProbe);
    idleProbe = nullptr;
    disarmed();
    if (inLongEventHandler) {
        inLongEventHandler = false;
        longEventHandler(false);
    }
}

bool TclKeepAlive::isArmed() const
{
    return armed;
}

bool TclKeepAlive::isActive() const
{
    return std::any_of(limits.begin(), limits.end(), [](const std::unique_ptr<Limited> &limited) { return Tcl_InterpActive(limited->interp); });
}

bool TclKeepAlive::isLettingHostRun() const
{
    return std::any_of(limits.begin(), limits.end(), [](const std::unique_ptr<Limited> &limited) { return limited->nestedHandlers > 0; });
}

void TclKeepAlive::unwind()
{
    unwinding = true;
    armIn(0);
}

void TclKeepAlive::limitsChanged()
{
    if (armed) {
        armIn(unwinding ? 0 : safePointInterval);
    }
}

void TclKeepAlive::armIn(int milliseconds)
{
    const Tcl_Time when = timeIn(milliseconds * 1000LL);
    for (const std::unique_ptr<Limited> &limited : limits) {
        limited->readHostLimit();
        limited->setLimit(when);
    }
    armed = true;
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
    if (self->isActive()) {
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
// first command on: the keep-alive arms there. Watching costs no timer and
// no event, so a round that runs nothing leaves nothing behind that would
// wake the host or keep `update` going.
void TclKeepAlive::eventLoopCheck(ClientData clientData, int)
{
    auto *self = static_cast<TclKeepAlive *>(clientData);
    if (self->armed || self->watching) {
        return;
    }
    self->watching = true;
    for (const std::unique_ptr<Limited> &limited : self->limits) {
        limited->watchForFirstCommand();
    }
}

void TclKeepAlive::stopWatching()
{
    if (!watching) {
        return;
    }
    watching = false;
    for (const std::unique_ptr<Limited> &limited : limits) {
        limited->stopWatching();
    }
}

// A handler of the round has begun its first command.
void TclKeepAlive::firstCommand(ClientData clientData, Tcl_Interp *)
{
    TclKeepAlive *const self = static_cast<Limited *>(clientData)->keepAlive;
    self->stopWatching();
    if (!self->armed) {
        Tcl_GetTime(&self->activeSince);
        self->armIn(safePointInterval);
    }
}

// The host's own code runs next, which must not find the watch; what the
// round's handlers left evaluating keeps its safe points.
void TclKeepAlive::roundEnded(void *clientData)
{
    auto *self = static_cast<TclKeepAlive *>(clientData);
    self->stopWatching();
    if (self->armed && !self->isActive() && !self->isLettingHostRun()) {
        self->disarm();
    }
}

void TclKeepAlive::limitReached(ClientData clientData, Tcl_Interp *)
{
    auto *const limited = static_cast<Limited *>(clientData);
    TclKeepAlive *const self = limited->keepAlive;
    limited->readHostLimit();
    if (limited->hostLimitPassed()) {
        // A child's compiled script counts no level: whether anything is
        // evaluated shows in the keep-alive being armed.
        if (self->armed && limited->nestedHandlers == 0) {
            // The host's own limit: Tcl ends the evaluation.
            return;
        }
        // The limit's timer, from Tcl's event loop while nothing runs or from
        // a safe point's: an evaluation ends at its next check, not a
        // handler of that loop.
        limited->setOwnLimit(timeIn(self->armed ? 1000 : 24LL * 3600 * 1000000));
        return;
    }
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
    if (!self->letHostRun(*limited)) {
        return;
    }
    self->armIn(self->unwinding ? 0 : safePointInterval);
}

bool TclKeepAlive::letHostRun(Limited &limited)
{
    const std::shared_ptr<bool> stillAlive = alive;
    Tcl_Interp *const limitedInterp = limited.interp;
    Tcl_Preserve(limitedInterp);
    const int serviceMode = Tcl_SetServiceMode(TCL_SERVICE_NONE);
    setCommandsBlocked(true);
    // What the host evaluates meanwhile would find the limit passed and fail
    // with "time limit exceeded", since Tcl does not call a handler again
    // while it runs: it gets a limit ahead and a handler of its own, and so
    // safe points of its own.
    armIn(unwinding ? 0 : safePointInterval);
    Tcl_LimitAddHandler(limitedInterp, TCL_LIMIT_TIME, &TclKeepAlive::limitReached, &limited, nullptr);
    ++limited.nestedHandlers;
    // A safe point may come between a command's return and the use of its
    // result: what the host evaluates must leave the result, errorInfo and
    // errorCode as they were. The running evaluation keeps the interpreter
    // alive, even if the host deletes its console meanwhile.
    const Tcl_InterpState state = Tcl_SaveInterpState(limitedInterp, TCL_OK);
    {
        const Notifier::TclEventsHeld held;
        // The first event a pass delivers shows what the console wrote, which
        // asks for a repaint; a second pass paints it.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (*stillAlive) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }
    Tcl_RestoreInterpState(limitedInterp, state);
    Tcl_SetServiceMode(serviceMode);
    const bool goesOn = *stillAlive;
    if (goesOn) {
        // Tcl finds the newest handler first: the one added above. A deleted
        // interpreter's record is gone once its handler has returned.
        --limited.nestedHandlers;
        Tcl_LimitRemoveHandler(limitedInterp, TCL_LIMIT_TIME, &TclKeepAlive::limitReached, &limited);
    }
    Tcl_Release(limitedInterp);
    return goesOn;
}

void TclKeepAlive::setCommandsBlocked(bool blocked)
{
    if (blocked != commandsBlocked) {
        commandsBlocked = blocked;
        blockCommands(blocked);
    }
}

} // namespace Evaluation
} // namespace Tcl
} // namespace Zolvan
