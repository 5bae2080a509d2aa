#ifndef ZOLVAN_TCL_INTERPRETER_INTERPRETERLOGGING_H
#define ZOLVAN_TCL_INTERPRETER_INTERPRETERLOGGING_H

#include <QLoggingCategory>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

// "zolvan.tcl.interpreter": what the interpreter cannot do and no caller
// hears of: a channel it cannot create, a command it cannot remove.
// Debug messages only, so nothing is printed unless the host turns the
// category on (QT_LOGGING_RULES="zolvan.tcl.interpreter.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcInterpreter)

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan

#endif
