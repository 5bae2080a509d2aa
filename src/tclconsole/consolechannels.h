#ifndef ZOLVAN_TCL_CONSOLE_CONSOLECHANNELS_H
#define ZOLVAN_TCL_CONSOLE_CONSOLECHANNELS_H

#include "tclconsole/childoutputfile.h"
#include "tclconsole/consoleoutputdecoder.h"
#include "interpreter/consolewriteobserver.h"

#include <QString>

#include <tcl.h>

#include <functional>
#include <memory>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {
class ITclInterpreter;
}

namespace Console {

class ConsoleChannels;

// The instance data of one of a console's standard channels. Tcl may keep the
// channel beyond the console (another interpreter adopts the thread's standard
// channels), so the record belongs to the channel and is freed when Tcl closes
// it; the console only cuts the link when it goes.
struct ConsoleChannel {
    // Null once the console is gone.
    ConsoleChannels *owner;
    // Known once the interpreter has made the channel.
    Tcl_Channel channel = nullptr;
    ConsoleOutputDecoder decoder;
    // What programs started with a redirection into the channel (`exec ...
    // >@stdout`) write, made for the first of them and read back at the next
    // flush point: before the channel's next write, when the command ends or
    // Qt's loop wakes.
    std::unique_ptr<ChildOutputFile> childOutput;
    ConsoleOutputDecoder childDecoder;
    // Set while a write is shown: Tcl takes the bytes off its buffer only
    // once the write has returned, so a flush meanwhile would show them again.
    bool writing = false;
    // Due while Tcl watches the channel for being writable, which it always is.
    Tcl_TimerToken writableTimer = nullptr;
};

// A console's stdout and stderr: Tcl channels into its pane, in the output
// and the error colour, and the files that programs redirected into them
// write. What is shown goes to the pane first and then to the interpreter's
// write observers, who may delete the console.
class ConsoleChannels
{
public:
    using Channel = Interpreter::ConsoleWriteObserver::Channel;
    // Shows text in the pane, in the colour of the channel.
    using Pane = std::function<void(Channel, const QString &)>;

    // @p record is what Tcl_Preserve keeps alive while a call runs through
    // the channels: the console's record, which holds them.
    ConsoleChannels(Interpreter::ITclInterpreter &interpreter, ClientData record, Pane pane);
    ConsoleChannels(const ConsoleChannels &) = delete;
    ConsoleChannels &operator=(const ConsoleChannels &) = delete;

    // Makes the channels the interpreter's stdout and stderr.
    void registerChannels();
    // Cuts the channels from the console, which is going: they show nothing
    // from then on.
    void detach();
    bool isAttached() const;

    // Hands what the script left in the channels' buffers to the pane.
    void flush();
    // Hands what programs wrote into the channels to the pane: stdout's, then stderr's.
    void readChildOutput();
    // Shows @p text as written to @p channel.
    void show(Channel channel, const QString &text);
    // The records of the console's stdout and stderr while they are open, or null.
    const ConsoleChannel *outputRecord() const;
    const ConsoleChannel *errorRecord() const;

    // A child of the console's interpreter writes and reads where the
    // console's interpreter does, from the start: not into the console
    // registered last on the thread, and never the process's own streams.
    void giveStandardChannels(Tcl_Interp *child);

    static int consoleOutputProc(ClientData instanceData, const char *buffer, int toWrite, int *errorCodePtr);
    static int consoleErrorProc(ClientData instanceData, const char *buffer, int toWrite, int *errorCodePtr);
    static int consoleCloseProc(ClientData instanceData, Tcl_Interp *interp);
    static int consoleGetHandleProc(ClientData instanceData, int direction, ClientData *handlePtr);

private:
    ConsoleChannel *registerChannel(void (Interpreter::ITclInterpreter::*registration)(Tcl_ChannelType *, void *), Tcl_ChannelType *type);
    static Tcl_Channel standardChannelOf(ConsoleChannel *record, int kind);
    void forgetChannel(ConsoleChannel *channel);
    void readChildOutput(ConsoleChannel *channel, Channel kind);
    static int writeToConsole(ClientData instanceData, const char *buffer, int toWrite, int *errorCodePtr, Channel kind);

    Interpreter::ITclInterpreter &interpreter;
    const ClientData record;
    const Pane pane;
    bool attached = true;
    ConsoleChannel *outputChannel = nullptr;
    ConsoleChannel *errorChannel = nullptr;
    // A program was given a channel's file during the command: a write reads it back first.
    bool childOutputExpected = false;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
