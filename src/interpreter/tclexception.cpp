#include "tclexception.h"

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

TclException::TclException(const QString &message)
    : message(message)
{
}

QString TclException::getMessage() const
{
    return message;
}

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan
