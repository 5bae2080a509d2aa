#include "tclconsole/tclconsolelogging.h"

namespace Zolvan {
namespace Tcl {
namespace Console {

Q_LOGGING_CATEGORY(lcTclConsole, "zolvan.tcl.tclconsole", QtInfoMsg)

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
