#include "tclconsole/consolechannels.h"

#include "interpreter/itclinterpreter.h"
#include "interpreter/tclpreserved.h"
#include "interpreter/tclstring.h"

#include <utility>

namespace Zolvan {
namespace Tcl {
namespace Console {

using Interpreter::ITclInterpreter;

namespace {

int consoleInputProc(ClientData, char *, int, int *)
{
    return 1;
}

// The pane takes every write at once: while Tcl watches for it (a writable
// handler, a background flush), each round of its event loop tells it the
// channel is writable, as a channel that is always writable does in tclsh.
// Nothing is due while no one watches. There is nothing to read.
void notifyWritable(ClientData instanceData)
{
    auto *channel = static_cast<ConsoleChannel *>(instanceData);
    channel->writableTimer = nullptr;
    if (!channel->channel) {
        return;
    }
    // Set again first: the handler may close the channel, and its record with
    // it, or stop watching, which cancels the timer.
    channel->writableTimer = Tcl_CreateTimerHandler(0, &notifyWritable, channel);
    Tcl_NotifyChannel(channel->channel, TCL_WRITABLE);
}

void consoleWatchProc(ClientData instanceData, int mask)
{
    auto *channel = static_cast<ConsoleChannel *>(instanceData);
    if (!(mask & TCL_WRITABLE)) {
        Tcl_DeleteTimerHandler(std::exchange(channel->writableTimer, nullptr));
    } else if (!channel->writableTimer) {
        channel->writableTimer = Tcl_CreateTimerHandler(0, &notifyWritable, channel);
    }
}

// How much of a program's output goes to the pane in one piece.
constexpr qint64 childOutputChunk = qint64(1) << 20;

// The type of a write-only channel into the pane; the two differ in name,
// version and output procedure only.
Tcl_ChannelType consoleChannelType(const char *typeName, Tcl_ChannelTypeVersion version, Tcl_DriverOutputProc *outputProc)
{
    return {
        typeName,                                // typeName
        version,                                 // version
        &ConsoleChannels::consoleCloseProc,      // closeProc: frees the channel's record
        &consoleInputProc,                       // inputProc: never called, the channel is write-only
        outputProc,                              // outputProc: echoes into the pane
        nullptr,                                 // seekProc
        nullptr,                                 // setOptionProc
        nullptr,                                 // getOptionProc
        &consoleWatchProc,                       // watchProc: always writable
        &ConsoleChannels::consoleGetHandleProc,  // getHandleProc: a file for programs to write into
        nullptr,                                 // close2Proc
        nullptr,                                 // blockModeProc
        nullptr,                                 // flushProc
        nullptr,                                 // handlerProc
        nullptr,                                 // wideSeekProc
        nullptr,                                 // threadActionProc
        nullptr,                                 // truncateProc
    };
}

// Shared by every console: a channel adopted by another interpreter may
// outlive the console that created it, and Tcl still reads its type then.
// The versions are the ones these types have always declared; every slot
// that a version after 2 adds is empty, so Tcl drives both types alike.
Tcl_ChannelType consoleOutputChannelType =
    consoleChannelType("console-output", TCL_CHANNEL_VERSION_2, &ConsoleChannels::consoleOutputProc); // in the output colour
Tcl_ChannelType consoleErrorChannelType =
    consoleChannelType("console-error", TCL_CHANNEL_VERSION_4, &ConsoleChannels::consoleErrorProc); // in the error colour

// Tcl reports @p message in place of its own "wasn't opened for writing".
// It takes a channel's error for a list of return options, perhaps followed
// by a message, and panics on one that is no list: such a text goes unsaid.
void reportChannelError(Tcl_Channel channel, const QString &message)
{
    Tcl_Obj *error = Interpreter::newTclObj(message);
    int words = 0;
    Tcl_IncrRefCount(error);
    if (Tcl_ListObjLength(nullptr, error, &words) == TCL_OK) {
        Tcl_SetChannelError(channel, error);
    }
    Tcl_DecrRefCount(error);
}

} // namespace

ConsoleChannels::ConsoleChannels(ITclInterpreter &interpreter, ClientData record, Pane pane)
    : interpreter(interpreter)
    , record(record)
    , pane(std::move(pane))
{
}

void ConsoleChannels::registerChannels()
{
    outputChannel = registerChannel(&ITclInterpreter::registerStdOutChannel, &consoleOutputChannelType);
    outputChannel->channel = standardChannelOf(outputChannel, TCL_STDOUT);
    errorChannel = registerChannel(&ITclInterpreter::registerStdErrChannel, &consoleErrorChannelType);
    errorChannel->channel = standardChannelOf(errorChannel, TCL_STDERR);
}

void ConsoleChannels::detach()
{
    for (ConsoleChannel *channel : {outputChannel, errorChannel}) {
        if (channel) {
            channel->owner = nullptr;
        }
    }
    outputChannel = nullptr;
    errorChannel = nullptr;
    attached = false;
}

bool ConsoleChannels::isAttached() const
{
    return attached;
}

const ConsoleChannel *ConsoleChannels::outputRecord() const
{
    return outputChannel;
}

const ConsoleChannel *ConsoleChannels::errorRecord() const
{
    return errorChannel;
}

ConsoleChannel *ConsoleChannels::registerChannel(void (ITclInterpreter::*registration)(Tcl_ChannelType *, void *), Tcl_ChannelType *type)
{
    auto channel = std::make_unique<ConsoleChannel>();
    channel->owner = this;
    (interpreter.*registration)(type, channel.get());
    return channel.release();
}

// The registration makes the new channel the thread's standard channel.
Tcl_Channel ConsoleChannels::standardChannelOf(ConsoleChannel *record, int kind)
{
    const Tcl_Channel channel = Tcl_GetStdChannel(kind);
    return channel && Tcl_GetChannelInstanceData(channel) == record ? channel : nullptr;
}

void ConsoleChannels::flush()
{
    // What is shown may make an observer delete the console: the fields are null then.
    const Interpreter::TclPreserved preserved(record);
    // A program's output came before what the script buffered after starting it.
    readChildOutput();
    // Each field is read when its turn comes: a transform's script run by
    // the first flush may close the other channel.
    for (ConsoleChannel *ConsoleChannels::*field : {&ConsoleChannels::outputChannel, &ConsoleChannels::errorChannel}) {
        ConsoleChannel *channel = this->*field;
        if (channel && channel->channel && !channel->writing) {
            Tcl_Flush(channel->channel);
        }
    }
    childOutputExpected = false;
}

void ConsoleChannels::readChildOutput()
{
    const Interpreter::TclPreserved preserved(record);
    readChildOutput(outputChannel, Channel::Output);
    readChildOutput(errorChannel, Channel::Error);
}

void ConsoleChannels::readChildOutput(ConsoleChannel *channel, Channel kind)
{
    if (!channel || !channel->childOutput || !attached) {
        return;
    }
    QByteArray bytes;
    while (attached && channel->childOutput->readNew(bytes, childOutputChunk)) {
        show(kind, channel->childDecoder.decode(channel->channel, bytes.constData(), int(bytes.size())));
        bytes.clear();
    }
}

void ConsoleChannels::show(Channel channel, const QString &text)
{
    Tcl_Interp *interp = interpreter.tclInterp();
    pane(channel, text);
    Interpreter::ConsoleWriteObserver::notify(interp, channel, text);
}

void ConsoleChannels::forgetChannel(ConsoleChannel *channel)
{
    if (channel == outputChannel) {
        outputChannel = nullptr;
    } else if (channel == errorChannel) {
        errorChannel = nullptr;
    }
}

int ConsoleChannels::writeToConsole(ClientData instanceData, const char *buffer, int toWrite, int *errorCodePtr, Channel kind)
{
    *errorCodePtr = 0;
    Tcl_SetErrno(0);
    auto *channel = static_cast<ConsoleChannel *>(instanceData);
    if (channel && channel->owner) {
        if (channel->owner->childOutputExpected) {
            channel->owner->readChildOutput();
        }
        // Unless an observer told of the program's output deleted the console.
        if (channel->owner) {
            channel->writing = true;
            channel->owner->show(kind, channel->decoder.decode(channel->channel, buffer, toWrite));
            channel->writing = false;
        }
    }
    return toWrite;
}

int ConsoleChannels::consoleOutputProc(ClientData instanceData, const char *buffer, int toWrite, int *errorCodePtr)
{
    return writeToConsole(instanceData, buffer, toWrite, errorCodePtr, Channel::Output);
}

int ConsoleChannels::consoleErrorProc(ClientData instanceData, const char *buffer, int toWrite, int *errorCodePtr)
{
    return writeToConsole(instanceData, buffer, toWrite, errorCodePtr, Channel::Error);
}

int ConsoleChannels::consoleCloseProc(ClientData instanceData, Tcl_Interp *)
{
    auto *channel = static_cast<ConsoleChannel *>(instanceData);
    if (channel->owner) {
        channel->owner->readChildOutput();
    }
    if (channel->owner) {
        channel->owner->forgetChannel(channel);
    }
    Tcl_DeleteTimerHandler(channel->writableTimer);
    delete channel;
    return 0;
}

// Tcl's exec and open hand the file to a program redirected into the channel
// (`>@stdout`, `2>@stderr`) and flush the channel before it starts.
int ConsoleChannels::consoleGetHandleProc(ClientData instanceData, int direction, ClientData *handlePtr)
{
    auto *channel = static_cast<ConsoleChannel *>(instanceData);
    if (!(direction & TCL_WRITABLE) || !channel->owner) {
        return TCL_ERROR;
    }
    if (!channel->childOutput) {
        QString reason;
        channel->childOutput = ChildOutputFile::create(&reason);
        if (!channel->childOutput) {
            if (channel->channel) {
                reportChannelError(channel->channel,
                                   QStringLiteral("couldn't create the temporary file that \"%1\" hands to programs: %2")
                                       .arg(Interpreter::fromTclString(Tcl_GetChannelName(channel->channel)), reason));
            }
            return TCL_ERROR;
        }
    }
    channel->owner->childOutputExpected = true;
    *handlePtr = channel->childOutput->handle();
    return TCL_OK;
}

void ConsoleChannels::giveStandardChannels(Tcl_Interp *child)
{
    // Tcl gives a safe interpreter no standard channels; a script shares its own.
    Tcl_Interp *const interp = interpreter.tclInterp();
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

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
