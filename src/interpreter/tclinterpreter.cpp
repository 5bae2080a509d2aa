#include "tclinterpreter.h"

#include "interpreter/tclcommandentry.h"
#include "interpreter/tclexception.h"
#include "interpreter/tclstring.h"
#include "notifier/tclnotifier.h"

#include <QMap>

#include <tk.h>

#include <algorithm>
#include <utility>
#include <vector>

// Tcl offers this one only through its internal interface: an interpreter
// whose evaluation was unwound stays cancelled until it is reset.
extern "C" int TclResetCancellation(Tcl_Interp *interp, int force);

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

namespace {

const char notInitializedMessage[] = "Tcl Interpreter has not been initialized";

// One Tcl interpreter and the TclInterpreter objects that refer to it; the
// last one to go deletes it.
struct SharedTclInterp {
    Tcl_Interp *interp = nullptr;
    std::vector<TclInterpreter *> holders;
    // Set from a cancellation until the interpreter has been reset after it.
    bool cancelling = false;
    bool resetQueued = false;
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
    TclResetCancellation(shared.interp, 1);
}

// An event handler that was unwound returns to Tcl's event loop, not to
// executeCommand; the loop's next idle moment resets the interpreter.
void finishCancellationWhenIdle(ClientData clientData)
{
    auto *shared = static_cast<SharedTclInterp *>(clientData);
    if (Tcl_InterpActive(shared->interp)) {
        Tcl_DoWhenIdle(finishCancellationWhenIdle, shared);
        return;
    }
    shared->resetQueued = false;
    finishCancellation(*shared);
}

// Tcl keeps one standard channel of each kind per thread, beyond the
// interpreter that set it, and every new interpreter adopts it. So the
// thread's channel must never be left leading into a channel whose
// interpreter is gone: it falls back to the channel registered last by a
// live interpreter, or to what the thread had before the first registration.
struct StandardChannelSlot {
    Tcl_Channel fallback() const { return registered.empty() ? original : registered.back().second; }

