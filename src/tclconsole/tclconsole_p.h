#ifndef ZOLVAN_TCL_CONSOLE_TCLCONSOLE_P_H
#define ZOLVAN_TCL_CONSOLE_TCLCONSOLE_P_H

#include "interpreter/tclpreserved.h"
#include "tclconsole/childoutputfile.h"
#include "tclconsole/consoleoutputdecoder.h"
#include "tclconsole/consolewriteobserver.h"
#include "eventloop/interpretertree.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <tcl.h>

#include <memory>

class QAction;

namespace Zolvan {
namespace Common {
namespace Widgets {
namespace Dialogs {
class IGuiFileDialog;
}
}
}

namespace Tcl {
namespace Interpreter {
class ITclInterpreter;
}

namespace Console {

class Console;
class ConsoleProgram;
class TclConsole;
class TclConsolePrivate;

// The instance data of one of a console's standard channels. Tcl may keep the
// channel beyond the console (another interpreter adopts the thread's standard
// channels), so the record belongs to the channel and is freed when Tcl closes
// it; the console only cuts the link when it goes.
struct ConsoleChannel {
    TclConsolePrivate *d;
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

// The instance data of a console's standard input: what the user typed for
// the script that reads it. Like the output channels' records, it belongs to
// the channel.
struct ConsoleStdinChannel {
    TclConsolePrivate *d;
    // Lines typed and not read yet, in the channel's encoding.
    QByteArray typed;
    // Where in what is typed the user ended the input with Ctrl+D: a read
    // that comes to such a place meets the end of the input, once.
    QList<int> endsOfInput;
    bool blocking = true;
    // A read waits for a line; another read meanwhile (from an event handler) fails.
    bool waiting = false;
};

// The console may be deleted by a command it runs, or by the host from
// inside a call that Tcl makes into the record (a host command, a Qt event
// handled meanwhile). The widget goes at once, but the record lives on until
// every such call has returned through it: each one preserves it
// (Tcl_Preserve), and the console's destructor detaches it from the widget
// and the interpreter and hands it to Tcl_EventuallyFree.
class TclConsolePrivate
{
public:
    // Keeps the record alive while a call runs through it.
    using Preserved = Interpreter::TclPreserved;

    TclConsolePrivate(TclConsole *q, std::unique_ptr<Interpreter::ITclInterpreter> interpreter,
                      const Common::Widgets::Dialogs::IGuiFileDialog &fileDialog);
    // Removes the commands, cuts the channels and deletes the interpreter, whose
    // Tcl interpreter a running evaluation still holds; q is null after.
    void detach();
    static void free(char *record);

    void runScript();
    // Hands what the script left in the channels' buffers to the pane.
    void flushChannels();
    // Hands what programs wrote into the channels to the pane: stdout's, then stderr's.
    void readChildOutput();

