#include "interpreter/interpreterlogging.h"

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

Q_LOGGING_CATEGORY(lcInterpreter, "zolvan.tcl.interpreter", QtInfoMsg)

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan
