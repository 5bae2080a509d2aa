#include "tclconsole/programgroup.h"
#include "tclconsole/tclconsolelogging.h"

#include <QProcess>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/types.h>
#include <unistd.h>

// The first program leads a process group of its own and the later ones of
// a pipeline join it: each child joins before it runs its program, and the
// host makes it join too, in case Stop comes before the child has got that
// far. A leader that has ended and been reaped leaves no group to join; a
// later program then leads one of its own, which Stop ends as well.

namespace Zolvan {
namespace Tcl {
namespace Console {

class ProgramGroupPrivate
{
public:
    // The first program's group, and every group the programs are in.
    pid_t leader = 0;
    std::vector<pid_t> groups;
};

namespace {

// In the child: the group of the programs started before it, read when it
// is forked.
void joinGroup(const ProgramGroupPrivate *group)
{
    if (group->leader == 0 || ::setpgid(0, group->leader) != 0) {
        ::setpgid(0, 0);
    }
}

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
class GroupJoiningProcess : public QProcess
{
public:
    explicit GroupJoiningProcess(const ProgramGroupPrivate *group)
        : group(group)
    {
    }

protected:
    void setupChildProcess() override { joinGroup(group); }

private:
    const ProgramGroupPrivate *const group;
};
#endif

} // namespace

ProgramGroup::ProgramGroup()
    : d(std::make_unique<ProgramGroupPrivate>())
{
}

ProgramGroup::~ProgramGroup() = default;

std::unique_ptr<QProcess> ProgramGroup::createProcess()
{
    const ProgramGroupPrivate *group = d.get();
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    return std::make_unique<GroupJoiningProcess>(group);
#else
    auto process = std::make_unique<QProcess>();
    process->setChildProcessModifier([group] { joinGroup(group); });
    return process;
#endif
}

void ProgramGroup::started(QProcess &process)
{
    const auto pid = static_cast<pid_t>(process.processId());
    if (pid <= 0) {
        return;
    }
    // Fails once the child runs the program, by which time it has joined.
    if (d->leader == 0 || ::setpgid(pid, d->leader) != 0) {
        ::setpgid(pid, d->leader == 0 ? pid : d->leader);
    }
    const pid_t group = ::getpgid(pid);
    const pid_t joined = group > 0 && group != ::getpgrp() ? group : pid;
    if (d->leader == 0) {
        d->leader = joined;
    }
    if (std::find(d->groups.begin(), d->groups.end(), joined) == d->groups.end()) {
        d->groups.push_back(joined);
    }
}

void ProgramGroup::kill()
{
    for (const pid_t group : d->groups) {
        if (::kill(-group, SIGKILL) != 0 && ::kill(group, SIGKILL) != 0 && errno != ESRCH) {
            qCDebug(lcTclConsole, "Stop could not end the program's process group %d: %s", int(group), std::strerror(errno));
        }
    }
}

int ProgramGroup::crashSignal(int exitCode)
{
    return exitCode;
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
