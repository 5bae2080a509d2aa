#ifndef ZOLVAN_TCL_CONSOLE_PROGRAMGROUP_H
#define ZOLVAN_TCL_CONSOLE_PROGRAMGROUP_H

#include <memory>

class QProcess;

namespace Zolvan {
namespace Tcl {
namespace Console {

class ProgramGroupPrivate;

/**
 * The processes of the programs the console runs for one command: the
 * programs of a pipeline and whatever they start, kept together so that they
 * end together.
 *
 * On POSIX systems the first program leads a process group of its own, which
 * the later ones join (a child of Tcl's `exec` or `open |` stays in the
 * host's group, which could not be signalled without ending the host); on
 * Windows they run in a job object.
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
    /** Called once each process has started. */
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
