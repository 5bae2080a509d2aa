#ifndef ZOLVAN_TCL_CONSOLE_TCLCONSOLELOGGING_H
#define ZOLVAN_TCL_CONSOLE_TCLCONSOLELOGGING_H

#include <QLoggingCategory>

namespace Zolvan {
namespace Tcl {
namespace Console {

// "zolvan.tcl.tclconsole": what the Tcl console cannot undo or stop and
// no one hears of: its commands left in an interpreter, programs Stop cannot end.
// Debug messages only, so nothing is printed unless the host turns the
// category on (QT_LOGGING_RULES="zolvan.tcl.tclconsole.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcTclConsole)

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
