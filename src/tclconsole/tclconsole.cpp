#include "tclconsole.h"
#include "tclconsole_p.h"

#include "completion/tclcompleter.h"
#include "dialogs/iguifiledialog.h"
#include "interpreter/itclinterpreter.h"
#include "interpreter/tclexception.h"
#include "interpreter/tclstring.h"
#include "tclconsole/filefilters.h"
#include "tclconsole/iconsolefactory.h"
#include "tclconsole/tclsyntaxscanner.h"
#include "tclconsole/tclconsolelogging.h"

#include <QAbstractEventDispatcher>
#include <QAction>

#include <stdexcept>
#include <utility>

namespace Zolvan {
namespace Tcl {
namespace Console {

using Interpreter::ITclInterpreter;
using Interpreter::TclException;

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
        typeName,                             // typeName
        version,                              // version
        &TclConsolePrivate::consoleCloseProc, // closeProc: frees the channel's record
        &consoleInputProc,                    // inputProc: never called, the channel is write-only
        outputProc,                           // outputProc: echoes into the pane
        nullptr,                              // seekProc
        nullptr,                              // setOptionProc
        nullptr,                              // getOptionProc
        &consoleWatchProc,                    // watchProc: always writable
        &TclConsolePrivate::consoleGetHandleProc, // getHandleProc: a file for programs to write into
        nullptr,                              // close2Proc
        nullptr,                              // blockModeProc
        nullptr,                              // flushProc
        nullptr,                              // handlerProc
        nullptr,                              // wideSeekProc
        nullptr,                              // threadActionProc
        nullptr,                              // truncateProc
    };
}

// Shared by every console: a channel adopted by another interpreter may
// outlive the console that created it, and Tcl still reads its type then.
// The versions are the ones these types have always declared; every slot
// that a version after 2 adds is empty, so Tcl drives both types alike.
Tcl_ChannelType consoleOutputChannelType =
    consoleChannelType("console-output", TCL_CHANNEL_VERSION_2, &TclConsolePrivate::consoleOutputProc); // in the output colour
Tcl_ChannelType consoleErrorChannelType =
    consoleChannelType("console-error", TCL_CHANNEL_VERSION_4, &TclConsolePrivate::consoleErrorProc); // in the error colour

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

// Tk's own background error handler calls a script's `tkerror` first, as
// old scripts expect: whatever it returns but an error is the answer,
// `break` dropping the errors still queued. Returns whether it answered.
bool scriptsTkerrorAnswered(Tcl_Interp *interp, Tcl_Obj *message, int *code)
{
    static const char name[] = "::tkerror";
    Tcl_CmdInfo info;
    if (!Tcl_GetCommandInfo(interp, name, &info)) {
        return false;
    }
    Tcl_Obj *const call[] = {Tcl_NewStringObj(name, -1), message};
    Tcl_IncrRefCount(call[0]);
    *code = Tcl_EvalObjv(interp, 2, call, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(call[0]);
    return *code != TCL_ERROR;
}

} // namespace

TclConsolePrivate::TclConsolePrivate(TclConsole *q, std::unique_ptr<ITclInterpreter> interpreter,
                                     const Common::Widgets::Dialogs::IGuiFileDialog &fileDialog)
    : q(q)
    , fileDialog(&fileDialog)
    , interpreter(std::move(interpreter))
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
        flushBeforeBlocking = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, q, [this] { flushChannels(); });
        // And what a program wrote shows at the next safe point, or once one left running in the background wrote.
        readChildOutputOnWaking = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, q, [this] { readChildOutput(); });
    }
}

void TclConsolePrivate::detach()
{
    QObject::disconnect(flushBeforeBlocking);
    QObject::disconnect(readChildOutputOnWaking);
    flushChannels();
    // After a failed initialisation the interpreter refuses removeCommand:
    // remove only what it took.
    try {
        unregisterCommands();
    } catch (const TclException &e) {
        // Nothing a destructor could do about it; the interpreter goes next.
        qCDebug(lcTclConsole).noquote() << "the console's commands stay in its interpreter:" << e.getMessage();
    }
    if (backgroundErrorToken) {
        Tcl_DeleteCommandFromToken(interpreter->tclInterp(), backgroundErrorToken);
    }
    if (exitToken) {
        Tcl_DeleteCommandFromToken(interpreter->tclInterp(), exitToken);
    }
    removeProgramRunner();
    for (ConsoleChannel *channel : {outputChannel, errorChannel}) {
        if (channel) {
            channel->d = nullptr;
        }
    }
    if (stdinChannel) {
        stdinChannel->d = nullptr;
    }
    outputChannel = nullptr;
    errorChannel = nullptr;
    stdinChannel = nullptr;
    // What runs when the console goes (a command waiting in vwait, a loop
    // whose safe point deleted it) could not be stopped any more: it ends.
    if (runningCommands > 0 || (interpreters && interpreters->keepAlive().isArmed())) {
        unwindEvaluation();
    }
    interpreters.reset();
    closingWatcher.reset();
    if (endOfSwallowingQueued) {
        Tcl_CancelIdleCall(&TclConsolePrivate::endSwallowing, this);
    }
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
    outputChannel = registerChannel(&ITclInterpreter::registerStdOutChannel, &consoleOutputChannelType);
    outputChannel->channel = standardChannelOf(outputChannel, TCL_STDOUT);
    errorChannel = registerChannel(&ITclInterpreter::registerStdErrChannel, &consoleErrorChannelType);
    errorChannel->channel = standardChannelOf(errorChannel, TCL_STDERR);
    registerStdinChannel();
    if (Tcl_Interp *interp = interpreter->tclInterp()) {
        guardStdinReaders(interp);
    }
    installBackgroundErrorCommand();
    installExitCommand();
    installProgramRunner();
    // As at the prompt of every Tcl shell: tcltest's cleanupTests, for one,
    // calls exit only when the interpreter is not interactive.
    interpreter->executeCommand(QStringLiteral("set ::tcl_interactive 1"));
    if (Tcl_Interp *interp = interpreter->tclInterp()) {
        EventLoop::InterpreterTree::Hooks hooks;
        hooks.blockCommands = [this](bool blocked) {
            q->setCommandsBlocked(blocked);
            hostRunsAtSafePoint = blocked;
            updateHandlerBusy();
        };
        hooks.longEventHandler = [this](bool running) {
            handlerRunsLong = running;
            updateHandlerBusy();
        };
        // A child's background errors show as the console's do, and those of
        // its handlers that Stop or `exit` unwound not at all.
        hooks.childCommands = {{"::exit", &TclConsolePrivate::exitCommand, this, false},
                               {"::bgerror", &TclConsolePrivate::backgroundErrorCommand, this, true}};
        hooks.attached = [this](Tcl_Interp *child) {
            giveStandardChannels(child);
            guardStdinReaders(child);
        };
        interpreters = std::make_unique<EventLoop::InterpreterTree>(interp, this, std::move(hooks));
    }
}

bool TclConsolePrivate::isEvaluating() const
{
    return interpreters && (interpreters->keepAlive().isActive() || interpreters->keepAlive().isLettingHostRun());
}

bool TclConsolePrivate::unwindEvaluation()
{
    if (!interpreter->cancelEvaluation()) {
        return false;
    }
    if (interpreters) {
        interpreters->unwind();
    }
    return true;
}

// An event handler makes the console busy from its first safe point, so
// that a line entered meanwhile waits in the prompt as during a command.
void TclConsolePrivate::updateHandlerBusy()
{
    const bool busy = (hostRunsAtSafePoint || handlerRunsLong) && runningCommands == 0;
    q->setBusy(busy);
    watchClosing(hostRunsAtSafePoint || runningCommands > 0);
}

// Tcl's own background error handler calls `bgerror`; without one, Tk loads
// its dialog, which holds the host's windows until it is answered. The
// console's shows the error in the pane instead. A script's own `bgerror`
// procedure replaces it, and an `interp bgerror` handler of its own comes
// before it, exactly as in any Tcl shell; a script's `tkerror` is called
// as in wish.
void TclConsolePrivate::installBackgroundErrorCommand()
{
    if (Tcl_Interp *interp = interpreter->tclInterp()) {
        backgroundErrorToken = Tcl_CreateObjCommand(interp, "::bgerror", &TclConsolePrivate::backgroundErrorCommand, this,
                                                    &TclConsolePrivate::backgroundErrorCommandDeleted);
    }
}

int TclConsolePrivate::backgroundErrorCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "message");
        return TCL_ERROR;
    }
    auto *d = static_cast<TclConsolePrivate *>(clientData);
    // A trace on ::errorCode or ::errorInfo may delete the console.
    const Preserved preserved(d);
    if (d->swallowsUnwoundBackgroundError(interp)) {
        // An event handler that was stopped has unwound now.
        if (d->q) {
            d->closeTkDialogs();
        }
        return TCL_OK;
    }
    if (!d->q) {
        return TCL_OK;
    }
    const QString message = Interpreter::fromTclObj(objv[1]);
    // Tcl's handler sets ::errorInfo to the failed script's stack trace,
    // which begins with the message unless the script gave one of its own.
    // Read before a failing tkerror sets it to its own.
    Tcl_Obj *errorInfo = Tcl_GetVar2Ex(interp, "::errorInfo", nullptr, TCL_GLOBAL_ONLY);
    const QString trace = errorInfo ? Interpreter::fromTclObj(errorInfo) : QString();
    int code;
    const bool answered = scriptsTkerrorAnswered(interp, objv[1], &code);
    if (!d->q) {
        // The console went meanwhile, and its deletion may have unwound this
        // call: Tcl would take a failure for want of a `bgerror` and write
        // ::errorInfo to a standard channel that is no longer the console's,
        // reading it through whatever trace is on it. Nothing is left to
        // report the interpreter's background errors to: break drops them.
        return TCL_BREAK;
    }
    if (answered) {
        return code;
    }
    // The trace stays folded under the message, as a typed command's does.
    if (trace.isEmpty() || trace == message) {
        d->q->echoError(message);
    } else {
        d->q->echoError(message, traceBelowMessage(trace, message));
    }
    return TCL_OK;
}

void TclConsolePrivate::backgroundErrorCommandDeleted(ClientData clientData)
{
    static_cast<TclConsolePrivate *>(clientData)->backgroundErrorToken = nullptr;
}

ConsoleChannel *TclConsolePrivate::registerChannel(void (ITclInterpreter::*registration)(Tcl_ChannelType *, void *), Tcl_ChannelType *type)
{
    auto channel = std::make_unique<ConsoleChannel>();
    channel->d = this;
    (interpreter.get()->*registration)(type, channel.get());
    return channel.release();
}

// The registration makes the new channel the thread's standard channel.
Tcl_Channel TclConsolePrivate::standardChannelOf(ConsoleChannel *record, int kind)
{
    const Tcl_Channel channel = Tcl_GetStdChannel(kind);
    return channel && Tcl_GetChannelInstanceData(channel) == record ? channel : nullptr;
}

void TclConsolePrivate::flushChannels()
{
    // What is shown may make an observer delete the console: the fields are null then.
    const Preserved preserved(this);
    // A program's output came before what the script buffered after starting it.
    readChildOutput();
    // Each field is read when its turn comes: a transform's script run by
    // the first flush may close the other channel.
    for (ConsoleChannel *TclConsolePrivate::*field : {&TclConsolePrivate::outputChannel, &TclConsolePrivate::errorChannel}) {
        ConsoleChannel *channel = this->*field;
        if (channel && channel->channel && !channel->writing) {
            Tcl_Flush(channel->channel);
        }
    }
    childOutputExpected = false;
}

void TclConsolePrivate::readChildOutput()
{
    const Preserved preserved(this);
    readChildOutput(outputChannel, &TclConsole::writeOutput);
    readChildOutput(errorChannel, &TclConsole::writeError);
}

void TclConsolePrivate::readChildOutput(ConsoleChannel *channel, void (Console::*write)(const QString &))
{
    if (!channel || !channel->childOutput || !q) {
        return;
    }
    QByteArray bytes;
    while (q && channel->childOutput->readNew(bytes, childOutputChunk)) {
        showWritten(write, channel->childDecoder.decode(channel->channel, bytes.constData(), int(bytes.size())));
        bytes.clear();
    }
}

void TclConsolePrivate::showWritten(void (Console::*write)(const QString &), const QString &text)
{
    Tcl_Interp *interp = interpreter->tclInterp();
    (q->*write)(text);
    ConsoleWriteObserver::notify(interp,
                                 write == &TclConsole::writeOutput ? ConsoleWriteObserver::Channel::Output : ConsoleWriteObserver::Channel::Error,
                                 text);
}

void TclConsolePrivate::forgetChannel(ConsoleChannel *channel)
{
    if (channel == outputChannel) {
        outputChannel = nullptr;
    } else if (channel == errorChannel) {
        errorChannel = nullptr;
    }
}

int TclConsolePrivate::writeToConsole(ClientData instanceData, const char *buffer, int toWrite, int *errorCodePtr,
                                      void (Console::*write)(const QString &))
{
    *errorCodePtr = 0;
    Tcl_SetErrno(0);
    auto *channel = static_cast<ConsoleChannel *>(instanceData);
    if (channel && channel->d) {
        if (channel->d->childOutputExpected) {
            channel->d->readChildOutput();
        }
        // Unless an observer told of the program's output deleted the console.
        if (channel->d) {
            channel->writing = true;
            channel->d->showWritten(write, channel->decoder.decode(channel->channel, buffer, toWrite));
            channel->writing = false;
        }
    }
    return toWrite;
}

int TclConsolePrivate::consoleOutputProc(ClientData instanceData, const char *buffer, int toWrite, int *errorCodePtr)
{
    return writeToConsole(instanceData, buffer, toWrite, errorCodePtr, &TclConsole::writeOutput);
}

int TclConsolePrivate::consoleErrorProc(ClientData instanceData, const char *buffer, int toWrite, int *errorCodePtr)
{
    return writeToConsole(instanceData, buffer, toWrite, errorCodePtr, &TclConsole::writeError);
}

int TclConsolePrivate::consoleCloseProc(ClientData instanceData, Tcl_Interp *)
{
    auto *channel = static_cast<ConsoleChannel *>(instanceData);
    if (channel->d) {
        channel->d->readChildOutput();
    }
    if (channel->d) {
        channel->d->forgetChannel(channel);
    }
    Tcl_DeleteTimerHandler(channel->writableTimer);
    delete channel;
    return 0;
}

// Tcl's exec and open hand the file to a program redirected into the channel
// (`>@stdout`, `2>@stderr`) and flush the channel before it starts.
int TclConsolePrivate::consoleGetHandleProc(ClientData instanceData, int direction, ClientData *handlePtr)
{
    auto *channel = static_cast<ConsoleChannel *>(instanceData);
    if (!(direction & TCL_WRITABLE) || !channel->d) {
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
    channel->d->childOutputExpected = true;
    *handlePtr = channel->childOutput->handle();
    return TCL_OK;
}

void TclConsolePrivate::runScript()
{
    // A dialog runs an event loop, in which a script's timer or the host may
    // delete the console.
    const Preserved preserved(this);
    // The options every file dialog service gets from the console; what they
    // mean is the service's own choice.
    constexpr int fileDialogOptions = 1;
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
    auto *const record = static_cast<TclConsolePrivate *>(EventLoop::InterpreterTree::ownerOf(parent));
    if (!record || !record->interpreters) {
        return false;
    }
    record->interpreters->attach(child);
    return true;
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
    const int exitCallsBefore = record->exitCalls;
    if (++record->runningCommands == 1) {
        record->watchClosing(true);
    }
    if (record->interpreters) {
        record->interpreters->keepAlive().arm();
    }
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
    record->flushChannels();
    if (--record->runningCommands == 0) {
        // A command the host ran at a safe point of an event handler leaves
        // the handler its safe points.
        if (record->interpreters && !record->isEvaluating()) {
            record->interpreters->keepAlive().disarm();
        }
        if (!record->hostRunsAtSafePoint) {
            record->watchClosing(false);
        }
        if (std::exchange(record->stoppedCommand, false) && record->q) {
            record->closeTkDialogs();
        }
        if (record->exitPending && record->q) {
            record->announceExit();
        }
    }
    if (record->exitCalls != exitCallsBefore) {
        // Only the unwinding's own message would be left to show.
        result = CommandResult{true, QString()};
    }
    return result;
}

bool TclConsole::stopCommand()
{
    // A Stop that comes when the evaluation has ended (one that waited in the
    // operating system, a handler just returned) would cancel the next one.
    if (d->interpreters && !d->isEvaluating()) {
        return false;
    }
    if (!d->unwindEvaluation()) {
        return false;
    }
    d->stoppedCommand = d->runningCommands > 0;
    d->unwoundOnPurpose = true;
    return true;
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

QString TclConsole::saveOutputFileName()
{
    return d->fileDialog->getSaveFileName(this, tr("Save Output"), QString(),
                                          FileFilters::textFiles(), nullptr, 1);
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
