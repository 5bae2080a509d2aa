#include "interpreter/interpreterthread.h"

#include <mutex>
#include <unordered_map>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

namespace {

std::mutex threadsMutex;
std::unordered_map<const Tcl_Interp *, Tcl_ThreadId> threads;

void forgetInterpreterThread(ClientData, Tcl_Interp *interp)
{
    const std::lock_guard<std::mutex> lock(threadsMutex);
    threads.erase(interp);
}

} // namespace

void recordInterpreterThread(Tcl_Interp *interp)
{
    {
        const std::lock_guard<std::mutex> lock(threadsMutex);
        threads[interp] = Tcl_GetCurrentThread();
    }
    Tcl_CallWhenDeleted(interp, &forgetInterpreterThread, nullptr);
}

bool interpreterThread(const Tcl_Interp *interp, Tcl_ThreadId &thread)
{
    const std::lock_guard<std::mutex> lock(threadsMutex);
    const auto found = threads.find(interp);
    if (found == threads.end()) {
        return false;
    }
    thread = found->second;
    return true;
}

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan
