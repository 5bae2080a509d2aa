#ifndef ZOLVAN_TCL_CONSOLE_PROGRAMGROUP_H
#define ZOLVAN_TCL_CONSOLE_PROGRAMGROUP_H

#include <memory>

class QProcess;

namespace Zolvan {
namespace Tcl {
namespace Console {

class ProgramGroupPrivate;

/**
 * The processes of one program the console runs: the program and whatever
 * it starts, kept together so that they end together.
 *
 * On POSIX systems the program leads a process group of its own (a child of
 * Tcl's `exec` or `open |` stays in the host's group, which could not be
 * signalled without ending the host); on Windows it runs in a job object.
 */
class ProgramGroup
{
public:
    ProgramGroup();
    ~ProgramGroup();
    ProgramGroup(const ProgramGroup &) = delete;
    ProgramGroup &operator=(const ProgramGroup &) = delete;

    /** A process whose program starts in the group. */
    std::unique_ptr<QProcess> createProcess();
    /** Called once the process has started. */
    void started(QProcess &process);
    /** Ends every process of the group at once. */
    void kill();

    /** The signal a program died of, from what QProcess gives as the exit code of a crash. */
    static int crashSignal(int exitCode);

private:
    std::unique_ptr<ProgramGroupPrivate> d;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
