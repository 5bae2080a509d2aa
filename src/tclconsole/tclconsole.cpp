#include "tclconsole.h"
#include "tclconsole_p.h"

#include "language/tclcompleter.h"
#include "dialogs/iguifiledialog.h"
#include "interpreter/itclinterpreter.h"
#include "interpreter/tclexception.h"
#include "interpreter/tclstring.h"
#include "tclconsole/filefilters.h"
#include "tclconsole/iconsolefactory.h"
#include "language/tclsyntaxscanner.h"
#include "tclconsole/tclconsolelogging.h"

#include <QAbstractEventDispatcher>
#include <QAction>

#include <stdexcept>

namespace Zolvan {
namespace Tcl {
namespace Console {

using Interpreter::ITclInterpreter;
using Interpreter::TclException;

namespace {

// The options every file dialog service gets from the console; what they
// mean is the service's own choice.
constexpr int fileDialogOptions = 1;

// The chosen path as one literal word inside double quotes.
QString quotedForTcl(const QString &path)
{
    QString quoted;
    quoted.reserve(path.size() + 8);
    for (const QChar c : path) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('[') || c == QLatin1Char('$') || c == QLatin1Char('"')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    return quoted;
}

// errorInfo begins with the message the console shows already; the trace
// is what follows it.
QString traceBelowMessage(const QString &errorInfo, const QString &message)
{
    if (errorInfo.startsWith(message)) {
        const QString rest = errorInfo.mid(message.size());
        return rest.startsWith(QLatin1Char('\n')) ? rest.mid(1) : rest;
    }
    return errorInfo;
}

} // namespace

TclConsolePrivate::TclConsolePrivate(TclConsole *q, std::unique_ptr<ITclInterpreter> interpreter,
                                     const Common::Widgets::Dialogs::IGuiFileDialog &fileDialog)
    : q(q)
    , fileDialog(&fileDialog)
    , interpreter(std::move(interpreter))
    , channels(*this->interpreter, this,
               [this](ConsoleChannels::Channel channel, const QString &text) {
                   if (channel == ConsoleChannels::Channel::Output) {
                       this->q->writeOutput(text);
                   } else {
                       this->q->writeError(text);
                   }
               })
    , stdinChannel(*this->interpreter, this, [this] { updateReadingInput(); })
    , run(*this->interpreter, q,
          RunControl::Hooks{[this](bool busy) { this->q->setBusy(busy); }, [this](bool blocked) { this->q->setCommandsBlocked(blocked); },
                            [this] { this->q->stopCommand(); }})
    , programs(*this->interpreter, this, channels, stdinChannel, run, [this] { updateReadingInput(); })
    , exit(*this->interpreter, run, q)
    , backgroundErrors(*this->interpreter, this, run,
                       [this](const QString &message, const QString &errorInfo) {
                           // The trace stays folded under the message, as a typed command's does.
                           if (errorInfo.isEmpty() || errorInfo == message) {
                               this->q->echoError(message);
                           } else {
                               this->q->echoError(message, traceBelowMessage(errorInfo, message));
                           }
                       })
{
    runScriptAction = new QAction(TclConsole::tr("Run Script"), q);
    q->addToolbarSeparator(true);
    q->addToolbarAction(runScriptAction, true);
    QObject::connect(runScriptAction, &QAction::triggered, runScriptAction, [this] { runScript(); });

    try {
        setUpInterpreter();
    } catch (const TclException &e) {
        q->echoError(e.getMessage());
    }

    // What an event handler left in a buffer shows before the host sits idle.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance()) {
        flushBeforeBlocking = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, q, [this] { channels.flush(); });
        // And what a program wrote shows at the next safe point, or once one left running in the background wrote.
        readChildOutputOnWaking = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, q, [this] { channels.readChildOutput(); });
    }
}

void TclConsolePrivate::detach()
{
    QObject::disconnect(flushBeforeBlocking);
    QObject::disconnect(readChildOutputOnWaking);
    channels.flush();
    // After a failed initialisation the interpreter refuses removeCommand:
    // remove only what it took.
    try {
        unregisterCommands();
    } catch (const TclException &e) {
        // Nothing a destructor could do about it; the interpreter goes next.
        qCDebug(lcTclConsole).noquote() << "the console's commands stay in its interpreter:" << e.getMessage();
    }
    backgroundErrors.detach();
    exit.detach();
    programs.detach();
    channels.detach();
    stdinChannel.detach();
    // What runs when the console goes (a command waiting in vwait, a loop
    // whose safe point deleted it) could not be stopped any more: it ends.
    run.detach();
    interpreter.reset();
    q = nullptr;
}

void TclConsolePrivate::free(char *record)
{
    delete reinterpret_cast<TclConsolePrivate *>(record);
}

void TclConsolePrivate::setUpInterpreter()
{
    interpreter->initInterpreter();
    registerCommands();
    channels.registerChannels();
    stdinChannel.registerChannel();
    if (Tcl_Interp *interp = interpreter->tclInterp()) {
        ConsoleStdin::guardReaders(interp);
    }
    backgroundErrors.install();
    exit.install();
    programs.install();
    // As at the prompt of every Tcl shell: tcltest's cleanupTests, for one,
    // calls exit only when the interpreter is not interactive.
    interpreter->executeCommand(QStringLiteral("set ::tcl_interactive 1"));
    if (Tcl_Interp *interp = interpreter->tclInterp()) {
        // A child's background errors show as the console's do, and those of
        // its handlers that Stop or `exit` unwound not at all.
        run.attachInterpreters(interp,
                               {{"::exit", &ExitCommand::exitCommand, &exit, false},
                                {"::bgerror", &BackgroundErrorCommand::backgroundErrorCommand, &backgroundErrors, true}},
                               [this](Tcl_Interp *child) {
                                   channels.giveStandardChannels(child);
                                   ConsoleStdin::guardReaders(child);
                               });
    }
}

void TclConsolePrivate::typeInput(const QString &line)
{
    if (programs.readsInput()) {
        programs.typeLine(line);
    } else {
        stdinChannel.typeLine(line);
    }
}

void TclConsolePrivate::endInput()
{
    if (programs.readsInput()) {
        programs.endInput();
    } else {
        stdinChannel.endInput();
    }
}

void TclConsolePrivate::updateReadingInput()
{
    q->setReadingInput(stdinChannel.isWaiting() || programs.isRunning());
}

void TclConsolePrivate::runScript()
{
    // A dialog runs an event loop, in which a script's timer or the host may
    // delete the console.
    const Preserved preserved(this);
    const QString path = fileDialog->getOpenFileName(q, TclConsole::tr("Execute Tcl File"), QString(),
                                                     FileFilters::tclScripts(), nullptr, fileDialogOptions);
    if (!q || path.isEmpty()) {
        return;
    }
    q->executeCommand(QStringLiteral("source \"%1\"").arg(quotedForTcl(path)), true);
}

TclConsole::TclConsole(IConsoleFactory &factory, const Common::Widgets::Dialogs::IGuiFileDialog &fileDialog, QWidget *parent)
    : Console(parent)
{
    std::unique_ptr<ITclInterpreter> interpreter(factory.createInterpreter());
    if (!interpreter) {
        throw std::invalid_argument("The console factory returned no interpreter");
    }
    d = std::make_unique<TclConsolePrivate>(this, std::move(interpreter), fileDialog);
    // While what runs waits in Tcl's event loop, a typed command runs
    // nested in it, as the toolbar's do and as in Tk's own console; at a
    // safe point commands are blocked.
    setTakesNestedCommands(true);
}

TclConsole::~TclConsole()
{
    d->detach();
    Tcl_EventuallyFree(d.release(), &TclConsolePrivate::free);
}

ITclInterpreter &TclConsole::tclInterpreter() const
{
    return *d->interpreter;
}

// Tcl offers no hook on a child that C code creates, so the host hands it over.
bool TclConsole::attachChild(Tcl_Interp *child)
{
    if (!child || Tcl_InterpDeleted(child)) {
        return false;
    }
    Tcl_Interp *const parent = Tcl_GetParent(child);
    if (!parent || Tcl_InterpDeleted(parent)) {
        return false;
    }
    RunControl *const run = RunControl::ofInterpreter(parent);
    return run && run->attach(child);
}

void TclConsole::clear()
{
    executeCommand(QString::fromLatin1(TclConsolePrivate::clearCommandName), true);
}

void TclConsole::help()
{
    executeCommand(d->interpreter->getHelpCommand(), true);
}

CommandResult TclConsole::runCommand(const QString &command)
{
    if (nestsTooDeeply(command)) {
        // Tcl's parser would exhaust the stack before it could say so.
        return CommandResult{false, QStringLiteral("command nested too deeply")};
    }
    // The command may delete this console: from here on only the preserved
    // record is used, never d or this, and the record's interpreter and
    // q are null once the console is gone.
    TclConsolePrivate *const record = d.get();
    const TclConsolePrivate::Preserved preserved(record);
    CommandResult result{false, QString()};
    const int exitCallsBefore = record->exit.calls();
    record->run.commandStarted();
    record->lastErrorTrace.clear();
    try {
        result.message = record->interpreter->executeCommand(command);
        result.success = true;
    } catch (const TclException &e) {
        result.message = e.getMessage();
        // A deleted console has no interpreter left.
        if (record->interpreter) {
            record->lastErrorTrace = traceBelowMessage(record->interpreter->errorInfo(), result.message);
        }
    }
    record->channels.flush();
    if (record->run.commandEnded()) {
        record->exit.commandEnded();
    }
    if (record->exit.calls() != exitCallsBefore) {
        // Only the unwinding's own message would be left to show.
        result = CommandResult{true, QString()};
    }
    return result;
}

// Stop's bookkeeping is the run control's.
bool TclConsole::stopCommand()
{
    return d->run.stop();
}

bool TclConsole::isCommandComplete(const QString &command) const
{
    // Complete as far as the console goes: runCommand() refuses it.
    if (nestsTooDeeply(command)) {
        return true;
    }
    // A typed line ends with its line break, which a trailing backslash continues.
    const QByteArray script = Interpreter::toTclString(command + QLatin1Char('\n'));
    return Tcl_CommandComplete(script.constData()) != 0;
}

CompletionResult TclConsole::complete(const QString &line, int cursor)
{
    // The completion's queries may delete the console; its record stays until they return.
    TclConsolePrivate *const record = d.get();
    const TclConsolePrivate::Preserved preserved(record);
    const CompletionResult result = Completion::TclCompleter(record->interpreter->tclInterp()).complete(line, cursor);
    return record->q ? result : CompletionResult{cursor, QStringList(), QString()};
}

CommandSyntax TclConsole::scanSyntax(const QString &command) const
{
    return scanTclSyntax(command);
}

QString TclConsole::errorDetails(const CommandResult &result)
{
    return result.success ? QString() : d->lastErrorTrace;
}

void TclConsole::inputLine(const QString &line)
{
    d->typeInput(line);
}

void TclConsole::inputEnded()
{
    d->endInput();
}

void TclConsole::setClosesWindowOnExit(bool closes)
{
    d->exit.setClosesWindow(closes);
}

bool TclConsole::closesWindowOnExit() const
{
    return d->exit.closesWindow();
}

QString TclConsole::saveOutputFileName()
{
    return d->fileDialog->getSaveFileName(this, tr("Save Output"), QString(),
                                          FileFilters::textFiles(), nullptr, fileDialogOptions);
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
