#ifndef ZOLVAN_TCL_NOTIFIER_TCLNOTIFIER_H
#define ZOLVAN_TCL_NOTIFIER_TCLNOTIFIER_H

#include "zolvantcl/zolvantcl_export.h"

namespace Zolvan {
namespace Tcl {
namespace Notifier {

/**
 * Tcl's notifier, the lowest layer of Tcl's event loop, on Qt's event dispatcher.
 *
 * Once installed, Tcl's timers, idle callbacks, file events (Tk's display
 * connection, sockets, pipes) and events posted from other threads run while
 * Qt's loop runs: the host's exec(), nested loops, modal dialogs. When a
 * script waits (`vwait`, `update`, `tkwait`), Tcl runs rounds of Qt's loop,
 * so the host keeps painting and its timers keep firing.
 *
 * The notifier is process-wide and, once installed, stays installed.
 * TclInterpreter installs it before it first calls into Tcl; a host that calls
 * Tcl itself before creating the first TclInterpreter calls install() before
 * that. It serves the thread that runs Qt's loop; other threads that wait for
 * Tcl events (workers of the Thread package) get a small notifier of their own
 * that serves timers, idle callbacks, file events and events posted by other
 * threads without touching Qt.
 */
class ZOLVANTCL_EXPORT TclNotifier
{
public:
    /**
     * Installs the notifier unless disable() came first. Must run before Tcl
     * is first called in any thread; later calls do nothing. Returns whether
     * the notifier is installed.
     */
    static bool install();

    /**
     * Leaves Tcl's own notifier in place for the whole process, for a host
     * that drives Tcl's events itself. Call it before the first TclInterpreter
     * is created. Returns false, changing nothing, once the notifier is installed.
     */
    static bool disable();

    /** Whether the notifier is installed. */
    static bool isInstalled();

    TclNotifier() = delete;
};

} // namespace Notifier
} // namespace Tcl
} // namespace Zolvan

#endif
