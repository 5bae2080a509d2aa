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

} // namespace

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
