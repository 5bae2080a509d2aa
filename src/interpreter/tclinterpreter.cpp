#include "tclinterpreter.h"

#include "interpreter/cxxexceptionerror.h"
#include "interpreter/deletedinterp.h"
#include "interpreter/hostlisting.h"
#include "interpreter/interpreterthread.h"
#include "interpreter/interpreterlogging.h"
#include "interpreter/standardchannels.h"
#include "interpreter/tclcommandentry.h"
#include "interpreter/tclexception.h"
#include "interpreter/tclpreserved.h"
#include "interpreter/tclstring.h"
#include "evaluation/tclcancellation.h"
#include "notifier/tclnotifier.h"
#include "evaluation/workerexit.h"

#include <QMap>

#include <tk.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

namespace {

const char notInitializedMessage[] = "Tcl Interpreter has not been initialized";

struct RegisteredCommand;

// One Tcl interpreter and the TclInterpreter objects that refer to it; the
// last one to go deletes it.
struct SharedTclInterp {
    ~SharedTclInterp();

    Tcl_Interp *interp = nullptr;
    std::vector<TclInterpreter *> holders;
    // Set from a cancellation until the interpreter has been reset after it.
    bool cancelling = false;
    bool resetQueued = false;
    // The commands registered through any of the holders that Tcl still has.
    std::vector<RegisteredCommand *> commands;
};

// Once nothing runs in the interpreter any more, the cancellation that Tcl
// may still have to deliver is delivered and then cleared, so that the next
// command runs.
void finishCancellation(SharedTclInterp &shared)
{
    if (!shared.cancelling || Tcl_InterpActive(shared.interp)) {
        return;
    }
    shared.cancelling = false;
    if (Tcl_AsyncReady()) {
        Tcl_AsyncInvoke(shared.interp, TCL_OK);
    }
    Tcl::Evaluation::resetCancellation(shared.interp);
}

// An event handler that was unwound returns to Tcl's event loop, not to
// executeCommand; the loop's next idle moment resets the interpreter. One
// that comes inside another evaluation's wait leaves it to that evaluation's
// executeCommand, or the next: queued again, it would keep every wait from
// blocking and `update idletasks` from ever returning.
void finishCancellationWhenIdle(ClientData clientData)
{
    auto *shared = static_cast<SharedTclInterp *>(clientData);
    shared->resetQueued = false;
    finishCancellation(*shared);
}

// The client data of every command registered through addCommand: the
// caller's procedure and client data, and the token of the Tcl command. Tcl
// deletes it with the command, however the command goes (removeCommand, a
// script renaming it to {} or defining another under its name, the deletion
// of the interpreter), so a command is removed by what it is, never by a
// name that a script may since have given to another one.
struct RegisteredCommand {
    SharedTclInterp *shared;
    QString name;
    Tcl_ObjCmdProc *objectProcedure;
    Tcl_CmdProc *stringProcedure;
    ClientData clientData;
    Tcl_Command token = nullptr;
};

SharedTclInterp::~SharedTclInterp()
{
    // A preserved interpreter deletes its commands after its last holder went.
    for (RegisteredCommand *command : commands) {
        command->shared = nullptr;
    }
}

template<typename Call>
int guarded(Tcl_Interp *interp, Call &&call)
{
    try {
        return call();
    } catch (...) {
        return setCxxExceptionError(interp);
    }
}

int invokeObjectCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    const auto *command = static_cast<RegisteredCommand *>(clientData);
    return guarded(interp, [&] { return command->objectProcedure(command->clientData, interp, objc, objv); });
}

int invokeStringCommand(ClientData clientData, Tcl_Interp *interp, int argc, const char **argv)
{
    const auto *command = static_cast<RegisteredCommand *>(clientData);
    return guarded(interp, [&] { return command->stringProcedure(command->clientData, interp, argc, argv); });
}

void deleteRegisteredCommand(ClientData clientData)
{
    auto *command = static_cast<RegisteredCommand *>(clientData);
    if (command->shared) {
        auto &commands = command->shared->commands;
        commands.erase(std::find(commands.begin(), commands.end(), command));
    }
    delete command;
}

// The evaluation of one script. The script may delete the object that runs
// it (a host command that deletes the console): the Tcl interpreter then
// lives on until the evaluation has unwound, and the evaluation touches
// nothing of that object.
class Evaluation
{
public:
    explicit Evaluation(Tcl_Interp *interp)
        : interp(interp)
        , preserved(interp)
        , channels(interp)
    {
    }
    ~Evaluation() { releaseIfInactive(interp); }
    Evaluation(const Evaluation &) = delete;
    Evaluation &operator=(const Evaluation &) = delete;

private:
    Tcl_Interp *const interp;
    const TclPreserved preserved;
    const StandardChannels::Evaluation channels;
};