    Tcl_Channel original = nullptr;
    std::vector<std::pair<Tcl_Interp *, Tcl_Channel>> registered;
};

StandardChannelSlot &standardChannelSlot(int kind)
{
    thread_local StandardChannelSlot output;
    thread_local StandardChannelSlot error;
    return kind == TCL_STDOUT ? output : error;
}

// A script may close a standard channel (`close stdout`) while its interpreter
// lives. Tcl then leaves the thread without that standard channel and makes
// the next channel anyone creates the standard one, such as another console's
// stdout, so the thread gets one back at once.
void forgetClosedStandardChannel(ClientData closedChannel)
{
    for (int kind : {TCL_STDOUT, TCL_STDERR}) {
        StandardChannelSlot &slot = standardChannelSlot(kind);
        auto &registered = slot.registered;
        registered.erase(std::remove_if(registered.begin(), registered.end(),
                                        [closedChannel](const auto &entry) { return entry.second == closedChannel; }),
                         registered.end());
        if (!Tcl_GetStdChannel(kind)) {
            Tcl_SetStdChannel(slot.fallback(), kind);
        }
    }
}

// Drops the entries of @p interp from @p slot and returns their channels.
std::vector<Tcl_Channel> takeStandardChannels(StandardChannelSlot &slot, Tcl_Interp *interp)
{
    std::vector<Tcl_Channel> taken;
    auto &registered = slot.registered;
    for (auto it = registered.begin(); it != registered.end();) {
        if (it->first == interp) {
            Tcl_DeleteCloseHandler(it->second, forgetClosedStandardChannel, it->second);
            taken.push_back(it->second);
            it = registered.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

void forgetStandardChannels(Tcl_Interp *interp)
{
    for (int kind : {TCL_STDOUT, TCL_STDERR}) {
        StandardChannelSlot &slot = standardChannelSlot(kind);
        const std::vector<Tcl_Channel> forgotten = takeStandardChannels(slot, interp);
        const Tcl_Channel current = Tcl_GetStdChannel(kind);
        if (std::find(forgotten.begin(), forgotten.end(), current) != forgotten.end()) {
            Tcl_SetStdChannel(slot.fallback(), kind);
        }
    }
}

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
    Tcl_Channel channel = Tcl_CreateChannel(type, name, instanceData, TCL_WRITABLE);
    if (!channel) {
        return;
    }
    Tcl_SetChannelOption(nullptr, channel, "-translation", "lf");
    Tcl_SetChannelOption(nullptr, channel, "-buffering", "none");
    // An unbuffered channel still hands the driver at most one buffer per write;
    // at Tcl's maximum a line of up to 1 MiB arrives whole.
    Tcl_SetChannelOption(nullptr, channel, "-buffersize", "1048576");
    // Output is read back as UTF-8, whatever the system encoding is.
    Tcl_SetChannelOption(nullptr, channel, "-encoding", "utf-8");

    StandardChannelSlot &slot = standardChannelSlot(kind);
    if (slot.registered.empty()) {
        slot.original = Tcl_GetStdChannel(kind);
    }

    // An interpreter adopts the thread's standard channels when it is created,
    // and Tcl looks "stdout" up as the thread's current channel. So before the
    // switch the lookup finds the adopted current one (the process's own, which
    // a script would reach again once it closes ours), and after it whatever
    // the interpreter holds under our name (another console's, adopted earlier,
    // on which Tcl_RegisterChannel would panic). Both give way to the new one.
    const Tcl_Channel adoptedCurrent = registeredChannel(name);
    Tcl_SetStdChannel(channel, kind);
    const Tcl_Channel sameName = registeredChannel(name);
    if (adoptedCurrent && adoptedCurrent != channel && adoptedCurrent != sameName) {
        Tcl_UnregisterChannel(interp(), adoptedCurrent);
    }
    if (sameName && sameName != channel) {
        Tcl_UnregisterChannel(interp(), sameName);
    }
    Tcl_RegisterChannel(interp(), channel);

    takeStandardChannels(slot, interp());
    slot.registered.emplace_back(interp(), channel);
    Tcl_CreateCloseHandler(channel, forgetClosedStandardChannel, channel);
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

void TclInterpreterPrivate::unregisterCommand(const QString &name)
{
    commands.remove(name);
    Tcl_DeleteCommand(interp(), toTclString(name).constData());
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
        forgetStandardChannels(interp());
        if (shared->resetQueued) {
            Tcl_CancelIdleCall(finishCancellationWhenIdle, shared.get());
        }
        Tcl_DeleteInterp(interp());
    } else {
        // A surviving copy takes over `help`, so that it never calls into this object.
        const QByteArray helpName = toTclString(helpEntry.name());
        Tcl_CmdInfo info;
        if (Tcl_GetCommandInfo(interp(), helpName.constData(), &info) && info.clientData == &helpEntry) {
            TclInterpreterPrivate *heir = holders.front()->d.get();
            if (heir->initialised) {
                info.clientData = &heir->helpEntry;
                Tcl_SetCommandInfo(interp(), helpName.constData(), &info);
            } else {
                Tcl_DeleteCommand(interp(), helpName.constData());
            }
        }
    }
    shared.reset();
}

TclInterpreter::TclInterpreter(const char *executable)
    : d(std::make_unique<TclInterpreterPrivate>(this, std::make_shared<SharedTclInterp>()))
{
    // Tcl initialises the thread's notifier on its first call.
    Notifier::TclNotifier::install();
    Tcl_FindExecutable(executable);
    d->shared->interp = Tcl_CreateInterp();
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
    finishCancellation(*d->shared);
    const int code = Tcl_EvalEx(interp, script.constData(), int(script.size()), TCL_EVAL_GLOBAL);
    const QString result = fromTclObj(Tcl_GetObjResult(interp));
    finishCancellation(*d->shared);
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

void TclInterpreter::addCommand(const QString &name, Tcl_ObjCmdProc *procedure, void *clientData, const QString &description)
{
    d->requireInitialised();
    Tcl_CreateObjCommand(d->interp(), toTclString(name).constData(), procedure, clientData, nullptr);
    d->recordCommand(name, description);
}

void TclInterpreter::addCommand(const QString &name, Tcl_CmdProc *procedure, void *clientData, const QString &description)
{
    d->requireInitialised();
    Tcl_CreateCommand(d->interp(), toTclString(name).constData(), procedure, clientData, nullptr);
    d->recordCommand(name, description);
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
    const int nameWidth = d->longestCommandNameLength + 8;
    for (auto it = d->commands.cbegin(); it != d->commands.cend(); ++it) {
        const QString line = QStringLiteral("# %1 | %2\n").arg(it.key().leftJustified(nameWidth, QLatin1Char(' ')), it.value());
        Tcl_AppendResult(interp, toTclString(line).constData(), nullptr);
    }
    return TCL_OK;
}

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan
