#include "tclconsole.h"
#include "tclconsole_p.h"

#include "interpreter/itclinterpreter.h"
#include "interpreter/tclstring.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

// The console's standard input: `gets stdin` and `read stdin` wait, as vwait
// does, for what the user types at the prompt.

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

int consoleInputOutputProc(ClientData, const char *, int, int *errorCodePtr)
{
    *errorCodePtr = EINVAL;
    return -1;
}

void consoleInputWatchProc(ClientData, int)
{
}

int consoleInputGetHandleProc(ClientData, int, ClientData *)
{
    return TCL_ERROR;
}

// Shared by every console, as the output channel types are.
Tcl_ChannelType consoleInputChannelType = {
    "console-input",                          // typeName
    TCL_CHANNEL_VERSION_2,                    // version
    &TclConsolePrivate::consoleInputCloseProc, // closeProc: frees the channel's record
    &TclConsolePrivate::consoleReadProc,      // inputProc: what the user typed, waiting for it
    &consoleInputOutputProc,                  // outputProc: never called, the channel is read-only
    nullptr,                                  // seekProc
    nullptr,                                  // setOptionProc
    nullptr,                                  // getOptionProc
    &consoleInputWatchProc,                   // watchProc: typed lines raise no channel events
    &consoleInputGetHandleProc,               // getHandleProc: no operating-system handle
    nullptr,                                  // close2Proc
    &TclConsolePrivate::consoleInputBlockModeProc, // blockModeProc: a non-blocking read does not wait
    nullptr,                                  // flushProc
    nullptr,                                  // handlerProc
    nullptr,                                  // wideSeekProc
    nullptr,                                  // threadActionProc
    nullptr,                                  // truncateProc
};

// @p text in the encoding that @p channel reads with at the moment.
QByteArray inChannelEncoding(Tcl_Channel channel, const QString &text)
{
    const QByteArray utf = Interpreter::toTclString(text);
    Tcl_Encoding encoding = nullptr;
    if (channel) {
        Tcl_DString name;
        Tcl_DStringInit(&name);
        if (Tcl_GetChannelOption(nullptr, channel, "-encoding", &name) == TCL_OK) {
            encoding = Tcl_GetEncoding(nullptr, Tcl_DStringValue(&name));
        }
        Tcl_DStringFree(&name);
    }
    if (!encoding) {
        // "binary": the bytes as Tcl holds them.
        return utf;
    }
    Tcl_DString external;
    Tcl_UtfToExternalDString(encoding, utf.constData(), utf.size(), &external);
    QByteArray bytes(Tcl_DStringValue(&external), Tcl_DStringLength(&external));
    Tcl_DStringFree(&external);
    Tcl_FreeEncoding(encoding);
    return bytes;
}

// Whether @p channel, or one it is stacked on, is a console's input with a
// read waiting for typing.
bool waitsForTyping(Tcl_Channel channel)
{
    for (; channel; channel = Tcl_GetStackedChannel(channel)) {
        if (Tcl_GetChannelType(channel) == &consoleInputChannelType
            && static_cast<ConsoleStdinChannel *>(Tcl_GetChannelInstanceData(channel))->waiting) {
            return true;
        }
    }
    return false;
}

// Tcl's channels take no read from inside a read of their own: a second one
// meeting the first's empty buffer frees it under the first, and the line
// typed next is lost; a close frees the channel under it. So a command that
// reads or closes a channel while that channel's read waits for typing (an
// event handler's `gets stdin`) is refused before it reaches the channel, as
// the driver would refuse a read.
struct GuardedCommand {
    // The word naming the channel, or null for a usage Tcl's command reports.
    Tcl_Obj *(*channelWord)(int objc, Tcl_Obj *const objv[]);
    // As in Tcl's "error reading ..." and "error closing ...".
    const char *action;
    Tcl_CmdInfo tcls;
};

Tcl_Obj *firstWord(int objc, Tcl_Obj *const objv[])
{
    return objc > 1 ? objv[1] : nullptr;
}

// `read ?-nonewline? channelId` and `read channelId numChars`, as Tcl parses them.
Tcl_Obj *readChannelWord(int objc, Tcl_Obj *const objv[])
{
    const int at = objc > 1 && std::strcmp(Tcl_GetString(objv[1]), "-nonewline") == 0 ? 2 : 1;
    return at < objc ? objv[at] : nullptr;
}

int guardedCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    const auto *guarded = static_cast<const GuardedCommand *>(clientData);
    if (Tcl_Obj *word = guarded->channelWord(objc, objv)) {
        const Tcl_Channel channel = Tcl_GetChannel(interp, Tcl_GetString(word), nullptr);
        if (waitsForTyping(channel)) {
            Tcl_SetErrno(EBUSY);
            Tcl_SetObjResult(interp, Tcl_ObjPrintf("error %s \"%s\": %s", guarded->action, Tcl_GetString(word), Tcl_PosixError(interp)));
            return TCL_ERROR;
        }
        // An unknown channel: Tcl's command says so.
        Tcl_ResetResult(interp);
    }
    return guarded->tcls.objProc(guarded->tcls.objClientData, interp, objc, objv);
}

void guardedCommandDeleted(ClientData clientData)
{
    delete static_cast<GuardedCommand *>(clientData);
}

} // namespace

void TclConsolePrivate::guardStdinReaders(Tcl_Interp *interp)
{
    // `fcopy` reads its first channel; the `chan` ensemble's are commands of their own.
    const struct {
        const char *name;
        Tcl_Obj *(*channelWord)(int, Tcl_Obj *const[]);
        const char *action;
    } commands[] = {{"::gets", &firstWord, "reading"},
                    {"::read", &readChannelWord, "reading"},
                    {"::fcopy", &firstWord, "reading"},
                    {"::close", &firstWord, "closing"},
                    {"::tcl::chan::gets", &firstWord, "reading"},
                    {"::tcl::chan::read", &readChannelWord, "reading"},
                    {"::tcl::chan::copy", &firstWord, "reading"},
                    {"::tcl::chan::close", &firstWord, "closing"}};
    for (const auto &command : commands) {
        const Tcl_Command token = Tcl_FindCommand(interp, command.name, nullptr, TCL_GLOBAL_ONLY);
        Tcl_CmdInfo info;
        // Only Tcl's own, which have no client data: a `proc` of the same
        // name runs in Tcl's non-recursive engine, which would skip the guard.
        if (!token || !Tcl_GetCommandInfoFromToken(token, &info) || !info.isNativeObjectProc || info.objClientData || info.deleteProc) {
            continue;
        }
        auto *guarded = new GuardedCommand{command.channelWord, command.action, info};
        info.objProc = &guardedCommand;
        info.objClientData = guarded;
        info.deleteProc = &guardedCommandDeleted;
        info.deleteData = guarded;
        Tcl_SetCommandInfoFromToken(token, &info);
    }
}

void TclConsolePrivate::registerStdinChannel()
{
    auto channel = std::make_unique<ConsoleStdinChannel>();
    channel->d = this;
    interpreter->registerStdInChannel(&consoleInputChannelType, channel.get());
    const Tcl_Channel registered = Tcl_GetStdChannel(TCL_STDIN);
    if (registered && Tcl_GetChannelInstanceData(registered) == channel.get()) {
        stdinChannel = channel.release();
    }
}

void TclConsolePrivate::giveStandardChannels(Tcl_Interp *child)
{
    // Tcl gives a safe interpreter no standard channels; a script shares its own.
    Tcl_Interp *const interp = interpreter->tclInterp();
    if (!interp || Tcl_IsSafe(child)) {
        return;
    }
    // The lookups leave their errors in the results, which the caller still needs.
    const Tcl_InterpState parentState = Tcl_SaveInterpState(interp, TCL_OK);
    const Tcl_InterpState childState = Tcl_SaveInterpState(child, TCL_OK);
    for (const char *name : {"stdin", "stdout", "stderr"}) {
        const Tcl_Channel wanted = Tcl_GetChannel(interp, name, nullptr);
        // The first lookup makes the child's table of channels, with the thread's standard channels.
        const Tcl_Channel given = Tcl_GetChannel(child, name, nullptr);
        if (given == wanted) {
            continue;
        }
        if (given) {
            Tcl_UnregisterChannel(child, given);
        }
        if (wanted) {
            Tcl_RegisterChannel(child, wanted);
        }
    }
    Tcl_RestoreInterpState(child, childState);
    Tcl_RestoreInterpState(interp, parentState);
}

