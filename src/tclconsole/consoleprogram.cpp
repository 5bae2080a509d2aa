/*
 * Runs a pipeline of child processes through QProcess. start() wires and connects the processes
 * before launching them in order; from then on their signals carry output to the two sinks and
 * raise endedCount, which isRunning() compares with the number of processes. processes and
 * processIds share the pipeline's order, and endings() relies on that to pair them. Nothing
 * empties them for another run, so an object serves one start().
 */
#include "tclconsole/consoleprogram.h"

#include <QProcess>

#include <utility>

namespace Zolvan {
namespace Tcl {
namespace Console {

ConsoleProgram::ConsoleProgram(Sink output, Sink error)
    : output(std::move(output))
    , error(std::move(error))
{
}

ConsoleProgram::~ConsoleProgram()
{
    // Cutting the signals first keeps stop(), which waits for the processes, from calling the
    // sinks or the counter during destruction.
    for (const std::unique_ptr<QProcess> &process : processes) {
        QObject::disconnect(process.get(), nullptr, nullptr, nullptr);
    }
    if (isRunning()) {
        stop();
    }
}

// What @p process writes on one of its streams goes on to @p destination,
// unless that is a file the program writes itself.
void ConsoleProgram::forward(QProcess *process, bool standardOutput, const Destination &destination)
{
    if (destination.kind == Destination::Kind::File) {
        return;
    }
    const Sink *sink = destination.kind == Destination::Kind::Output ? &output : &error;
    // The lambda holds a pointer to a member, which stays valid because the object cannot be
    // copied or moved.
    const auto read = [process, standardOutput, sink] {
        const QByteArray bytes = standardOutput ? process->readAllStandardOutput() : process->readAllStandardError();
        if (!bytes.isEmpty()) {
            (*sink)(bytes);
        }
    };
    QObject::connect(process, standardOutput ? &QProcess::readyReadStandardOutput : &QProcess::readyReadStandardError, process, read);
    // What is still in the pipe comes before the end.
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process, read);
}

// The pipeline needs at least one stage, since the input handling below takes the front process.
bool ConsoleProgram::start(const Pipeline &pipeline)
{
    // Each program's output is wired to the next one's input before either starts.
    const int last = int(pipeline.stages.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        const Stage &stage = pipeline.stages.at(i);
        std::unique_ptr<QProcess> process = group.createProcess();
        if (!processes.empty()) {
            processes.back()->setStandardOutputProcess(process.get());
        } else if (!pipeline.inputFile.isEmpty()) {
            process->setStandardInputFile(pipeline.inputFile);
        }
        // Appending lets several writers share one file, such as the error output of two stages,
        // without overwriting each other.
        if (i == last && pipeline.output.kind == Destination::Kind::File) {
            process->setStandardOutputFile(pipeline.output.file, QIODevice::Append);
        }
        if (stage.errorWithOutput) {
            process->setProcessChannelMode(QProcess::MergedChannels);
        } else if (pipeline.error.kind == Destination::Kind::File) {
            process->setStandardErrorFile(pipeline.error.file, QIODevice::Append);
        } else {
            forward(process.get(), false, pipeline.error);
        }
        if (i == last) {
            forward(process.get(), true, pipeline.output);
        }
        // Connected after forward(), so a process's last output reaches its sink before that
        // process counts as ended.
        QObject::connect(process.get(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process.get(),
                         [this] { ++endedCount; });
        processes.push_back(std::move(process));
    }
    for (int i = 0; i <= last; ++i) {
        QProcess &process = *processes.at(std::size_t(i));
        process.start(pipeline.stages.at(i).program, pipeline.stages.at(i).arguments);
        // Only as long as the child takes to run the program or to fail.
        if (!process.waitForStarted(-1)) {
            // If the second of three programs fails, i is 1: the resize drops it and the unstarted
            // third, and stop() ends the first, leaving one process and one id.
            failed = i;
            processes.resize(std::size_t(i));
            if (!processes.empty()) {
                stop();
            }
            return false;
        }
        group.started(process);
        // Kept now because QProcess reports 0 once the process has ended, when endings() needs the
        // id.
        processIds.push_back(process.processId());
    }
    QProcess *first = processes.front().get();
    if (pipeline.hasInputText) {
        // The write is only buffered; QProcess closes the channel after the text has gone out.
        first->write(pipeline.inputText);
        first->closeWriteChannel();
    } else if (pipeline.inputFile.isEmpty()) {
        typedInput = true;
    } else {
        first->closeWriteChannel();
    }
    return true;
}

bool ConsoleProgram::isRunning() const
{
    // With three programs and two ended, 2 < 3 still counts as running.
    return !processes.empty() && endedCount < int(processes.size());
}

void ConsoleProgram::writeInput(const QByteArray &bytes)
{
    if (typedInput && isRunning()) {
        processes.front()->write(bytes);
    }
}

void ConsoleProgram::closeInput()
{
    if (typedInput && isRunning()) {
        processes.front()->closeWriteChannel();
    }
}

void ConsoleProgram::stop()
{
    // Killed, the processes end at once; each is then reaped.
    group.kill();
    for (const std::unique_ptr<QProcess> &process : processes) {
        process->kill();
        process->waitForFinished(-1);
    }
    // Set outright, because the destructor has already disconnected the lambda that counts.
    endedCount = int(processes.size());
}

QList<ConsoleProgram::Ending> ConsoleProgram::endings() const
{
    QList<Ending> endings;
    for (std::size_t i = 0; i < processes.size(); ++i) {
        const QProcess &process = *processes.at(i);
        Ending ending;
        ending.processId = processIds.at(i);
        ending.crashed = process.exitStatus() == QProcess::CrashExit;
        ending.code = ending.crashed ? ProgramGroup::crashSignal(process.exitCode()) : process.exitCode();
        endings.append(ending);
    }
    return endings;
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
