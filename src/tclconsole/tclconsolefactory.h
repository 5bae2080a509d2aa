#ifndef ZOLVAN_TCL_CONSOLE_TCLCONSOLEFACTORY_H
#define ZOLVAN_TCL_CONSOLE_TCLCONSOLEFACTORY_H

#include "zolvantcl/tclconsole/iconsolefactory.h"
#include "zolvantcl/zolvantcl_export.h"

namespace Zolvan {
namespace Tcl {
namespace Console {

/**
 * The library's console factory: it creates TclInterpreter objects.
 *
 * It keeps the executable pointer it was given, not a copy of the text: the
 * caller keeps the string alive and unchanged while the factory, or a copy
 * of it, may create interpreters. The host's argv[0] fits.
 */
class ZOLVANTCL_EXPORT TclConsolefactory : public IConsoleFactory
{
public:
    /** @p executable is the host's argv[0]; it is kept as a pointer, see above. */
    explicit TclConsolefactory(const char *executable);
    /** A factory for the same executable pointer. */
    TclConsolefactory(const TclConsolefactory &other);
    /** A factory for the same executable pointer. */
    TclConsolefactory(TclConsolefactory &&other) noexcept;
    /** Takes @p other's executable pointer. */
    TclConsolefactory &operator=(const TclConsolefactory &other);
    /** Takes @p other's executable pointer. */
    TclConsolefactory &operator=(TclConsolefactory &&other) noexcept;
    ~TclConsolefactory() override;

    /** A new, uninitialised TclInterpreter for the stored executable, owned by the caller. */
    Interpreter::ITclInterpreter *createInterpreter() const override;

private:
    const char *executable;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
