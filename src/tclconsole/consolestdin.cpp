#include "tclconsole/consolestdin.h"

#include "interpreter/itclinterpreter.h"
#include "interpreter/tclpreserved.h"
#include "interpreter/tclstring.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

// The console's standard input: `gets stdin` and `read stdin` wait, as vwait
// does, for what the user types at the prompt.

namespace Zolvan {
namespace Tcl {
namespace Console {

using Interpreter::ITclInterpreter;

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
    &ConsoleStdin::consoleInputCloseProc,      // closeProc: frees the channel's record
    &ConsoleStdin::consoleReadProc,           // inputProc: what the user typed, waiting for it
    &consoleInputOutputProc,                  // outputProc: never called, the channel is read-only
    nullptr,                                  // seekProc
    nullptr,                                  // setOptionProc
    nullptr,                                  // getOptionProc
    &consoleInputWatchProc,                   // watchProc: typed lines raise no channel events
    &consoleInputGetHandleProc,               // getHandleProc: no operating-system handle
    nullptr,                                  // close2Proc
    &ConsoleStdin::consoleInputBlockModeProc,      // blockModeProc: a non-blocking read does not wait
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

void ConsoleStdin::guardReaders(Tcl_Interp *interp)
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

ConsoleStdin::ConsoleStdin(ITclInterpreter &interpreter, ClientData record, std::function<void()> readingChanged)
    : interpreter(interpreter)
    , record(record)
    , readingChanged(std::move(readingChanged))
{
}

void ConsoleStdin::registerChannel()
{
    auto input = std::make_unique<ConsoleStdinChannel>();
    input->owner = this;
    interpreter.registerStdInChannel(&consoleInputChannelType, input.get());
    const Tcl_Channel registered = Tcl_GetStdChannel(TCL_STDIN);
    if (registered && Tcl_GetChannelInstanceData(registered) == input.get()) {
        channel = input.release();
    }
}

void ConsoleStdin::detach()
{
    if (channel) {
        channel->owner = nullptr;
    }
    channel = nullptr;
    attached = false;
}

const ConsoleStdinChannel *ConsoleStdin::channelRecord() const
{
    return channel;
}

bool ConsoleStdin::isWaiting() const
{
    return channel && channel->waiting;
}

void ConsoleStdin::typeLine(const QString &line)
{
    if (channel) {
        const Tcl_Channel stdinChannel = Tcl_GetStdChannel(TCL_STDIN);
        channel->typed += inChannelEncoding(stdinChannel && Tcl_GetChannelInstanceData(stdinChannel) == channel ? stdinChannel : nullptr,
                                            line + QLatin1Char('\n'));
    }
}

void ConsoleStdin::endInput()
{
    if (channel) {
        channel->endsOfInput.append(channel->typed.size());
    }
}

bool ConsoleStdin::waitForInput(ConsoleStdinChannel *input)
{
    // The console may be deleted by what runs meanwhile; its record, which
    // holds this, lives on until this returns, detached then.
    ConsoleStdin *const owner = input->owner;
    const Interpreter::TclPreserved preserved(owner->record);
    Tcl_Interp *const interp = owner->interpreter.tclInterp();
    if (!interp) {
        return false;
    }
    input->waiting = true;
    owner->readingChanged();
    bool stopped = false;
    while (input->typed.isEmpty() && input->endsOfInput.isEmpty()) {
        Tcl_DoOneEvent(TCL_ALL_EVENTS);
        if (!owner->attached || Tcl_InterpDeleted(interp) || Tcl_Canceled(interp, 0) == TCL_ERROR) {
            stopped = true;
            break;
        }
    }
    input->waiting = false;
    if (owner->attached) {
        owner->readingChanged();
    }
    return !stopped;
}

int ConsoleStdin::consoleReadProc(ClientData instanceData, char *buffer, int toRead, int *errorCodePtr)
{
    auto *input = static_cast<ConsoleStdinChannel *>(instanceData);
    *errorCodePtr = 0;
    while (input->typed.isEmpty() && input->endsOfInput.isEmpty()) {
        if (!input->owner) {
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

int ConsoleStdin::consoleInputBlockModeProc(ClientData instanceData, int mode)
{
    static_cast<ConsoleStdinChannel *>(instanceData)->blocking = mode == TCL_MODE_BLOCKING;
    return 0;
}

int ConsoleStdin::consoleInputCloseProc(ClientData instanceData, Tcl_Interp *)
{
    auto *input = static_cast<ConsoleStdinChannel *>(instanceData);
    if (input->owner && input->owner->channel == input) {
        input->owner->channel = nullptr;
    }
    delete input;
    return 0;
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
