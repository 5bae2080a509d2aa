#ifndef ZOLVAN_TCL_NOTIFIER_TCLEVENTSHELD_H
#define ZOLVAN_TCL_NOTIFIER_TCLEVENTSHELD_H

namespace Zolvan {
namespace Tcl {
namespace Notifier {

// While one lives (a safe point letting the host's events run in the middle
// of an evaluation), Tcl's events wait, also in a Qt loop the host starts
// then (a modal dialog): they run once the script waits for them. Without
// one, a Qt loop started while Tcl waits (`vwait`, `update`) runs Tcl's
// events, as Qt's own loop does.
class TclEventsHeld
{
public:
    TclEventsHeld();
    ~TclEventsHeld();
    TclEventsHeld(const TclEventsHeld &) = delete;
    TclEventsHeld &operator=(const TclEventsHeld &) = delete;
};

} // namespace Notifier
} // namespace Tcl
} // namespace Zolvan

#endif
