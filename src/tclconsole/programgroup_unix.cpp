#include "tclconsole/programgroup.h"
#include "tclconsole/tclconsolelogging.h"

#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/types.h>
#include <unistd.h>

// The program leads a process group of its own: the child joins it before
// it runs the program, and the host makes it join too, in case Stop comes
// before the child has got that far.

namespace Zolvan {
namespace Tcl {
namespace Console {

namespace {

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
class GroupLeadingProcess : public QProcess
{
protected:
    void setupChildProcess() override { ::setpgid(0, 0); }
};
#endif

} // namespace

class ProgramGroupPrivate
{
public:
    pid_t group = 0;
};

ProgramGroup::ProgramGroup()
    : d(std::make_unique<ProgramGroupPrivate>())
{
}

ProgramGroup::~ProgramGroup() = default;

std::unique_ptr<QProcess> ProgramGroup::createProcess()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    return std::make_unique<GroupLeadingProcess>();
#else
    auto process = std::make_unique<QProcess>();
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    return process;
#endif
}

void ProgramGroup::started(QProcess &process)
{
    const auto pid = static_cast<pid_t>(process.processId());
    if (pid > 0) {
        // Fails once the child runs the program, by which time it has joined.
        ::setpgid(pid, pid);
        d->group = pid;
    }
}

void ProgramGroup::kill()
{
    if (d->group > 0 && ::kill(-d->group, SIGKILL) != 0 && ::kill(d->group, SIGKILL) != 0 && errno != ESRCH) {
        qCDebug(lcTclConsole, "Stop could not end the program's process group %d: %s", int(d->group), std::strerror(errno));
    }
}

int ProgramGroup::crashSignal(int exitCode)
{
    return exitCode;
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
