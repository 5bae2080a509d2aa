// The console's `exec`: which typed pipelines it runs itself, and how.

#include "tclconsole/programrunner.h"

#include "notifier/tclnotifier.h"
#include "interpreter/itclinterpreter.h"
#include "interpreter/tclpreserved.h"
#include "interpreter/tclstring.h"
#include "tclconsole/consolechannels.h"
#include "tclconsole/consoleoutputdecoder.h"
#include "tclconsole/consoleprogram.h"
#include "tclconsole/consolestdin.h"
#include "tclconsole/runcontrol.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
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

// The result and error code that `exec` leaves for a pipeline whose
// programs ended as @p endings say: the last one that failed gives the code.
int programResult(Tcl_Interp *interp, const QList<ConsoleProgram::Ending> &endings)
{
    Tcl_Obj *killed = Tcl_NewObj();
    bool exitedAbnormally = false;
    for (const ConsoleProgram::Ending &ending : endings) {
        const std::string pid = std::to_string(ending.processId);
        if (ending.crashed) {
            const char *message = Tcl_SignalMsg(ending.code);
            Tcl_SetErrorCode(interp, "CHILDKILLED", pid.c_str(), Tcl_SignalId(ending.code), message, nullptr);
            Tcl_AppendPrintfToObj(killed, "%schild killed: %s", Tcl_GetCharLength(killed) > 0 ? "\n" : "", message);
        } else if (ending.code != 0) {
            const std::string code = std::to_string(static_cast<unsigned>(ending.code));
            Tcl_SetErrorCode(interp, "CHILDSTATUS", pid.c_str(), code.c_str(), nullptr);
            exitedAbnormally = true;
        }
    }
    if (Tcl_GetCharLength(killed) > 0) {
        Tcl_SetObjResult(interp, killed);
        return TCL_ERROR;
    }
    Tcl_DecrRefCount(killed);
    if (exitedAbnormally) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("child process exited abnormally", -1));
        return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// What a typed `exec` is: a pipeline for the console to run, one for Tcl's
// own `exec`, or an error already in the interpreter's result.
enum class Parse { Run, TclsOwn, Failed };

// The text of a redirection: the rest of @p word after @p skip characters,
// or else the next word. Tcl's error when there is none.
bool redirectionTarget(Tcl_Interp *interp, const char *word, int skip, int objc, Tcl_Obj *const objv[], int &i, QString &target)
{
    if (word[skip] != '\0') {
        target = Interpreter::fromTclString(word + skip);
        return true;
    }
    if (i + 1 >= objc) {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("can't specify \"%s\" as last word in command", word));
        Tcl_SetErrorCode(interp, "TCL", "OPERATION", "EXEC", "PIPE_SYNTAX", nullptr);
        return false;
    }
    target = Interpreter::fromTclObj(objv[++i]);
    return true;
}

// The native name of the file @p name, once it opens with @p mode ("r", "w"
// or "a", which creates or empties it as the redirection asks); Tcl's error
// when it does not.
bool preparedFile(Tcl_Interp *interp, const QString &name, const char *mode, QString &nativeName)
{
    const QByteArray utf = Interpreter::toTclString(name);
    const Tcl_Channel channel = Tcl_OpenFileChannel(nullptr, utf.constData(), mode, 0666);
    if (!channel) {
        const char *reason = Tcl_PosixError(interp);
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("couldn't %s file \"%s\": %s", mode[0] == 'r' ? "read" : "write", utf.constData(), reason));
        return false;
    }
    Tcl_Close(nullptr, channel);
    Tcl_DString native;
    Tcl_DStringInit(&native);
    const char *translated = Tcl_TranslateFileName(nullptr, utf.constData(), &native);
    nativeName = translated ? Interpreter::fromTclString(translated) : name;
    Tcl_DStringFree(&native);
    return true;
}

struct FileRedirection {
    QString name;
    const char *mode;
};

bool prepareFile(Tcl_Interp *interp, const FileRedirection &file, QString &nativeName)
{
    return file.name.isEmpty() || preparedFile(interp, file.name, file.mode, nativeName);
}

// The pipeline of the words after `exec`'s own `>&@stdout <@stdin`, read as
// Tcl's `exec` reads them, with `2>&1` as a shell has it: that program's
// errors go where its output goes. A redirection from or into a channel
// other than the console's own, and a pipeline run in the background, stay
// Tcl's.
// The records of the console's own channels, which a redirection may name.
struct ConsoleChannelRecords {
    const void *output;
    const void *error;
    const void *input;
};

Parse parsePipeline(const ConsoleChannelRecords &d, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], ConsoleProgram::Pipeline &pipeline)
{
    using Destination = ConsoleProgram::Destination;
    FileRedirection input{QString(), "r"};
    FileRedirection output{QString(), "w"};
    FileRedirection error{QString(), "w"};
    bool errorToOutput = false;
    ConsoleProgram::Stage stage;
    const auto syntaxError = [interp](const char *message) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(message, -1));
        Tcl_SetErrorCode(interp, "TCL", "OPERATION", "EXEC", "PIPE_SYNTAX", nullptr);
        return Parse::Failed;
    };
    const auto consoleDestination = [&d, interp](const QString &name, Destination &destination) {
        const QByteArray utf = Interpreter::toTclString(name);
        if (isChannelOf(interp, utf.constData(), d.output)) {
            destination = Destination{Destination::Kind::Output, QString()};
            return true;
        }
        if (isChannelOf(interp, utf.constData(), d.error)) {
            destination = Destination{Destination::Kind::Error, QString()};
            return true;
        }
        return false;
    };
    for (int i = 3; i < objc; ++i) {
        const char *word = Tcl_GetString(objv[i]);
        QString target;
        if (std::strcmp(word, "|") == 0 || std::strcmp(word, "|&") == 0) {
            if (stage.program.isEmpty() || i + 1 >= objc) {
                return syntaxError("illegal use of | or |& in command");
            }
            stage.errorWithOutput = stage.errorWithOutput || word[1] == '&';
            pipeline.stages.append(stage);
            stage = ConsoleProgram::Stage();
        } else if (std::strcmp(word, "2>&1") == 0) {
            stage.errorWithOutput = true;
        } else if (word[0] == '<') {
            const int skip = word[1] == '<' || word[1] == '@' ? 2 : 1;
            if (!redirectionTarget(interp, word, skip, objc, objv, i, target)) {
                return Parse::Failed;
            }
            input.name.clear();
            pipeline.hasInputText = false;
            if (word[1] == '@') {
                if (!isChannelOf(interp, Interpreter::toTclString(target).constData(), d.input)) {
                    return Parse::TclsOwn;
                }
            } else if (word[1] == '<') {
                pipeline.hasInputText = true;
                pipeline.inputText = inSystemEncoding(target);
            } else {
                input.name = target;
            }
        } else if (word[0] == '>' || (word[0] == '2' && word[1] == '>')) {
            const bool errorOnly = word[0] == '2';
            int skip = errorOnly ? 2 : 1;
            const bool append = word[skip] == '>';
            skip += append;
            const bool both = !errorOnly && word[skip] == '&';
            skip += both;
            const bool channel = word[skip] == '@';
            skip += channel;
            if (!redirectionTarget(interp, word, skip, objc, objv, i, target)) {
                return Parse::Failed;
            }
            Destination destination{Destination::Kind::File, QString()};
            const FileRedirection file{channel ? QString() : target, append ? "a" : "w"};
            if (errorOnly && channel && target == QLatin1String("1")) {
                errorToOutput = true;
                continue;
            }
            if (channel && !consoleDestination(target, destination)) {
                return Parse::TclsOwn;
            }
            if (!errorOnly) {
                pipeline.output = destination;
                output = file;
            }
            if (errorOnly || both) {
                pipeline.error = destination;
                error = file;
                errorToOutput = false;
            }
        } else if (std::strcmp(word, "&") == 0 && i + 1 == objc) {
            return Parse::TclsOwn;
        } else if (stage.program.isEmpty()) {
            stage.program = Interpreter::fromTclObj(objv[i]);
        } else {
            stage.arguments << Interpreter::fromTclObj(objv[i]);
        }
    }
    if (stage.program.isEmpty()) {
        return syntaxError(pipeline.stages.isEmpty() ? "didn't specify command to execute" : "illegal use of | or |& in command");
    }
    pipeline.stages.append(stage);
    if (!prepareFile(interp, input, pipeline.inputFile) || !prepareFile(interp, output, pipeline.output.file)
        || (error.name != output.name && !prepareFile(interp, error, pipeline.error.file))) {
        return Parse::Failed;
    }
    if (error.name == output.name && !error.name.isEmpty()) {
        pipeline.error.file = pipeline.output.file;
    }
    if (errorToOutput) {
        pipeline.error = pipeline.output;
    }
    return Parse::Run;
}

// `exec`'s error for a program of the pipeline that did not start.
int notStarted(Tcl_Interp *interp, const QString &program)
{
    const bool exists = !QStandardPaths::findExecutable(program).isEmpty() || QFileInfo(program).isFile();
    Tcl_SetErrno(exists ? EACCES : ENOENT);
    const char *reason = Tcl_PosixError(interp);
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("couldn't execute \"%s\": %s", Interpreter::toTclString(program).constData(), reason));
    return TCL_ERROR;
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
    return isChannelOf(interp, "stdout", channels.outputRecord()) && isChannelOf(interp, "stdin", stdinChannel.channelRecord()) && isInteractive(interp)
        && evaluated(interp, "::info level") == "0" && evaluated(interp, "::info script").empty();
}

int ProgramRunner::runProgram(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    // The console may be deleted while the program runs; its record, which
    // holds this, lives on until this returns, detached then.
    const Interpreter::TclPreserved preserved(record);
    ConsoleProgram::Pipeline pipeline;
    switch (parsePipeline({channels.outputRecord(), channels.errorRecord(), stdinChannel.channelRecord()}, interp, objc, objv, pipeline)) {
    case Parse::TclsOwn:
        return tclExec.objProc(tclExec.objClientData, interp, objc, objv);
    case Parse::Failed:
        return TCL_ERROR;
    case Parse::Run:
        break;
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
    if (!program.start(pipeline)) {
        return notStarted(interp, pipeline.stages.at(program.failedStage()).program);
    }
    runningProgram = &program;
    const bool readsTypedInput = program.readsTypedInput();
    if (attached && readsTypedInput) {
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
    if (attached && readsTypedInput) {
        readingChanged();
    }
    return stopped ? TCL_ERROR : programResult(interp, program.endings());
}

bool ProgramRunner::isRunning() const
{
    return runningProgram != nullptr;
}

bool ProgramRunner::readsInput() const
{
    return runningProgram && runningProgram->readsTypedInput() && !stdinChannel.isWaiting();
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
