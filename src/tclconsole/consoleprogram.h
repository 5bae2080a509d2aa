#ifndef ZOLVAN_TCL_CONSOLE_CONSOLEPROGRAM_H
#define ZOLVAN_TCL_CONSOLE_CONSOLEPROGRAM_H

#include "tclconsole/programgroup.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QProcess;

namespace Zolvan {
namespace Tcl {
namespace Console {

/**
 * A program that the console runs for a command typed at its prompt.
 *
 * What the program writes to its standard output and error is handed on as
 * it arrives, from Qt's event loop; its standard input takes what the user
 * types. stop() ends it together with every process it has started.
 */
class ConsoleProgram
{
public:
    using Sink = std::function<void(const QByteArray &)>;

    ConsoleProgram(Sink output, Sink error);
    /** Ends the program and what it started if they still run. */
    ~ConsoleProgram();
    ConsoleProgram(const ConsoleProgram &) = delete;
    ConsoleProgram &operator=(const ConsoleProgram &) = delete;

    /** Starts @p program; false when it could not be started. */
    bool start(const QString &program, const QStringList &arguments);
    /** Whether the program has started and not ended yet. */
    bool isRunning() const;

    void writeInput(const QByteArray &bytes);
    /** The program reads the end of its input. */
    void closeInput();
    /** Ends the program and every process it started, and waits for its end. */
    void stop();

    /** Once ended: its process id, and whether it died of a signal or exited with a code. */
    qint64 processId() const { return pid; }
    bool crashed() const;
    /** The exit code, or the signal a crashed program died of. */
    int exitCode() const;

private:
    void forwardOutput();
    void forwardError();

    const Sink output;
    const Sink error;
    ProgramGroup group;
    std::unique_ptr<QProcess> process;
    qint64 pid = 0;
    bool ended = false;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
