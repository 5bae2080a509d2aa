#ifndef ZOLVAN_TCL_NOTIFIER_TCLROUNDOBSERVERS_H
#define ZOLVAN_TCL_NOTIFIER_TCLROUNDOBSERVERS_H

namespace Zolvan {
namespace Tcl {
namespace Notifier {

// Those of a thread told when a round of Tcl's event loop that the notifier
// serves has handled its events: after each Tcl_ServiceAll it runs from Qt's
// loop, and as Tcl_DoOneEvent starts to wait (the round before has run its
// handlers then). Nothing but Tcl's own handlers runs inside a round, so
// what holds only for those (the keep-alive's watch for an evaluation's
// first command) ends here, before the host's code runs again.
class TclRoundObservers
{
public:
    using Observer = void (*)(void *clientData);

    static void add(Observer observer, void *clientData);
    static void remove(Observer observer, void *clientData);
    // Called by the notifier; an observer may add or remove observers.
    static void roundEnded();

    TclRoundObservers() = delete;
};

} // namespace Notifier
} // namespace Tcl
} // namespace Zolvan

#endif
