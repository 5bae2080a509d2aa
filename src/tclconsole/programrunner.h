#ifndef ZOLVAN_TCL_CONSOLE_PROGRAMRUNNER_H
#define ZOLVAN_TCL_CONSOLE_PROGRAMRUNNER_H

#include <QString>

#include <tcl.h>

#include <functional>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {
class ITclInterpreter;
}

namespace Console {

class ConsoleChannels;
class ConsoleProgram;
class ConsoleStdin;
class RunControl;

// The programs that the console runs itself. Tcl's `unknown` runs a program
// named by a command typed at an interactive prompt with
// `exec >&@stdout <@stdin`, for a terminal to show and feed; the console has
// none, so its `exec` runs such a program, or a pipeline of them with its
// redirections, with pipes instead: the output shows in the pane as it
// comes, stdout and stderr in their colours, lines typed at the prompt go to
// the first program's input, and Stop ends them all.
class ProgramRunner
{
public:
    // @p record is what Tcl_Preserve keeps alive while a program runs: the
    // console's record, which holds this. The program's output goes to
    // @p channels; @p readingChanged is called when a program that reads what
    // is typed starts or ends.
    ProgramRunner(Interpreter::ITclInterpreter &interpreter, ClientData record, ConsoleChannels &channels, const ConsoleStdin &stdinChannel,
                  const RunControl &run, std::function<void()> readingChanged);
    ProgramRunner(const ProgramRunner &) = delete;
    ProgramRunner &operator=(const ProgramRunner &) = delete;

    // The console's `exec` takes over Tcl's command, and gives it back.
    void install();
    // Gives Tcl's `exec` back; the console is going.
    void detach();

    // The program of a typed command runs, whether it reads what is typed or not.
    bool isRunning() const;
    // What is typed goes to the program: a script that runs while the
    // program does (a toolbar action's) may read stdin too, and gets what
    // is typed until it has read.
    bool readsInput() const;
    void typeLine(const QString &line);
    void endInput();

private:
    static int programExecCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
    static void programExecCommandDeleted(ClientData clientData);
    bool runsInConsole(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
    int runProgram(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

    Interpreter::ITclInterpreter &interpreter;
    const ClientData record;
    ConsoleChannels &channels;
    const ConsoleStdin &stdinChannel;
    const RunControl &run;
    const std::function<void()> readingChanged;
    bool attached = true;
    // Tcl's `exec`, whose command the console's own takes over while the
    // command exists.
    Tcl_Command execToken = nullptr;
    Tcl_CmdInfo tclExec = {};
    // The program of a typed command while it runs: it reads what is typed.
    ConsoleProgram *runningProgram = nullptr;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