QString stringResult(Tcl_Interp *interp)
{
    return fromTclObj(Tcl_GetObjResult(interp));
}

} // namespace

using HelpEntry = TclCommandEntry<TclInterpreter, const char **>;

class TclInterpreterPrivate
{
public:
    TclInterpreterPrivate(TclInterpreter *q, std::shared_ptr<SharedTclInterp> shared)
        : shared(std::move(shared))
        , helpEntry(q, &TclInterpreter::helpCommand, QStringLiteral("help"), QStringLiteral("Display help"))
    {
        this->shared->holders.push_back(q);
    }

    Tcl_Interp *interp() const { return shared->interp; }
    void requireInitialised() const;
    void registerStandardChannel(Tcl_ChannelType *type, void *instanceData, const char *name, int kind);
    void recordCommand(const QString &name, const QString &description);
    void createCommand(const QString &name, Tcl_ObjCmdProc *objectProcedure, Tcl_CmdProc *stringProcedure, ClientData clientData,
                       const QString &description);
    void deleteRegisteredCommandNamed(const QByteArray &name);
    void unregisterCommand(const QString &name);
    void copyTableFrom(const TclInterpreterPrivate &other);
    Tcl_Channel registeredChannel(const char *name) const;
    void release(TclInterpreter *q);

    std::shared_ptr<SharedTclInterp> shared;
    QMap<QString, QString> commands;
    int longestCommandNameLength = 0;
    bool initialised = false;
    HelpEntry helpEntry;
};

void TclInterpreterPrivate::requireInitialised() const
{
    if (!initialised) {
        throw TclException(QString::fromLatin1(notInitializedMessage));
    }
}

void TclInterpreterPrivate::registerStandardChannel(Tcl_ChannelType *type, void *instanceData, const char *name, int kind)
{
    requireInitialised();
    Tcl_Channel channel = Tcl_CreateChannel(type, name, instanceData, kind == TCL_STDIN ? TCL_READABLE : TCL_WRITABLE);
    if (!channel) {
        qCDebug(lcInterpreter, "could not create the channel %s; the interpreter keeps the one it has", name);
        return;
    }
    Tcl_SetChannelOption(nullptr, channel, "-translation", "lf");
    Tcl_SetChannelOption(nullptr, channel, "-buffering", "none");
    // An unbuffered channel still hands the driver at most one buffer per write;
    // at Tcl's maximum a line of up to 1 MiB arrives whole.
    Tcl_SetChannelOption(nullptr, channel, "-buffersize", "1048576");
    // The console reads output and gives input as UTF-8, whatever the system encoding is.
    Tcl_SetChannelOption(nullptr, channel, "-encoding", "utf-8");

    // An interpreter adopts the thread's standard channels when it first uses
    // a channel, and Tcl looks "stdout" up as the thread's current channel. So
    // before the switch the lookup finds the adopted current one (the process's
    // own, which a script would reach again once it closes ours), and after it
    // whatever the interpreter holds under our name (another console's, adopted
    // earlier, on which Tcl_RegisterChannel would panic). Both give way to the
    // new one.
    const Tcl_Channel adoptedCurrent = registeredChannel(name);
    StandardChannels::add(interp(), channel, kind);
    const Tcl_Channel sameName = registeredChannel(name);
    if (adoptedCurrent && adoptedCurrent != channel && adoptedCurrent != sameName) {
        Tcl_UnregisterChannel(interp(), adoptedCurrent);
    }
    if (sameName && sameName != channel) {
        Tcl_UnregisterChannel(interp(), sameName);
    }
    Tcl_RegisterChannel(interp(), channel);
}

// The channel a script reaches under @p name, without touching the result.
Tcl_Channel TclInterpreterPrivate::registeredChannel(const char *name) const
{
    Tcl_InterpState state = Tcl_SaveInterpState(interp(), TCL_OK);
    const Tcl_Channel channel = Tcl_GetChannel(interp(), name, nullptr);
    Tcl_RestoreInterpState(interp(), state);
    return channel;
}

void TclInterpreterPrivate::recordCommand(const QString &name, const QString &description)
{
    commands.insert(name, description);
    longestCommandNameLength = std::max(longestCommandNameLength, int(name.size()));
}

// Replaces a command registered earlier under @p name by deleting it, so that
// its record goes with it.
void TclInterpreterPrivate::deleteRegisteredCommandNamed(const QByteArray &name)
{
    const Tcl_Command existing = Tcl_FindCommand(interp(), name.constData(), nullptr, 0);
    const auto &registered = shared->commands;
    const auto isExisting = [existing](const RegisteredCommand *command) { return command->token == existing; };
    if (existing && std::any_of(registered.begin(), registered.end(), isExisting)) {
        Tcl_DeleteCommandFromToken(interp(), existing);
    }
}

void TclInterpreterPrivate::createCommand(const QString &name, Tcl_ObjCmdProc *objectProcedure, Tcl_CmdProc *stringProcedure,
                                          ClientData clientData, const QString &description)
{
    requireInitialised();
    const QByteArray tclName = toTclString(name);
    deleteRegisteredCommandNamed(tclName);
    auto command = std::make_unique<RegisteredCommand>(RegisteredCommand{shared.get(), name, objectProcedure, stringProcedure, clientData});
    if (objectProcedure) {
        command->token = Tcl_CreateObjCommand(interp(), tclName.constData(), &invokeObjectCommand, command.get(), &deleteRegisteredCommand);
    } else {
        command->token = Tcl_CreateCommand(interp(), tclName.constData(), &invokeStringCommand, command.get(), &deleteRegisteredCommand);
    }
    shared->commands.push_back(command.release());
    recordCommand(name, description);
}

// Deletes what was registered under @p name, whatever it is called now. A
// name that was never registered is deleted as a name.
void TclInterpreterPrivate::unregisterCommand(const QString &name)
{
    const bool listed = commands.remove(name) > 0;
    // A command the host made in the Tcl interpreter itself goes from help's listing too.
    HostListing::of(interp()).removeCommand(name);
    std::vector<Tcl_Command> tokens;
    for (const RegisteredCommand *command : shared->commands) {
        if (command->name == name) {
            tokens.push_back(command->token);
        }
    }
    for (const Tcl_Command token : tokens) {
        Tcl_DeleteCommandFromToken(interp(), token);
    }
    if (tokens.empty() && !listed && Tcl_DeleteCommand(interp(), toTclString(name).constData()) != 0) {
        qCDebug(lcInterpreter).noquote() << "removeCommand: no command" << name << "to remove";
    }
}

// A copy keeps its own table; only the Tcl interpreter is shared.
void TclInterpreterPrivate::copyTableFrom(const TclInterpreterPrivate &other)
{
    commands = other.commands;
    longestCommandNameLength = other.longestCommandNameLength;
    initialised = other.initialised;
}

void TclInterpreterPrivate::release(TclInterpreter *q)
{
    auto &holders = shared->holders;
    holders.erase(std::find(holders.begin(), holders.end(), q));

    if (holders.empty()) {
        if (initialised) {
            unregisterCommand(helpEntry.name());
        }
        StandardChannels::forget(interp());
        if (shared->resetQueued) {
            Tcl_CancelIdleCall(finishCancellationWhenIdle, shared.get());
        }
        deleteInterpWhenInactive(interp());
    } else {
        // A surviving copy takes over `help`, whatever a script renamed it to,
        // so that it never calls into this object.
        TclInterpreterPrivate *heir = holders.front()->d.get();
        std::vector<Tcl_Command> orphaned;
        for (RegisteredCommand *command : shared->commands) {
            if (command->clientData == &helpEntry) {
                if (heir->initialised) {
                    command->clientData = &heir->helpEntry;
                } else {
                    orphaned.push_back(command->token);
                }
            }
        }
        for (const Tcl_Command token : orphaned) {
            Tcl_DeleteCommandFromToken(interp(), token);
        }
    }
    shared.reset();
}

TclInterpreter::TclInterpreter(const char *executable)
    : d(std::make_unique<TclInterpreterPrivate>(this, std::make_shared<SharedTclInterp>()))
{
    // Tcl initialises the thread's notifier on its first call.
    Notifier::TclNotifier::install();
    Tcl::Evaluation::WorkerExit::install();
    Tcl_FindExecutable(executable);
    d->shared->interp = Tcl_CreateInterp();
    recordInterpreterThread(d->shared->interp);
}

TclInterpreter::TclInterpreter(const TclInterpreter &other)
    : ITclInterpreter(other)
    , d(std::make_unique<TclInterpreterPrivate>(this, other.d->shared))
{
    d->copyTableFrom(*other.d);
}

TclInterpreter &TclInterpreter::operator=(const TclInterpreter &other)
{
    if (d->shared != other.d->shared) {
        d->release(this);
        d->shared = other.d->shared;
        d->shared->holders.push_back(this);
    }
    d->copyTableFrom(*other.d);
    return *this;
}

TclInterpreter::~TclInterpreter()
{
    d->release(this);
}

