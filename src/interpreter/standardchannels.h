#ifndef ZOLVAN_TCL_INTERPRETER_STANDARDCHANNELS_H
#define ZOLVAN_TCL_INTERPRETER_STANDARDCHANNELS_H

#include <tcl.h>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

/**
 * Which channels are the thread's standard input, output and error.
 *
 * Tcl keeps one standard channel of each kind per thread, beyond the
 * interpreter that set it: every interpreter adopts it when it first uses a
 * channel (a child interpreter among them), and `stdout` names it. Between
 * commands it is the channel registered last by a live interpreter, or what
 * the thread had before the first registration; while an interpreter
 * evaluates a command, it is that interpreter's own channel, so that the
 * children it makes or uses take its channels.
 *
 * The thread holds a reference on its standard channel, as Tcl does on the
 * process's own: a script closing the channel in one interpreter then frees
 * nothing that another one still holds. The reference is taken when the
 * channel becomes the standard one and released once when it stops being it.
 * The thread is never left leading into a closed channel. Only @p kind
 * TCL_STDIN, TCL_STDOUT and TCL_STDERR are kept.
 */
class StandardChannels
{
public:
    /** @p channel of @p interp, registered last, becomes the thread's standard channel of @p kind. */
    static void add(Tcl_Interp *interp, Tcl_Channel channel, int kind);
    /** Forgets the channels of @p interp, which is about to be deleted. */
    static void forget(Tcl_Interp *interp);

    /** While it lives, @p interp evaluates a command and its channels are the standard ones. */
    class Evaluation
    {
    public:
        explicit Evaluation(Tcl_Interp *interp);
        ~Evaluation();
        Evaluation(const Evaluation &) = delete;
        Evaluation &operator=(const Evaluation &) = delete;
    };
};

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan

#endif
