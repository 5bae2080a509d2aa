#include "tclconsole/tclkeepalive.h"

#include <QCoreApplication>

#include <utility>

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

// Tcl reads the clock at every tenth limit check, so a safe point can come a
// little after its time; this keeps the gaps within 50 ms.
constexpr int safePointInterval = 40;
constexpr long longEventHandlerTime = 100;

long millisecondsBetween(const Tcl_Time &from, const Tcl_Time &to)
{
    return (to.sec - from.sec) * 1000 + (to.usec - from.usec) / 1000;
}

} // namespace

TclKeepAlive::TclKeepAlive(Tcl_Interp *interp, std::function<void(bool)> atSafePoint, std::function<void(bool)> longEventHandler)
    : interp(interp)
    , atSafePoint(std::move(atSafePoint))
    , longEventHandler(std::move(longEventHandler))
    , alive(std::make_shared<bool>(true))
{
    Tcl_LimitAddHandler(interp, TCL_LIMIT_TIME, &TclKeepAlive::limitReached, this, nullptr);
}

TclKeepAlive::~TclKeepAlive()
{
    *alive = false;
    if (!Tcl_InterpDeleted(interp)) {
        Tcl_LimitTypeReset(interp, TCL_LIMIT_TIME);
        Tcl_LimitRemoveHandler(interp, TCL_LIMIT_TIME, &TclKeepAlive::limitReached, this);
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
    unwinding = false;
    Tcl_LimitTypeReset(interp, TCL_LIMIT_TIME);
    if (inLongEventHandler) {
        inLongEventHandler = false;
        longEventHandler(false);
    }
}

void TclKeepAlive::unwind()
{
    unwinding = true;
    armIn(0);
}

void TclKeepAlive::armIn(int milliseconds)
{
    Tcl_Time when;
    Tcl_GetTime(&when);
    when.usec += milliseconds * 1000L;
    when.sec += when.usec / 1000000;
    when.usec %= 1000000;
    Tcl_LimitSetTime(interp, &when);
    Tcl_LimitTypeSet(interp, TCL_LIMIT_TIME);
}

void TclKeepAlive::limitReached(ClientData clientData, Tcl_Interp *interp)
{
    auto *self = static_cast<TclKeepAlive *>(clientData);
    if (!Tcl_InterpActive(interp)) {
        // The limit's own timer, run by Tcl's event loop once nothing evaluates.
        self->disarm();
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
    if (!self->letHostRun()) {
        return;
    }
    self->armIn(self->unwinding ? 0 : safePointInterval);
}

bool TclKeepAlive::letHostRun()
{
    const std::shared_ptr<bool> stillAlive = alive;
    const int serviceMode = Tcl_SetServiceMode(TCL_SERVICE_NONE);
    atSafePoint(true);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    Tcl_SetServiceMode(serviceMode);
    if (!*stillAlive) {
        return false;
    }
    atSafePoint(false);
    return true;
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