void TclInterpreter::initInterpreter()
{
    if (d->initialised) {
        return;
    }
    Tcl_Interp *interp = d->interp();
    if (Tcl_Init(interp) != TCL_OK) {
        throw TclException(stringResult(interp));
    }
    if (Tk_Init(interp) != TCL_OK) {
        throw TclException(stringResult(interp));
    }
    // As in wish: `load {} Tk` (and safe::loadTk) starts Tk in a child interpreter.
    Tcl_StaticPackage(interp, "Tk", Tk_Init, Tk_SafeInit);
    if (Tcl_Eval(interp, "wm withdraw .") != TCL_OK) {
        throw TclException(stringResult(interp));
    }
    // Set first: addCommand requires an initialised interpreter.
    d->initialised = true;
    addCommand(d->helpEntry.name(), &HelpEntry::dispatch, &d->helpEntry, d->helpEntry.description());
}

QString TclInterpreter::executeCommand(const QString &command)
{
    d->requireInitialised();
    Tcl_Interp *interp = d->interp();
    const QByteArray script = toTclString(command);
    // The command may delete this object: what comes after it uses only what it shares.
    const std::shared_ptr<SharedTclInterp> shared = d->shared;
    int code;
    QString result;
    {
        const Evaluation evaluation(interp);
        finishCancellation(*shared);
        code = Tcl_EvalEx(interp, script.constData(), int(script.size()), TCL_EVAL_GLOBAL);
        result = fromTclObj(Tcl_GetObjResult(interp));
        if (!Tcl_InterpDeleted(interp)) {
            finishCancellation(*shared);
        }
    }
    if (code == TCL_ERROR) {
        throw TclException(result);
    }
    return result;
}

void TclInterpreter::registerStdOutChannel(Tcl_ChannelType *type, void *instanceData)
{
    d->registerStandardChannel(type, instanceData, "stdout", TCL_STDOUT);
}

void TclInterpreter::registerStdErrChannel(Tcl_ChannelType *type, void *instanceData)
{
    d->registerStandardChannel(type, instanceData, "stderr", TCL_STDERR);
}

void TclInterpreter::registerStdInChannel(Tcl_ChannelType *type, void *instanceData)
{
    d->registerStandardChannel(type, instanceData, "stdin", TCL_STDIN);
}

void TclInterpreter::addCommand(const QString &name, Tcl_ObjCmdProc *procedure, void *clientData, const QString &description)
{
    d->createCommand(name, procedure, nullptr, clientData, description);
}

void TclInterpreter::addCommand(const QString &name, Tcl_CmdProc *procedure, void *clientData, const QString &description)
{
    d->createCommand(name, nullptr, procedure, clientData, description);
}

void TclInterpreter::removeCommand(const QString &name)
{
    d->requireInitialised();
    d->unregisterCommand(name);
}

QString TclInterpreter::getHelpCommand() const
{
    return d->helpEntry.name();
}

Tcl_Interp *TclInterpreter::tclInterp() const
{
    return d->initialised ? d->interp() : nullptr;
}

bool TclInterpreter::cancelEvaluation()
{
    if (!d->initialised) {
        return false;
    }
    SharedTclInterp &shared = *d->shared;
    Tcl_CancelEval(shared.interp, nullptr, nullptr, TCL_CANCEL_UNWIND);
    shared.cancelling = true;
    if (!shared.resetQueued) {
        shared.resetQueued = true;
        Tcl_DoWhenIdle(finishCancellationWhenIdle, &shared);
    }
    return true;
}

QString TclInterpreter::errorInfo() const
{
    if (!d->initialised) {
        return QString();
    }
    Tcl_Obj *trace = Tcl_GetVar2Ex(d->interp(), "errorInfo", nullptr, TCL_GLOBAL_ONLY);
    return trace ? fromTclObj(trace) : QString();
}

int TclInterpreter::helpCommand(void *, Tcl_Interp *interp, int argc, const char **)
{
    Tcl_ResetResult(interp);
    if (argc != 1) {
        Tcl_AppendResult(interp, "wrong # args: help\n", nullptr);
        return TCL_ERROR;
    }
    Tcl_AppendResult(interp, "# Available Commands :\n", nullptr);
    // The host's commands and objects, made in the Tcl interpreter itself, among this object's.
    const HostListing &host = HostListing::of(interp);
    QMap<QString, QString> commands = host.commands();
    for (auto it = d->commands.cbegin(); it != d->commands.cend(); ++it) {
        commands.insert(it.key(), it.value());
    }
    const int nameWidth = std::max(d->longestCommandNameLength, host.longestNameLength()) + 8;
    const auto appendLines = [interp, nameWidth](const QMap<QString, QString> &entries) {
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            const QString line = QStringLiteral("# %1 | %2\n").arg(it.key().leftJustified(nameWidth, QLatin1Char(' ')), it.value());
            Tcl_AppendResult(interp, toTclString(line).constData(), nullptr);
        }
    };
    appendLines(commands);
    if (!host.objects().isEmpty()) {
        Tcl_AppendResult(interp, "# Exposed Objects :\n", nullptr);
        appendLines(host.objects());
    }
    return TCL_OK;
}

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan
