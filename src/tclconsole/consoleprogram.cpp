/*
 * Runs one child program through QProcess and hands its two output streams to the sinks as bytes
 * arrive. The group creates the process, start() records its id before telling the group, and
 * stop() kills through both and waits. The id and the ended flag together decide whether input is
 * still passed on and whether destruction has to stop anything.
 */
#include "tclconsole/consoleprogram.h"

#include <QProcess>

#include <utility>

namespace Zolvan {
namespace Tcl {
namespace Console {

// group is declared before process, so it already exists when createProcess() is called here.
ConsoleProgram::ConsoleProgram(Sink output, Sink error)
    : output(std::move(output))
    , error(std::move(error))
    , process(group.createProcess())
{
    QObject::connect(process.get(), &QProcess::readyReadStandardOutput, process.get(), [this] { forwardOutput(); });
    QObject::connect(process.get(), &QProcess::readyReadStandardError, process.get(), [this] { forwardError(); });
    QObject::connect(process.get(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process.get(), [this] {
        // What is still in the pipes comes before the end.
        forwardOutput();
        forwardError();
        ended = true;
    });
}

ConsoleProgram::~ConsoleProgram()
{
    // Disconnected first, so that the wait in stop() delivers nothing more to the sinks.
    QObject::disconnect(process.get(), nullptr, nullptr, nullptr);
    if (isRunning()) {
        stop();
    }
}

bool ConsoleProgram::start(const QString &program, const QStringList &arguments)
{
    process->start(program, arguments);
    // Only as long as the child takes to run the program or to fail.
    if (!process->waitForStarted(-1)) {
        return false;
    }
    // Kept because QProcess gives 0 as the id once the program has ended.
    pid = process->processId();
    group.started(*process);
    return true;
}

bool ConsoleProgram::isRunning() const
{
    return pid != 0 && !ended;
}

void ConsoleProgram::writeInput(const QByteArray &bytes)
{
    if (isRunning()) {
        process->write(bytes);
    }
}

void ConsoleProgram::closeInput()
{
    if (isRunning()) {
        process->closeWriteChannel();
    }
}

void ConsoleProgram::stop()
{
    // Killed, the processes end at once; the program is then reaped.
    group.kill();
    process->kill();
    process->waitForFinished(-1);
    // Set here as well: after the destructor's disconnect, the finished handler no longer does it.
    ended = true;
}

bool ConsoleProgram::crashed() const
{
    return process->exitStatus() == QProcess::CrashExit;
}

int ConsoleProgram::exitCode() const
{
    return crashed() ? ProgramGroup::crashSignal(process->exitCode()) : process->exitCode();
}

void ConsoleProgram::forwardOutput()
{
    const QByteArray bytes = process->readAllStandardOutput();
    if (!bytes.isEmpty()) {
        output(bytes);
    }
}

void ConsoleProgram::forwardError()
{
    const QByteArray bytes = process->readAllStandardError();
    if (!bytes.isEmpty()) {
        error(bytes);
    }
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
