#ifndef ZOLVAN_TCL_INTERPRETER_CONSOLEWRITEOBSERVER_H
#define ZOLVAN_TCL_INTERPRETER_CONSOLEWRITEOBSERVER_H

#include <QString>

#include <tcl.h>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

/**
 * Watches what is written to the stdout and stderr of the consoles whose
 * interpreter is the one given: every write of a script, and what programs
 * redirected into those channels or typed at the prompt write, as the
 * console shows it, whether the console is shown or not.
 *
 * The text is decoded with the channel's encoding, carriage returns
 * included. An observer is told after the pane has the text; it may delete
 * the console or another observer.
 */
class ConsoleWriteObserver
{
public:
    enum class Channel { Output, Error };

    /** Starts watching the consoles of @p interp, on the interpreter's thread. */
    explicit ConsoleWriteObserver(Tcl_Interp *interp);
    virtual ~ConsoleWriteObserver();
    ConsoleWriteObserver(const ConsoleWriteObserver &) = delete;
    ConsoleWriteObserver &operator=(const ConsoleWriteObserver &) = delete;

    /** @p text was written to the console's @p channel. */
    virtual void written(Channel channel, const QString &text) = 0;

    /** Tells the observers of @p interp of a write; the console calls it. */
    static void notify(Tcl_Interp *interp, Channel channel, const QString &text);

private:
    Tcl_Interp *const interp;
};

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan

#endif
