#include "tclexception.h"

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

TclException::TclException(const QString &message)
    : m_message(message)
{
}

QString TclException::getMessage() const
{
    return m_message;
}

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan
