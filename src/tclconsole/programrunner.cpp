// Tcl's `unknown` runs a program typed at an interactive prompt with
// `exec >&@stdout <@stdin`; the console's `exec` runs it with pipes, so that
// its output shows as it comes and what is typed is its input.

#include "tclconsole/programrunner.h"

#include "eventloop/tclnotifier.h"
#include "interpreter/itclinterpreter.h"
#include "interpreter/tclpreserved.h"
#include "interpreter/tclstring.h"
#include "tclconsole/consolechannels.h"
#include "tclconsole/consoleoutputdecoder.h"
#include "tclconsole/consoleprogram.h"
#include "tclconsole/consolestdin.h"
#include "tclconsole/runcontrol.h"

#include <cstring>
#include <string>

namespace Zolvan {
namespace Tcl {
namespace Console {

using Interpreter::ITclInterpreter;

namespace {

bool isWord(Tcl_Obj *object, const char *word)
{
    return std::strcmp(Tcl_GetString(object), word) == 0;
}

// A word that `exec` reads as a redirection, a pipe or a background mark:
// such a pipeline stays Tcl's.
bool isPipelineSyntax(Tcl_Obj *object)
{
    const char *word = Tcl_GetString(object);
    return word[0] == '|' || word[0] == '<' || word[0] == '>' || (word[0] == '2' && word[1] == '>')
        || (word[0] == '&' && word[1] == '\0');
}

// The result of @p script, evaluated where the caller stands.
std::string evaluated(Tcl_Interp *interp, const char *script)
{
    if (Tcl_EvalEx(interp, script, -1, 0) != TCL_OK) {
        return std::string("\x01");
    }
    return Tcl_GetStringResult(interp);
}

bool isInteractive(Tcl_Interp *interp)
{
    Tcl_Obj *value = Tcl_GetVar2Ex(interp, "tcl_interactive", nullptr, TCL_GLOBAL_ONLY);
    int interactive = 0;
    return value && Tcl_GetBooleanFromObj(nullptr, value, &interactive) == TCL_OK && interactive;
}

bool isChannelOf(Tcl_Interp *interp, const char *name, const void *record)
{
    int mode = 0;
    const Tcl_Channel channel = record ? Tcl_GetChannel(interp, name, &mode) : nullptr;
    return channel && Tcl_GetChannelInstanceData(channel) == record;
}

// @p text in the system encoding, as `exec` hands words and input to a program.
QByteArray inSystemEncoding(const QString &text)
{
    const QByteArray utf = Interpreter::toTclString(text);
    Tcl_DString external;
    Tcl_UtfToExternalDString(nullptr, utf.constData(), int(utf.size()), &external);
    QByteArray bytes(Tcl_DStringValue(&external), Tcl_DStringLength(&external));
    Tcl_DStringFree(&external);
    return bytes;
}

// The result and error code that `exec` leaves for a program that ended
// as @p program did.
int programResult(Tcl_Interp *interp, const ConsoleProgram &program)
{
    const std::string pid = std::to_string(program.processId());
    if (program.crashed()) {
        const int signal = program.exitCode();
        const char *message = Tcl_SignalMsg(signal);
        Tcl_SetErrorCode(interp, "CHILDKILLED", pid.c_str(), Tcl_SignalId(signal), message, nullptr);
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("child killed: %s", message));
        return TCL_ERROR;
    }
    if (program.exitCode() != 0) {
        const std::string code = std::to_string(static_cast<unsigned>(program.exitCode()));
        Tcl_SetErrorCode(interp, "CHILDSTATUS", pid.c_str(), code.c_str(), nullptr);
        Tcl_SetObjResult(interp, Tcl_NewStringObj("child process exited abnormally", -1));
        return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

} // namespace

ProgramRunner::ProgramRunner(ITclInterpreter &interpreter, ClientData record, ConsoleChannels &channels, const ConsoleStdin &stdinChannel,
                             const RunControl &run, std::function<void()> readingChanged)
    : interpreter(interpreter)
    , record(record)
    , channels(channels)
    , stdinChannel(stdinChannel)
    , run(run)
    , readingChanged(std::move(readingChanged))
{
}

void ProgramRunner::install()
{
    Tcl_Interp *interp = interpreter.tclInterp();
    const Tcl_Command exec = interp ? Tcl_FindCommand(interp, "::exec", nullptr, TCL_GLOBAL_ONLY) : nullptr;
    Tcl_CmdInfo info;
    if (!exec || !Tcl_GetCommandInfoFromToken(exec, &info) || !info.isNativeObjectProc) {
        return;
    }
    tclExec = info;
    info.objProc = &ProgramRunner::programExecCommand;
    info.objClientData = this;
    info.deleteProc = &ProgramRunner::programExecCommandDeleted;
    info.deleteData = this;
    Tcl_SetCommandInfoFromToken(exec, &info);
    execToken = exec;
}

void ProgramRunner::detach()
{
    if (execToken) {
        Tcl_SetCommandInfoFromToken(execToken, &tclExec);
        execToken = nullptr;
    }
    attached = false;
}

void ProgramRunner::programExecCommandDeleted(ClientData clientData)
{
    auto *runner = static_cast<ProgramRunner *>(clientData);
    runner->execToken = nullptr;
    if (runner->tclExec.deleteProc) {
        runner->tclExec.deleteProc(runner->tclExec.deleteData);
    }
}

int ProgramRunner::programExecCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *runner = static_cast<ProgramRunner *>(clientData);
    if (runner->runsInConsole(interp, objc, objv)) {
        return runner->runProgram(interp, objc, objv);
    }
    return runner->tclExec.objProc(runner->tclExec.objClientData, interp, objc, objv);
}

// What Tcl's `unknown` runs for a typed command (or the same `exec`, typed):
// a plain program on the console's own channels, at the prompt's level,
// outside a sourced script, while Tcl's event loop runs Qt's.
bool ProgramRunner::runsInConsole(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (!attached || runningProgram || !run.isRunningCommand() || !stdinChannel.channelRecord() || stdinChannel.isWaiting()
        || !Notifier::TclNotifier::isInstalled()) {
        return false;
    }
    if (objc < 4 || !isWord(objv[1], ">&@stdout") || !isWord(objv[2], "<@stdin")) {
        return false;
    }
    for (int i = 3; i < objc; ++i) {
        if (isPipelineSyntax(objv[i])) {
            return false;
        }
    }
    return isChannelOf(interp, "stdout", channels.outputRecord()) && isChannelOf(interp, "stdin", stdinChannel.channelRecord()) && isInteractive(interp)
        && evaluated(interp, "::info level") == "0" && evaluated(interp, "::info script").empty();
}

int ProgramRunner::runProgram(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    // The console may be deleted while the program runs; its record, which
    // holds this, lives on until this returns, detached then.
    const Interpreter::TclPreserved preserved(record);
    QStringList arguments;
    for (int i = 4; i < objc; ++i) {
        arguments << Interpreter::fromTclObj(objv[i]);
    }
    // What the command wrote before comes first.
    channels.flush();
    const QByteArray encoding = Tcl_GetEncodingName(nullptr);
    ConsoleOutputDecoder outputDecoder;
    ConsoleOutputDecoder errorDecoder;
    ConsoleProgram program(
        [&](const QByteArray &bytes) {
            if (attached) {
                channels.show(ConsoleChannels::Channel::Output, outputDecoder.decode(encoding, bytes.constData(), int(bytes.size())));
            }
        },
        [&](const QByteArray &bytes) {
            if (attached) {
                channels.show(ConsoleChannels::Channel::Error, errorDecoder.decode(encoding, bytes.constData(), int(bytes.size())));
            }
        });
    if (!program.start(Interpreter::fromTclObj(objv[3]), arguments)) {
        // Tcl's own `exec` fails the same way, in its own words.
        return tclExec.objProc(tclExec.objClientData, interp, objc, objv);
    }
    runningProgram = &program;
    if (attached) {
        readingChanged();
    }
    bool stopped = false;
    while (program.isRunning()) {
        Tcl_DoOneEvent(TCL_ALL_EVENTS);
        // A cancellation is reported once: the message is left at once.
        if (!attached || Tcl_InterpDeleted(interp) || Tcl_Canceled(interp, TCL_LEAVE_ERR_MSG) == TCL_ERROR) {
            stopped = true;
            program.stop();
        }
    }
    runningProgram = nullptr;
    if (attached) {
        readingChanged();
    }
    return stopped ? TCL_ERROR : programResult(interp, program);
}

bool ProgramRunner::isRunning() const
{
    return runningProgram != nullptr;
}

bool ProgramRunner::readsInput() const
{
    return runningProgram && !stdinChannel.isWaiting();
}

void ProgramRunner::typeLine(const QString &line)
{
    runningProgram->writeInput(inSystemEncoding(line + QLatin1Char('\n')));
}

void ProgramRunner::endInput()
{
    runningProgram->closeInput();
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
