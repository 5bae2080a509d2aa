// The Tcl commands every console registers: history, clear, set_prompt,
// add_toolbar_separator and add_toolbar_action.

#include "tclconsole.h"
#include "tclconsole_p.h"

#include "interpreter/itclinterpreter.h"
#include "interpreter/tclstring.h"

#include <QAction>

#include <stdexcept>

namespace Zolvan {
namespace Tcl {
namespace Console {

using Interpreter::fromTclString;
using Interpreter::toTclString;

namespace {

// Rows for Tcl_GetIndexFromObjStruct, which requires the name first and an
// empty row at the end.
struct HistorySubcommand {
    const char *name;
    int number;
    const char *description;
};

// The values match the row positions in historySubcommands, because the lookup yields a row index
// and historyCommand switches on it: "list" is row 1, HistoryList. A row added or moved there
// needs its enumerator in the same place.
enum { HistoryClear, HistoryList };

// Tcl may cache the table's address in the word it looks up, so the table has to be static and
// unchanging. The null name also ends the loop in historyHelp.
const HistorySubcommand historySubcommands[] = {
    {"clear", HistoryClear, "Clears the recent history"},
    {"list", HistoryList, "Displays the previous executed commands."},
    {nullptr, 0, nullptr},
};

const char *const helpOptions[] = {"-help", nullptr};

// Flags of 0 let Tcl accept a unique abbreviation, so "-h" counts as "-help". With an interpreter,
// a mismatch leaves Tcl's error message in the result, and callers can simply return TCL_ERROR.
bool isHelpOption(Tcl_Interp *interp, Tcl_Obj *word)
{
    int index;
    return Tcl_GetIndexFromObjStruct(interp, word, helpOptions, sizeof(helpOptions[0]), "option", 0, &index) == TCL_OK;
}

// Compares the whole word without regard to case: "-START" matches, the abbreviation "-s" does
// not.
bool isStartOption(const char *word)
{
    return fromTclString(word).toLower() == QLatin1String("-start");
}

void appendResult(Tcl_Interp *interp, const QString &text)
{
    // Tcl copies the text, so the temporary byte array only has to last until the end of this
    // statement.
    Tcl_AppendResult(interp, toTclString(text).constData(), nullptr);
}

// The procedure Tcl calls for a built-in command, the console's record as
// client data: it keeps the record alive while the command runs.
template<typename Argv, int (TclConsolePrivate::*command)(Tcl_Interp *, int, Argv)>
int builtinProcedure(ClientData clientData, Tcl_Interp *interp, int argc, Argv argv)
{
    auto *const d = static_cast<TclConsolePrivate *>(clientData);
    const TclConsolePrivate::Preserved preserved(d);
    return (d->*command)(interp, argc, argv);
}

// Registered in this order, removed by the same rows. history is an
// object-form command, the others are string-form.
struct BuiltinCommand {
    const char *name;
    const char *description;
    // Each row sets one of the two procedures and leaves the other null; registerCommands tests
    // this one to choose the form.
    Tcl_ObjCmdProc *objectProcedure;
    Tcl_CmdProc *stringProcedure;
};

const BuiltinCommand builtinCommands[] = {
    {"history", "Display command history", &builtinProcedure<Tcl_Obj *const *, &TclConsolePrivate::historyCommand>, nullptr},
    {TclConsolePrivate::clearCommandName, "Clear the screen", nullptr, &builtinProcedure<const char **, &TclConsolePrivate::clearCommand>},
    {"set_prompt", "Change the console prompt", nullptr, &builtinProcedure<const char **, &TclConsolePrivate::setPromptCommand>},
    {"add_toolbar_separator", "Adds a separator to the tcl console toolbar", nullptr,
     &builtinProcedure<const char **, &TclConsolePrivate::addToolbarSeparatorCommand>},
    {"add_toolbar_action", "Adds a callback action to the tcl console toolbar", nullptr,
     &builtinProcedure<const char **, &TclConsolePrivate::addToolbarActionCommand>},
};

} // namespace

// Counts a row only once addCommand has returned, so registeredCommands is the length of the
// registered prefix of the table. Should the third call throw, the count stays 2 and
// unregisterCommands removes just the first two rows.
void TclConsolePrivate::registerCommands()
{
    for (const BuiltinCommand &row : builtinCommands) {
        const QString name = QString::fromLatin1(row.name);
        const QString description = QString::fromLatin1(row.description);
        if (row.objectProcedure) {
            // The client data must be this very pointer type, since builtinProcedure casts it
            // straight back to TclConsolePrivate.
            interpreter->addCommand(name, row.objectProcedure, this, description);
        } else {
            interpreter->addCommand(name, row.stringProcedure, this, description);
        }
        ++registeredCommands;
    }
}

void TclConsolePrivate::unregisterCommands()
{
    for (int row = 0; row < registeredCommands; ++row) {
        interpreter->removeCommand(QString::fromLatin1(builtinCommands[row].name));
    }
    // With the count back at zero, a second call removes nothing and registerCommands can start
    // again from the first row.
    registeredCommands = 0;
}

int TclConsolePrivate::historyCommand(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    Tcl_ResetResult(interp);
    if (objc == 1) {
        return historyHelp(interp);
    }
    // Without an interpreter a failed lookup leaves no message behind.
    if (isHelpOption(nullptr, objv[1])) {
        return historyHelp(interp);
    }
    int subcommand;
    // Abbreviations work here too: "history l" finds row 1. An unknown word fails with Tcl's
    // message already in the result.
    if (Tcl_GetIndexFromObjStruct(interp, objv[1], historySubcommands, sizeof(HistorySubcommand), "command", 0, &subcommand) != TCL_OK) {
        return TCL_ERROR;
    }
    switch (subcommand) {
    case HistoryClear:
        // An extra word never clears anything: "-help" prints the usage, and another word returns
        // the error that isHelpOption left.
        if (objc > 2) {
            if (!isHelpOption(interp, objv[2])) {
                return TCL_ERROR;
            }
            Tcl_AppendResult(interp, "# Usage: history clear\n", nullptr);
            return TCL_OK;
        }
        q->clearHistory();
        return TCL_OK;
    case HistoryList:
        return historyList(interp, objc, objv);
    }
    return TCL_OK;
}

int TclConsolePrivate::historyHelp(Tcl_Interp *interp)
{
    // The bars line up: "history -help" and its 8 spaces take 21 columns, as do a name padded to
    // 20 and the space after it.
    QString usage = QStringLiteral("# Usage: history -help        | This message.\n");
    for (const HistorySubcommand *row = historySubcommands; row->name; ++row) {
        usage += QStringLiteral("#        %1 | %2\n")
                     .arg(QString::fromUtf8(row->name).leftJustified(20, QLatin1Char(' ')), QString::fromUtf8(row->description));
    }
    appendResult(interp, usage);
    return TCL_OK;
}

int TclConsolePrivate::historyList(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc > 2) {
        if (!isHelpOption(interp, objv[2])) {
            return TCL_ERROR;
        }
        Tcl_AppendResult(interp, "# Usage: history list\n", nullptr);
        return TCL_OK;
    }
    const QStringList history = q->getHistory();
    // Entry 3 of 5 prints as three spaces and "3"; from ten entries on, numbers are padded to five
    // columns.
    const int numberWidth = history.size() <= 9 ? 4 : 5;
    for (int i = 0; i < history.size(); ++i) {
        // Both texts go into one arg call, so a "%1" inside a recorded command is printed as it
        // stands. Chained calls would replace it.
        appendResult(interp, QStringLiteral("%1  %2\n").arg(QString::number(i + 1).rightJustified(numberWidth, QLatin1Char(' ')), history.at(i)));
    }
    return TCL_OK;
}

int TclConsolePrivate::clearCommand(Tcl_Interp *, int, const char **)
{
    q->clearContent();
    return TCL_OK;
}

int TclConsolePrivate::setPromptCommand(Tcl_Interp *interp, int argc, const char **argv)
{
    Tcl_ResetResult(interp);
    // argc counts the command name, so a prompt with spaces has to be quoted or braced into one
    // word.
    if (argc != 2) {
        Tcl_AppendResult(interp, "wrong # args: should be \"set_prompt string\"\n", nullptr);
        return TCL_ERROR;
    }
    try {
        q->setPrompt(fromTclString(argv[1]));
    } catch (const std::invalid_argument &e) {
        Tcl_AppendResult(interp, e.what(), nullptr);
        return TCL_ERROR;
    }
    return TCL_OK;
}

int TclConsolePrivate::addToolbarSeparatorCommand(Tcl_Interp *interp, int argc, const char **argv)
{
    Tcl_ResetResult(interp);
    if (argc > 2) {
        Tcl_AppendResult(interp, "wrong # args: add_toolbar_separator [-start]\n", nullptr);
        Tcl_AppendResult(interp, "\tuse -start to  add to the beginning of the toolbar:\n", nullptr);
        return TCL_ERROR;
    }
    // The count is tested first: without an argument, argv[1] is null and must not reach
    // isStartOption.
    q->addToolbarSeparator(argc == 2 && isStartOption(argv[1]));
    return TCL_OK;
}

int TclConsolePrivate::addToolbarActionCommand(Tcl_Interp *interp, int argc, const char **argv)
{
    Tcl_ResetResult(interp);
    if (argc != 3 && argc != 4) {
        Tcl_AppendResult(interp, "wrong # args: add_toolbar_action \"name\" \"action\" [-start]\n", nullptr);
        Tcl_AppendResult(interp, "\tuse -start to  add to the beginning of the toolbar:\n", nullptr);
        Tcl_AppendResult(interp, "\t  name:  name of the action\n", nullptr);
        Tcl_AppendResult(interp, "\taction:  tcl callback function when the action is triggered\n", nullptr);
        return TCL_ERROR;
    }
    // Copies are needed because argv is only good during this call, while the script runs at each
    // later trigger.
    const QString name = fromTclString(argv[1]);
    const QString script = fromTclString(argv[2]);
    const bool atStart = argc == 4 && isStartOption(argv[3]);

    auto *action = new QAction(name, q);
    // The action is the connection's context and the console's child, so the callback ends with
    // the action, at the latest when the console is deleted.
    QObject::connect(action, &QAction::triggered, action, [this, script] { q->executeCommand(script, true); });
    q->addToolbarAction(action, atStart);
    return TCL_OK;
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
