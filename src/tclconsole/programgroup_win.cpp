/*
 * Ties QProcess programs to one Windows job object, so that one call ends them together. The
 * constructor creates the job and, where it can, an attribute list that names it. createProcess()
 * puts that list into each start; without a list, started() assigns the running process by its id.
 * kill() terminates the job, and crashSignal() turns an exception code into a signal number.
 */
#include "tclconsole/programgroup.h"
#include "tclconsole/tclconsolelogging.h"

#include <QProcess>

#include <csignal>

#include <windows.h>

// The programs of a pipeline run in one job object, which every process
// they start joins as well. Where Windows takes the job as an attribute of
// the new process, each is in it from its first instruction; elsewhere it
// joins as soon as it has started.

namespace Zolvan {
namespace Tcl {
namespace Console {

class ProgramGroupPrivate
{
public:
    ~ProgramGroupPrivate()
    {
        // The list lies in attributeStorage, which is freed only after this body has run.
        if (attributes) {
            DeleteProcThreadAttributeList(attributes);
        }
        // The job has no limits set, so closing its handle does not end programs that still run.
        if (job) {
            CloseHandle(job);
        }
    }

    void prepareAttributes()
    {
#ifdef PROC_THREAD_ATTRIBUTE_JOB_LIST
        SIZE_T size = 0;
        // With no buffer this call fails by design and only reports the size that one attribute
        // needs.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attributeStorage.reset(new char[size]);
        auto *list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeStorage.get());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            return;
        }
        // The list keeps the address of job, not a copy of the handle, so this object must not
        // move while the list is used.
        if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &job, sizeof job, nullptr, nullptr)) {
            DeleteProcThreadAttributeList(list);
            return;
        }
        // Set only once both calls succeed; while it is null, started() assigns the process
        // instead.
        attributes = list;
#endif
    }

    HANDLE job = nullptr;
    std::unique_ptr<char[]> attributeStorage;
    LPPROC_THREAD_ATTRIBUTE_LIST attributes = nullptr;
    STARTUPINFOEXW startupInfo = {};
};

ProgramGroup::ProgramGroup()
    : d(std::make_unique<ProgramGroupPrivate>())
{
    d->job = CreateJobObjectW(nullptr, nullptr);
    if (d->job) {
        d->prepareAttributes();
    } else {
        qCDebug(lcTclConsole, "no job object (error %lu): Stop ends the program alone", GetLastError());
    }
}

ProgramGroup::~ProgramGroup() = default;

std::unique_ptr<QProcess> ProgramGroup::createProcess()
{
    auto process = std::make_unique<QProcess>();
    ProgramGroupPrivate *const group = d.get();
    process->setCreateProcessArgumentsModifier([group](QProcess::CreateProcessArguments *arguments) {
        // The program's own Ctrl+C and Ctrl+Break stay away from the host.
        arguments->flags |= CREATE_NEW_PROCESS_GROUP;
        if (group->attributes) {
            // QProcess's own settings are kept, but cb must give the extended size. The structure
            // is a member because the process is created after this lambda returns.
            group->startupInfo.StartupInfo = *arguments->startupInfo;
            group->startupInfo.StartupInfo.cb = sizeof group->startupInfo;
            group->startupInfo.lpAttributeList = group->attributes;
            arguments->startupInfo = &group->startupInfo.StartupInfo;
            arguments->flags |= EXTENDED_STARTUPINFO_PRESENT;
        }
    });
    return process;
}

void ProgramGroup::started(QProcess &process)
{
    if (!d->job || d->attributes) {
        return;
    }
    const DWORD pid = static_cast<DWORD>(process.processId());
    // These are the two rights that assigning a process to a job requires.
    HANDLE handle = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, pid);
    if (!handle || !AssignProcessToJobObject(d->job, handle)) {
        qCDebug(lcTclConsole, "program %lu is in no job object (error %lu): Stop ends it alone", pid, GetLastError());
    }
    if (handle) {
        CloseHandle(handle);
    }
}

void ProgramGroup::kill()
{
    if (d->job) {
        TerminateJobObject(d->job, 1);
    }
}

// As Tcl reads the exceptions a Windows program dies of.
int ProgramGroup::crashSignal(int exitCode)
{
    // Exception codes have the top bit set and arrive as negative numbers: -1073741819 becomes
    // 0xC0000005, an access violation, and gives SIGSEGV.
    switch (static_cast<DWORD>(exitCode)) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_INVALID_DISPOSITION:
    case EXCEPTION_GUARD_PAGE:
    case EXCEPTION_INVALID_HANDLE:
    case EXCEPTION_STACK_OVERFLOW:
        return SIGSEGV;
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
        return SIGFPE;
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
        return SIGILL;
    case CONTROL_C_EXIT:
        return SIGINT;
    default:
        return SIGABRT;
    }
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