void TclConsolePrivate::typeInput(const QString &line)
{
    if (programReadsInput()) {
        typeProgramInput(line);
    } else if (stdinChannel) {
        const Tcl_Channel channel = Tcl_GetStdChannel(TCL_STDIN);
        stdinChannel->typed += inChannelEncoding(channel && Tcl_GetChannelInstanceData(channel) == stdinChannel ? channel : nullptr,
                                                 line + QLatin1Char('\n'));
    }
}

void TclConsolePrivate::endInput()
{
    if (programReadsInput()) {
        endProgramInput();
    } else if (stdinChannel) {
        stdinChannel->endsOfInput.append(stdinChannel->typed.size());
    }
}

bool TclConsolePrivate::waitForInput(ConsoleStdinChannel *input)
{
    // The console may be deleted by what runs meanwhile; the record lives on
    // until this returns, its console then null.
    TclConsolePrivate *const d = input->d;
    const Preserved preserved(d);
    Tcl_Interp *const interp = d->interpreter->tclInterp();
    if (!interp) {
        return false;
    }
    input->waiting = true;
    d->q->setReadingInput(true);
    bool stopped = false;
    while (input->typed.isEmpty() && input->endsOfInput.isEmpty()) {
        Tcl_DoOneEvent(TCL_ALL_EVENTS);
        if (!d->q || Tcl_InterpDeleted(interp) || Tcl_Canceled(interp, 0) == TCL_ERROR) {
            stopped = true;
            break;
        }
    }
    input->waiting = false;
    if (d->q) {
        d->q->setReadingInput(d->runningProgram != nullptr);
    }
    return !stopped;
}

int TclConsolePrivate::consoleReadProc(ClientData instanceData, char *buffer, int toRead, int *errorCodePtr)
{
    auto *input = static_cast<ConsoleStdinChannel *>(instanceData);
    *errorCodePtr = 0;
    while (input->typed.isEmpty() && input->endsOfInput.isEmpty()) {
        if (!input->d) {
            // The console is gone: nothing more will be typed.
            return 0;
        }
        if (!input->blocking) {
            *errorCodePtr = EAGAIN;
            return -1;
        }
        if (input->waiting) {
            *errorCodePtr = EBUSY;
            return -1;
        }
        if (!waitForInput(input)) {
            *errorCodePtr = EINTR;
            return -1;
        }
    }
    if (!input->endsOfInput.isEmpty() && input->endsOfInput.first() == 0) {
        // Once: the next read waits for typing again.
        input->endsOfInput.removeFirst();
        return 0;
    }
    const int available = input->endsOfInput.isEmpty() ? static_cast<int>(input->typed.size()) : input->endsOfInput.first();
    const int count = std::min(toRead, available);
    std::memcpy(buffer, input->typed.constData(), count);
    input->typed.remove(0, count);
    for (int &end : input->endsOfInput) {
        end -= count;
    }
    return count;
}

int TclConsolePrivate::consoleInputBlockModeProc(ClientData instanceData, int mode)
{
    static_cast<ConsoleStdinChannel *>(instanceData)->blocking = mode == TCL_MODE_BLOCKING;
    return 0;
}

int TclConsolePrivate::consoleInputCloseProc(ClientData instanceData, Tcl_Interp *)
{
    auto *input = static_cast<ConsoleStdinChannel *>(instanceData);
    if (input->d && input->d->stdinChannel == input) {
        input->d->stdinChannel = nullptr;
    }
    delete input;
    return 0;
}

void TclConsole::inputLine(const QString &line)
{
    d->typeInput(line);
}

void TclConsole::inputEnded()
{
    d->endInput();
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
