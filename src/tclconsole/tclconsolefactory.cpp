/*
 * Turns a stored executable pointer into new interpreters on request, holding no other state
 * between calls.
 */
#include "tclconsolefactory.h"

#include "interpreter/tclinterpreter.h"

namespace Zolvan {
namespace Tcl {
namespace Console {

TclConsolefactory::TclConsolefactory(const char *executable)
    : executable(executable)
{
}

TclConsolefactory::TclConsolefactory(const TclConsolefactory &other) = default;
// Moving a raw pointer only copies it, so the moved-from factory can still create interpreters.
TclConsolefactory::TclConsolefactory(TclConsolefactory &&other) noexcept = default;
TclConsolefactory &TclConsolefactory::operator=(const TclConsolefactory &other) = default;
TclConsolefactory &TclConsolefactory::operator=(TclConsolefactory &&other) noexcept = default;
TclConsolefactory::~TclConsolefactory() = default;

Interpreter::ITclInterpreter *TclConsolefactory::createInterpreter() const
{
    // The factory keeps no record of the object, so its destructor frees none.
    return new Interpreter::TclInterpreter(executable);
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
