#ifndef ZOLVAN_TCL_CONSOLE_TCLCONSOLE_H
#define ZOLVAN_TCL_CONSOLE_TCLCONSOLE_H

#include "zolvantcl/console/console.h"
#include "zolvantcl/zolvantcl_export.h"

#include <tcl.h>

#include <memory>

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

class IConsoleFactory;
class TclConsolePrivate;

/**
 * The Tcl console a host places in one of its windows.
 *
 * It runs every command in one Tcl interpreter with Tk loaded, shows what
 * scripts write to stdout and stderr in its pane as they write it, and
 * registers the Tcl commands `history`, `clear`, `set_prompt`,
 * `add_toolbar_separator` and `add_toolbar_action` beside the interpreter's
 * own `help`. Its toolbar starts with a "Run Script" action that sources a
 * Tcl file chosen through the host's file-dialog service.
 *
 * The interpreter is interactive (`tcl_interactive` is 1), as at a Tcl
 * shell's prompt, and its `exit` ends the script that calls it rather than
 * the host: the console emits exitRequested() and closes its window.
 *
 * A program typed at the prompt as if it were a command, which Tcl's
 * `unknown` runs at an interactive prompt, runs in the console: its output
 * shows as it comes, lines typed meanwhile are its input, and Stop ends it
 * with every process it started.
 *
 * If the interpreter cannot be initialised (Tk finds no display, say) the
 * console is created all the same and shows Tcl's error in its pane.
 */
class ZOLVANTCL_EXPORT TclConsole : public Console
{
    Q_OBJECT

public:
    /**
     * @p factory is asked once for the interpreter and not kept. @p fileDialog
     * is held by reference and must outlive the console.
     * @throws std::invalid_argument when the factory returns no interpreter.
     */
    TclConsole(IConsoleFactory &factory, const Common::Widgets::Dialogs::IGuiFileDialog &fileDialog, QWidget *parent);
    ~TclConsole() override;

    /**
     * The console's interpreter, owned by the console. Hosts register commands
     * of their own on it (`help` lists them) or evaluate scripts directly.
     */
    Interpreter::ITclInterpreter &tclInterpreter() const;

    /**
     * Whether `exit` closes the console's top-level window with
     * QWidget::close() after exitRequested(); on unless turned off. The close
     * goes through the host's own close path, which may refuse it.
     */
    void setClosesWindowOnExit(bool closes);
    /** Whether `exit` closes the top-level window; see setClosesWindowOnExit(). */
    bool closesWindowOnExit() const;

    /**
     * Makes @p child, which the host made from C with Tcl_CreateChild(), one
     * of the interpreters of the console that its parent belongs to, as
     * `interp create` makes every child it creates there: the host's events
     * run at its safe points, Stop ends what it evaluates and leaves it
     * taking commands again, its `exit` is the console's (the hidden one of
     * a safe child too, which stays hidden), its background errors show in
     * the console's pane, a trusted child gets the standard channels that
     * the console's interpreter has, and the children it makes with `interp
     * create` are attached as they are made.
     *
     * Tcl tells nobody of a child made from C, so the host calls this as
     * soon as the child is made, before anything is evaluated in it. A
     * child made while the console evaluates inherits the time limit that
     * gives the console's interpreter its safe points: until it is attached
     * it fails with "time limit exceeded" once that has passed, within some
     * 50 ms. Attaching a child that is attached already does nothing. Like
     * every call into Tcl, it is made on the interpreter's thread.
     *
     * @return true when @p child is one of a console's interpreters; false,
     * attaching nothing, when it is null, deleted or has no parent, or when
     * its parent belongs to no console.
     */
    static bool attachChild(Tcl_Interp *child);

Q_SIGNALS:
    /**
     * A script in the console's interpreter called `exit`; @p code is its
     * return code (0 when it gave none). `exit` does not end the process:
     * the script that called it has been unwound, `catch` or not, and the
     * console takes commands again. Emitted from the event loop once the
     * command has returned, so a receiver may delete the console. Then,
     * unless setClosesWindowOnExit(false) was called, the console's top-level
     * window is closed.
     */
    void exitRequested(int code);

protected:
    /** Runs the console's `clear` command, echoed. */
    void clear() override;
    /** Runs the interpreter's help command, echoed. */
    void help() override;
    /** Evaluates @p command in the interpreter; a Tcl error becomes a failed result. */
    CommandResult runCommand(const QString &command) override;
    /** Unwinds whatever runs in the interpreter, `catch` or not. */
    bool stopCommand() override;
    /** Whether @p command is a complete Tcl script, as `info complete` says for a typed line. */
    bool isCommandComplete(const QString &command) const override;
    /** Completes commands, variables, ensemble subcommands and paths from the interpreter's answers. */
    CompletionResult complete(const QString &line, int cursor) override;
    /** Colours the parts of @p command by Tcl's rules of syntax. */
    CommandSyntax scanSyntax(const QString &command) const override;
    /** The Tcl stack trace of the error runCommand() has just returned. */
    QString errorDetails(const CommandResult &result) override;
    /** Asks the host's file-dialog service for the file to save the output into. */
    QString saveOutputFileName() override;
    /** Gives @p line to the script reading `stdin`. */
    void inputLine(const QString &line) override;
    /** Gives the script reading `stdin` the end of its input. */
    void inputEnded() override;

private:
    friend class TclConsolePrivate;
    std::unique_ptr<TclConsolePrivate> d;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
