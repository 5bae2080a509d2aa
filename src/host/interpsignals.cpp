/*
 * Passes console text and Tcl background errors on as the Qt signals of an Interp. Construction
 * reads the prefix that `interp bgerror` currently has, keeps it and registers a command of its
 * own instead. A background error is then emitted as a signal first and afterwards handed to the
 * kept prefix, unless a receiver has deleted the interpreter. The destructor removes the command
 * and gives up the prefix.
 */
#include "host/interpsignals_p.h"

#include "host/interp.h"
#include "host/interp_p.h"
#include "interpreter/tclstring.h"

#include <array>

namespace Zolvan::Tcl::Host::Detail {

namespace {

const char handlerName[] = "::zolvan::host::bgerror";

int evaluateWords(Tcl_Interp *interp, std::initializer_list<const char *> words)
{
    // Four slots are as many as the longest call below needs; a longer word list needs a larger
    // array.
    std::array<Tcl_Obj *, 4> objects{};
    int count = 0;
    for (const char *word : words) {
        objects[std::size_t(count)] = Tcl_NewStringObj(word, -1);
        Tcl_IncrRefCount(objects[std::size_t(count)]);
        ++count;
    }
    const int code = Tcl_EvalObjv(interp, count, objects.data(), TCL_EVAL_GLOBAL);
    for (int i = 0; i < count; ++i) {
        Tcl_DecrRefCount(objects[std::size_t(i)]);
    }
    return code;
}

} // namespace

InterpSignals::InterpSignals(Interp *q, Tcl_Interp *interp)
    : ConsoleWriteObserver(interp)
    , q(q)
    , interp(interp)
{
    installBackgroundErrorHandler();
}

InterpSignals::~InterpSignals()
{
    // The token is null when no handler was installed or when Tcl deleted the command first, which
    // backgroundErrorCommandDeleted records.
    if (handlerToken) {
        Tcl_DeleteCommandFromToken(interp, handlerToken);
    }
    if (previousHandler) {
        Tcl_DecrRefCount(previousHandler);
    }
}

void InterpSignals::written(Channel channel, const QString &text)
{
    Q_EMIT q->output(channel == Channel::Output ? Interp::Channel::Output : Interp::Channel::Error, text);
}

// Whatever runs when the Interp is made keeps its result.
void InterpSignals::installBackgroundErrorHandler()
{
    if (Tcl_InterpDeleted(interp)) {
        return;
    }
    const Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
    if (evaluateWords(interp, {"::interp", "bgerror", ""}) == TCL_OK) {
        previousHandler = Tcl_GetObjResult(interp);
        // The reference has to be taken before the next evaluation replaces the interpreter's
        // result, which may be the only holder.
        Tcl_IncrRefCount(previousHandler);
        handlerToken = Tcl_CreateObjCommand(interp, handlerName, &InterpSignals::backgroundErrorCommand, this,
                                            &InterpSignals::backgroundErrorCommandDeleted);
        evaluateWords(interp, {"::interp", "bgerror", "", handlerName});
    }
    Tcl_RestoreInterpState(interp, state);
}

int InterpSignals::backgroundErrorCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 3) {
        Tcl_WrongNumArgs(interp, 1, objv, "message options");
        return TCL_ERROR;
    }
    auto *self = static_cast<InterpSignals *>(clientData);
    // A receiver may delete the interpreter; what follows needs it a while longer.
    Tcl_Preserve(interp);
    // Copied before the signal goes out: a receiver may destroy this object, so after the emit
    // only locals and the arguments are used.
    Tcl_Obj *call = Tcl_DuplicateObj(self->previousHandler);
    Tcl_IncrRefCount(call);
    Q_EMIT self->q->backgroundError(errorFromOptions(Interpreter::fromTclObj(objv[1]), objv[2]));
    int code = TCL_OK;
    if (!Tcl_InterpDeleted(interp)) {
        Tcl_ListObjAppendElement(nullptr, call, objv[1]);
        Tcl_ListObjAppendElement(nullptr, call, objv[2]);
        // The older handler's return code becomes this command's own, so Tcl acts on it as if it
        // had called that handler itself.
        code = Tcl_EvalObjEx(interp, call, TCL_EVAL_GLOBAL);
    }
    Tcl_DecrRefCount(call);
    Tcl_Release(interp);
    return code;
}

void InterpSignals::backgroundErrorCommandDeleted(ClientData clientData)
{
    static_cast<InterpSignals *>(clientData)->handlerToken = nullptr;
}

} // namespace Zolvan::Tcl::Host::Detail
