#ifndef ZOLVAN_TCL_CONSOLE_ICONSOLEFACTORY_H
#define ZOLVAN_TCL_CONSOLE_ICONSOLEFACTORY_H

#include "zolvantcl/zolvantcl_export.h"

namespace Zolvan {
namespace Tcl {
namespace Interpreter {
class ITclInterpreter;
}

namespace Console {

/**
 * Supplies the interpreter of a TclConsole.
 *
 * The console calls createInterpreter() once, in its constructor, takes
 * ownership of what it returns and keeps no reference to the factory.
 */
class ZOLVANTCL_EXPORT IConsoleFactory
{
public:
    IConsoleFactory() = default;
    /** Factories hold no state of their own here; copies are alike. */
    IConsoleFactory(const IConsoleFactory &) = default;
    /** As the copy constructor. */
    IConsoleFactory &operator=(const IConsoleFactory &) = default;
    virtual ~IConsoleFactory() = default;

    /** A new, not yet initialised interpreter, owned by the caller. */
    virtual Interpreter::ITclInterpreter *createInterpreter() const = 0;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
