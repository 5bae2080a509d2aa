#ifndef ZOLVAN_TCL_CONSOLE_CONSOLEPROGRAM_H
#define ZOLVAN_TCL_CONSOLE_CONSOLEPROGRAM_H

#include "tclconsole/programgroup.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QProcess;

namespace Zolvan {
namespace Tcl {
namespace Console {

/**
 * The programs that the console runs for a command typed at its prompt: one
 * program, or a pipeline of them with redirections.
 *
 * What reaches the console's output and error is handed on as it arrives,
 * from Qt's event loop; the first program's standard input takes what the
 * user types unless it is redirected. stop() ends every program together
 * with every process they have started.
 */
class ConsoleProgram
{
public:
    using Sink = std::function<void(const QByteArray &)>;

    /**
     * Where a stream goes: the console's output or error, or the end of a
     * file, which the caller has created or emptied as the command asks.
     */
    struct Destination {
        enum class Kind { Output, Error, File };
        Kind kind = Kind::Output;
        QString file;
    };

    /** One program of the pipeline. */
    struct Stage {
        QString program;
        QStringList arguments;
        /** Its standard error goes where its standard output does. */
        bool errorWithOutput = false;
    };

    /** The pipeline: each program's output is the next one's input. */
    struct Pipeline {
        QList<Stage> stages;
        /** The first program reads this file, or this text, or what is typed. */
        QString inputFile;
        bool hasInputText = false;
        QByteArray inputText;
        /** The last program's standard output. */
        Destination output;
        /** Every program's standard error. */
        Destination error{Destination::Kind::Error, QString()};
    };

    /** How one program ended. */
    struct Ending {
        qint64 processId = 0;
        bool crashed = false;
        /** The exit code, or the signal a crashed program died of. */
        int code = 0;
    };

    ConsoleProgram(Sink output, Sink error);
    /** Ends the programs and what they started if they still run. */
    ~ConsoleProgram();
    ConsoleProgram(const ConsoleProgram &) = delete;
    ConsoleProgram &operator=(const ConsoleProgram &) = delete;

    /**
     * Starts @p pipeline; false when one of its programs could not be
     * started (those started before it are ended), failedStage() telling which.
     */
    bool start(const Pipeline &pipeline);
    int failedStage() const { return failed; }
    /** Whether a program has started and not every one has ended yet. */
    bool isRunning() const;
    /** Whether the first program reads what the user types. */
    bool readsTypedInput() const { return typedInput; }

    void writeInput(const QByteArray &bytes);
    /** The first program reads the end of its input. */
    void closeInput();
    /** Ends every program and every process they started, and waits for their end. */
    void stop();

    /** Once ended: how each program ended, in the pipeline's order. */
    QList<Ending> endings() const;

private:
    void forward(QProcess *process, bool standardOutput, const Destination &destination);

    const Sink output;
    const Sink error;
    ProgramGroup group;
    std::vector<std::unique_ptr<QProcess>> processes;
    std::vector<qint64> processIds;
    int endedCount = 0;
    int failed = -1;
    bool typedInput = false;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
