/*
 * Lets scripts connect a command prefix to a signal of an exposed object. connect() picks the
 * signal and stores a Connection whose receiver calls signalFired(); that builds the command from
 * prefix and arguments and either hands it to runCallback() or queues it as a Tcl event for
 * callbackEvent(). The command's one reference travels along this path, and whichever step ends it
 * gives the reference up. Queued events name their connection by serial, so that one disconnected
 * in the meantime is simply not run.
 */
#include "host/objectbridge.h"
#include "host/objectbridge_p.h"

#include "host/metavalue.h"
#include "host/tclerror.h"
#include "interpreter/standardchannels.h"
#include "interpreter/tclstring.h"

#include <QMetaMethod>

#include <algorithm>

namespace Zolvan::Tcl::Host {

using Interpreter::fromTclObj;
using Interpreter::newTclObj;
using Interpreter::toTclString;
using namespace Detail;

namespace {

// The header comes first because Tcl knows the event only by its Tcl_Event pointer, which
// callbackEvent() casts back.
struct CallbackEvent {
    Tcl_Event header;
    ObjectBridge *bridge;
    std::uint64_t connection;
    // The whole command, held with a reference.
    Tcl_Obj *command;
};


} // namespace

// Answers with the new connection's id, which disconnect() takes. The signal may be given by bare
// name or by full signature.
int ObjectBridge::connect(Exposure &exposure, int objc, Tcl_Obj *const objv[])
{
    if (objc != 4) {
        Tcl_WrongNumArgs(interp, 2, objv, "signal cmdPrefix");
        return TCL_ERROR;
    }
    const QMetaObject *metaObject = exposure.object->metaObject();
    const QByteArray wanted = toTclString(wordText(objv[2]));
    std::vector<QMetaMethod> matching;
    QStringList signalNames;
    for (int i = 0; i < metaObject->methodCount(); ++i) {
        const QMetaMethod method = metaObject->method(i);
        if (method.methodType() != QMetaMethod::Signal) {
            continue;
        }
        signalNames << QString::fromLatin1(method.name());
        // A full signature settles the choice: it replaces what matched by name so far and ends
        // the search. A bare name goes on collecting, so overloads end up as more than one match
        // and are refused as ambiguous below.
        if (method.methodSignature() == wanted) {
            matching.assign(1, method);
            break;
        }
        // By name, a signal with default arguments is the one of its full
        // signature, not its clones that leave them out.
        if (method.name() == wanted && !(method.attributes() & QMetaMethod::Cloned)) {
            matching.push_back(method);
        }
    }
    if (matching.empty()) {
        return badName(interp, "signal", objv[2], signalNames);
    }
    if (matching.size() > 1) {
        return setTclError(interp,
                    QStringLiteral("ambiguous signal \"%1\": could be %2").arg(wordText(objv[2]), signaturesOf(matching)),
                    errorCodeOf({"ZOLVAN", "SIGNAL", "AMBIGUOUS"}));
    }
    // Emitted from QObject's destructor, when nothing of the object is left to call.
    if (matching.front().methodIndex() == QObject::staticMetaObject.indexOfSignal("destroyed(QObject*)") ||
        matching.front().methodIndex() == QObject::staticMetaObject.indexOfSignal("destroyed()")) {
        return setTclError(interp,
                           QStringLiteral("can't connect to \"destroyed\": the object is gone when it is emitted"),
                           errorCodeOf({"ZOLVAN", "SIGNAL", "DESTROYED"}));
    }
    int prefixLength = 0;
    // The prefix must be a well-formed list, as signalFired() later takes it apart without an
    // interpreter to report errors to.
    if (Tcl_ListObjLength(interp, objv[3], &prefixLength) != TCL_OK) {
        return TCL_ERROR;
    }
    if (prefixLength == 0) {
        return setTclError(interp, QStringLiteral("empty command prefix"), errorCodeOf({"ZOLVAN", "VALUE", "PREFIX"}));
    }
    auto connection = std::make_unique<Connection>();
    Connection *c = connection.get();
    c->serial = nextConnection++;
    // Serial 7 gives the id "connection7".
    c->id = "connection" + QByteArray::number(qulonglong(c->serial));
    c->signal = matching.front();
    c->signalName = c->signal.name();
    // A copy of its own, with the reference that the Connection's destructor gives up.
    c->prefix = Tcl_DuplicateObj(objv[3]);
    Tcl_IncrRefCount(c->prefix);
    // The receiver may hold the bare pointer: the Connection lives on the heap and stays put when
    // the vector grows, and it owns the receiver.
    c->receiver = std::make_unique<SignalReceiver>(exposure.object.data(), c->signal, [this, c](void **args, bool emittedHere) { signalFired(*c, args, emittedHere); });
    exposure.connections.push_back(std::move(connection));
    Tcl_SetObjResult(interp, Tcl_NewStringObj(c->id.constData(), int(c->id.size())));
    return TCL_OK;
}

int ObjectBridge::disconnect(Exposure &exposure, int objc, Tcl_Obj *const objv[])
{
    if (objc != 3) {
        Tcl_WrongNumArgs(interp, 2, objv, "id");
        return TCL_ERROR;
    }
    const char *id = Tcl_GetString(objv[2]);
    const auto found = std::find_if(exposure.connections.begin(), exposure.connections.end(),
                                    [id](const std::unique_ptr<Connection> &c) { return c->id == id; });
    if (found == exposure.connections.end()) {
        return setTclError(interp, QStringLiteral("connection \"%1\" doesn't exist").arg(wordText(objv[2])),
                    errorCodeOf({"ZOLVAN", "LOOKUP", "CONNECTION", toTclString(wordText(objv[2]))}));
    }
    // Taken out of the vector first, so the connection is no longer found while its receiver is
    // released. It is destroyed on return, and with it the reference to the prefix.
    std::unique_ptr<Connection> connection = std::move(*found);
    exposure.connections.erase(found);
    SignalReceiver::release(std::move(connection->receiver));
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// The signal's arguments go after the prefix as words. A signal emitted in
// the interpreter's thread calls back at once, nested in what evaluates, as
// Tk's -command does; one of another thread, queued here, waits for Tcl's
// event loop while the interpreter evaluates.
void ObjectBridge::signalFired(Connection &connection, void **args, bool emittedHere)
{
    if (Tcl_InterpDeleted(interp)) {
        return;
    }
    int prefixLength = 0;
    Tcl_Obj **prefix = nullptr;
    Tcl_ListObjGetElements(nullptr, connection.prefix, &prefixLength, &prefix);
    // A new list, so that appending the arguments leaves the stored prefix as it is for the next
    // emission. With the prefix {lappend log} and the argument 5, the command becomes "lappend log
    // 5".
    Tcl_Obj *command = Tcl_NewListObj(prefixLength, prefix);
    Tcl_IncrRefCount(command);
    for (int i = 0; i < connection.signal.parameterCount(); ++i) {
        const int type = connection.signal.parameterType(i);
        // In Qt's argument array, entry 0 is for the return value, so parameter i is at i + 1.
        Tcl_Obj *word = valueToTcl(*this, type, args[i + 1]);
        if (!word) {
            // The callback cannot run: a background error says why, and what evaluates keeps its result.
            Tcl_DecrRefCount(command);
            Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
            cannotConvert(interp, type);
            Tcl_AddErrorInfo(interp, ("\n    (argument " + QByteArray::number(i + 1) + " of signal \"" + connection.signalName + "\")").constData());
            Tcl_BackgroundException(interp, TCL_ERROR);
            Tcl_RestoreInterpState(interp, state);
            return;
        }
        Tcl_ListObjAppendElement(nullptr, command, word);
    }
    if (!emittedHere && Tcl_InterpActive(interp)) {
        // Allocated with ckalloc because Tcl frees the event itself once it has been handled.
        auto *event = reinterpret_cast<CallbackEvent *>(ckalloc(sizeof(CallbackEvent)));
        event->header.proc = &ObjectBridge::callbackEvent;
        event->header.nextPtr = nullptr;
        event->bridge = this;
        event->connection = connection.serial;
        // The reference passes to the event: callbackEvent() or isOwnCallbackEvent() gives it up.
        event->command = command;
        Tcl_QueueEvent(&event->header, TCL_QUEUE_TAIL);
        return;
    }
    runCallback(command, connection.signalName);
}

// Runs @p command at global level and gives up its reference; its error goes
// to bgerror. The interpreter, and this bridge with it, may go meanwhile.
void ObjectBridge::runCallback(Tcl_Obj *command, const QByteArray &signalName)
{
    // A local copy, as the script may destroy this bridge; after the evaluation only locals are
    // used. Tcl_Preserve keeps the interpreter's memory until the release at the end.
    Tcl_Interp *const target = interp;
    Tcl_Preserve(target);
    {
        // The inner block ends this object's life before the interpreter is released.
        const Interpreter::StandardChannels::Evaluation channels(target);
        const int code = Tcl_EvalObjEx(target, command, TCL_EVAL_GLOBAL);
        if (code != TCL_OK) {
            Tcl_AddErrorInfo(target, ("\n    (callback of signal \"" + signalName + "\")").constData());
            Tcl_BackgroundException(target, code);
        }
        // Neither the callback's result nor its error message is left in the interpreter.
        Tcl_ResetResult(target);
    }
    Tcl_DecrRefCount(command);
    Tcl_Release(target);
}

// Returns 1 in either case, which tells Tcl that the event is done and can be freed.
int ObjectBridge::callbackEvent(Tcl_Event *event, int)
{
    auto *callback = reinterpret_cast<CallbackEvent *>(event);
    ObjectBridge &bridge = *callback->bridge;
    for (const std::unique_ptr<Exposure> &exposure : bridge.exposures) {
        for (const std::unique_ptr<Connection> &connection : exposure->connections) {
            if (connection->serial == callback->connection) {
                // Takes over the event's reference. The script may change the very vectors being
                // walked, so the loops are left right after it.
                bridge.runCallback(callback->command, connection->signalName);
                return 1;
            }
        }
    }
    // Disconnected since.
    Tcl_DecrRefCount(callback->command);
    return 1;
}

// Has the form of a Tcl_DeleteEvents filter: 1 drops the event, 0 keeps it. The type is checked
// through proc before the cast, since the queue also holds events of other kinds and of other
// bridges.
int ObjectBridge::isOwnCallbackEvent(Tcl_Event *event, ClientData clientData)
{
    if (event->proc != &ObjectBridge::callbackEvent) {
        return 0;
    }
    auto *callback = reinterpret_cast<CallbackEvent *>(event);
    if (callback->bridge != clientData) {
        return 0;
    }
    // A dropped event never reaches callbackEvent(), so its command is given up here.
    Tcl_DecrRefCount(callback->command);
    return 1;
}

} // namespace Zolvan::Tcl::Host
