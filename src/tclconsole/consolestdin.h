#ifndef ZOLVAN_TCL_CONSOLE_CONSOLESTDIN_H
#define ZOLVAN_TCL_CONSOLE_CONSOLESTDIN_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <tcl.h>

#include <functional>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {
class ITclInterpreter;
}

namespace Console {

class ConsoleStdin;

// The instance data of a console's standard input: what the user typed for
// the script that reads it. Like the output channels' records, it belongs to
// the channel.
struct ConsoleStdinChannel {
    // Null once the console is gone.
    ConsoleStdin *owner;
    // Lines typed and not read yet, in the channel's encoding.
    QByteArray typed;
    // Where in what is typed the user ended the input with Ctrl+D: a read
    // that comes to such a place meets the end of the input, once.
    QList<int> endsOfInput;
    bool blocking = true;
    // A read waits for a line; another read meanwhile (from an event handler) fails.
    bool waiting = false;
};

// A console's stdin: `gets stdin` and `read stdin` wait, as vwait does, for
// what the user types at the prompt.
class ConsoleStdin
{
public:
    // @p record is what Tcl_Preserve keeps alive while a read waits: the
    // console's record, which holds this. @p readingChanged is called when a
    // read starts or stops waiting for typing.
    ConsoleStdin(Interpreter::ITclInterpreter &interpreter, ClientData record, std::function<void()> readingChanged);
    ConsoleStdin(const ConsoleStdin &) = delete;
    ConsoleStdin &operator=(const ConsoleStdin &) = delete;

    // Makes the channel the interpreter's stdin.
    void registerChannel();
    // Cuts the channel from the console, which is going: a read meets the
    // end of the input from then on.
    void detach();

    // The record of the console's stdin while it is open, or null.
    const ConsoleStdinChannel *channelRecord() const;
    // A read of the channel waits for typing.
    bool isWaiting() const;
    // A line the user typed for the script reading stdin, and the end of what they type.
    void typeLine(const QString &line);
    void endInput();

    // An event handler's read or close of a channel whose read waits for
    // typing is refused, in @p interp, before it can lose what is typed next.
    static void guardReaders(Tcl_Interp *interp);

    static int consoleReadProc(ClientData instanceData, char *buffer, int toRead, int *errorCodePtr);
    static int consoleInputBlockModeProc(ClientData instanceData, int mode);
    static int consoleInputCloseProc(ClientData instanceData, Tcl_Interp *interp);

private:
    // Runs Tcl's and Qt's events until a line or the end of the input is
    // typed, as vwait does; false when the wait was stopped or the console went.
    static bool waitForInput(ConsoleStdinChannel *input);

    Interpreter::ITclInterpreter &interpreter;
    const ClientData record;
    const std::function<void()> readingChanged;
    bool attached = true;
    ConsoleStdinChannel *channel = nullptr;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
