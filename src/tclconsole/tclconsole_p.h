#ifndef ZOLVAN_TCL_CONSOLE_TCLCONSOLE_P_H
#define ZOLVAN_TCL_CONSOLE_TCLCONSOLE_P_H

#include "interpreter/tclpreserved.h"
#include "tclconsole/backgrounderrorcommand.h"
#include "tclconsole/consolechannels.h"
#include "tclconsole/consolestdin.h"
#include "tclconsole/exitcommand.h"
#include "tclconsole/programrunner.h"
#include "tclconsole/runcontrol.h"

#include <QMetaObject>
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

class TclConsole;

// The console may be deleted by a command it runs, or by the host from
// inside a call that Tcl makes into the record (a host command, a Qt event
// handled meanwhile). The widget goes at once, but the record lives on until
// every such call has returned through it: each one preserves it
// (Tcl_Preserve), and the console's destructor detaches it from the widget
// and the interpreter and hands it to Tcl_EventuallyFree.
//
// The record holds the console's parts, each the owner of its own state:
// the standard channels, what runs and how Stop ends it, the programs of
// typed commands, `exit` and `bgerror`. Its own are the built-in commands
// and the Run Script action.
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

    // The built-in commands; TclConsole::clear() runs the one named here.
    static constexpr char clearCommandName[] = "clear";
    int historyCommand(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
    int clearCommand(Tcl_Interp *interp, int argc, const char **argv);
    int setPromptCommand(Tcl_Interp *interp, int argc, const char **argv);
    int addToolbarSeparatorCommand(Tcl_Interp *interp, int argc, const char **argv);
    int addToolbarActionCommand(Tcl_Interp *interp, int argc, const char **argv);

    // A line the user typed for the script or the program reading stdin,
    // and the end of what they type.
    void typeInput(const QString &line);
    void endInput();

    // Null once the console is gone: nothing may touch it then.
    TclConsole *q;
    const Common::Widgets::Dialogs::IGuiFileDialog *const fileDialog;
    std::unique_ptr<Interpreter::ITclInterpreter> interpreter;
    QAction *runScriptAction = nullptr;
    // The stack trace of the last command that failed in Tcl, read as it
    // failed, without the message it begins with.
    QString lastErrorTrace;

    ConsoleChannels channels;
    ConsoleStdin stdinChannel;
    RunControl run;
    ProgramRunner programs;
    ExitCommand exit;
    BackgroundErrorCommand backgroundErrors;

    // How many of the built-in commands the interpreter holds, in table order.
    int registeredCommands = 0;
    QMetaObject::Connection flushBeforeBlocking;
    QMetaObject::Connection readChildOutputOnWaking;

private:
    void setUpInterpreter();
    void registerCommands();
    void unregisterCommands();
    // A script or a program reads what is typed, or nothing does any more.
    void updateReadingInput();
    int historyHelp(Tcl_Interp *interp);
    int historyList(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