    // The built-in commands; TclConsole::clear() runs the one named here.
    static constexpr char clearCommandName[] = "clear";
    int historyCommand(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
    int clearCommand(Tcl_Interp *interp, int argc, const char **argv);
    int setPromptCommand(Tcl_Interp *interp, int argc, const char **argv);
    int addToolbarSeparatorCommand(Tcl_Interp *interp, int argc, const char **argv);
    int addToolbarActionCommand(Tcl_Interp *interp, int argc, const char **argv);

    static int consoleOutputProc(ClientData instanceData, const char *buffer, int toWrite, int *errorCodePtr);
    static int consoleErrorProc(ClientData instanceData, const char *buffer, int toWrite, int *errorCodePtr);
    static int consoleCloseProc(ClientData instanceData, Tcl_Interp *interp);
    static int consoleGetHandleProc(ClientData instanceData, int direction, ClientData *handlePtr);
    static int consoleReadProc(ClientData instanceData, char *buffer, int toRead, int *errorCodePtr);
    static int consoleInputBlockModeProc(ClientData instanceData, int mode);
    static int consoleInputCloseProc(ClientData instanceData, Tcl_Interp *interp);

    // A line the user typed for the script reading stdin, and the end of what they type.
    void typeInput(const QString &line);
    void endInput();
    static int backgroundErrorCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
    static void backgroundErrorCommandDeleted(ClientData clientData);
    // The console's `exec` runs the program of a typed command itself.
    void installProgramRunner();
    void removeProgramRunner();
    static int programExecCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
    static void programExecCommandDeleted(ClientData clientData);
    bool runsInConsole(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
    int runProgram(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
    bool programReadsInput() const;
    void typeProgramInput(const QString &line);
    void endProgramInput();
    static int exitCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
    static void exitCommandDeleted(ClientData clientData);
    // Tells the host of an `exit` from the event loop, once nothing of the
    // console's is evaluated any more.
    void announceExit();
    void finishExit();
    // Something runs in the interpreter or a child: a command, or a handler at a safe point.
    bool isEvaluating() const;
    // Unwinds whatever runs in the console's interpreters (Stop, `exit`);
    // false when the interpreter cannot cancel an evaluation.
    bool unwindEvaluation();
    void updateHandlerBusy();
    // While on, the console's window closing or the application quitting
    // stops what runs.
    void watchClosing(bool watching);
    void stopClosingCommand();
    // Takes down the Tk dialogs a stopped command left open.
    void closeTkDialogs();
    // A Stop or an `exit` unwinds event handlers too; the background error
    // that Tcl then reports for them is the console's own doing.
    bool swallowsUnwoundBackgroundError(Tcl_Interp *interp);
    static void endSwallowing(ClientData clientData);

    // Null once the console is gone: nothing may touch it then.
    TclConsole *q;
    const Common::Widgets::Dialogs::IGuiFileDialog *const fileDialog;
    std::unique_ptr<Interpreter::ITclInterpreter> interpreter;
    QAction *runScriptAction = nullptr;
    // The stack trace of the last command that failed in Tcl, read as it
    // failed, without the message it begins with.
    QString lastErrorTrace;
    ConsoleChannel *outputChannel = nullptr;
    ConsoleChannel *errorChannel = nullptr;
    ConsoleStdinChannel *stdinChannel = nullptr;

    // How many of the built-in commands the interpreter holds, in table order.
    int registeredCommands = 0;
    QMetaObject::Connection flushBeforeBlocking;
    QMetaObject::Connection readChildOutputOnWaking;
    // A program was given a channel's file during the command: a write reads it back first.
    bool childOutputExpected = false;
    // The console's `bgerror`, until a script replaces or deletes it.
    Tcl_Command backgroundErrorToken = nullptr;

    // The console's interpreter and its children; absent when the
    // interpreter does not offer its Tcl interpreter.
    std::unique_ptr<EventLoop::InterpreterTree> interpreters;
    int runningCommands = 0;
    // What runs lets the host run at its safe points; an event handler has run long.
    bool hostRunsAtSafePoint = false;
    bool handlerRunsLong = false;
    // Stop has unwound the console's command.
    bool stoppedCommand = false;
    std::unique_ptr<QObject> closingWatcher;

    // The console's `exit`, until a script replaces or deletes it.
    Tcl_Command exitToken = nullptr;
    bool exitPending = false;
    int exitCode = 0;
    // Counts every `exit`, so that a command knows whether it called one.
    int exitCalls = 0;
    bool closesWindowOnExit = true;
    // The window closes for an `exit` whose script has unwound already: the
    // close stops nothing that runs by then.
    bool closingOnExit = false;
    bool unwoundOnPurpose = false;
    bool endOfSwallowingQueued = false;

    // Tcl's `exec`, whose command the console's own takes over while the
    // command exists.
    Tcl_Command execToken = nullptr;
    Tcl_CmdInfo tclExec = {};
    // The program of a typed command while it runs: it reads what is typed.
    ConsoleProgram *runningProgram = nullptr;

private:
    void setUpInterpreter();
    void registerCommands();
    void unregisterCommands();
    void installBackgroundErrorCommand();
    void installExitCommand();
    ConsoleChannel *registerChannel(void (Interpreter::ITclInterpreter::*registration)(Tcl_ChannelType *, void *), Tcl_ChannelType *type);
    static Tcl_Channel standardChannelOf(ConsoleChannel *record, int kind);
    void forgetChannel(ConsoleChannel *channel);
    void readChildOutput(ConsoleChannel *channel, void (Console::*write)(const QString &));
    void registerStdinChannel();
    // A child of the console's interpreter writes and reads where the
    // console's interpreter does, from the start: not into the console
    // registered last on the thread, and never the process's own streams.
    void giveStandardChannels(Tcl_Interp *child);
    // An event handler's read or close of a channel whose read waits for
    // typing is refused, in @p interp, before it can lose what is typed next.
    static void guardStdinReaders(Tcl_Interp *interp);
    // Runs Tcl's and Qt's events until a line or the end of the input is
    // typed, as vwait does; false when the wait was stopped or the console went.
    static bool waitForInput(ConsoleStdinChannel *input);
    // Shows what was written to stdout (writeOutput) or stderr (writeError)
    // and then tells the interpreter's observers, who may delete the console.
    void showWritten(void (Console::*write)(const QString &), const QString &text);
    static int writeToConsole(ClientData instanceData, const char *buffer, int toWrite, int *errorCodePtr,
                              void (Console::*write)(const QString &));
    int historyHelp(Tcl_Interp *interp);
    int historyList(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
