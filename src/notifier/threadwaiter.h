#ifndef ZOLVAN_TCL_NOTIFIER_THREADWAITER_H
#define ZOLVAN_TCL_NOTIFIER_THREADWAITER_H

#include <memory>
#include <vector>

namespace Zolvan {
namespace Tcl {
namespace Notifier {

// A descriptor a waiting thread watches: the conditions asked for
// (TCL_READABLE, TCL_WRITABLE, TCL_EXCEPTION) and, after the wait, those found.
struct WatchedDescriptor {
    int fd;
    int conditions;
    int ready = 0;
};

// Where a thread whose notifier is not on Qt's loop waits for Tcl's events:
// until another thread wakes it, its timeout ends or a descriptor it watches
// is ready. On Unix it waits in poll() on the descriptors and on a pipe that
// a wake-up writes to; on Windows, where Tcl has no file handlers, on a
// condition variable.
class ThreadWaiter
{
public:
    ThreadWaiter();
    ~ThreadWaiter();
    ThreadWaiter(const ThreadWaiter &) = delete;
    ThreadWaiter &operator=(const ThreadWaiter &) = delete;

    // From any thread: ends the wait in progress, or else the next one at once.
    void wakeUp();

    // Waits for at most @p timeoutMs (negative: for as long as it takes;
    // 0: only looks) and sets the ready conditions of @p descriptors.
    // Returns whether it was woken up.
    bool wait(int timeoutMs, std::vector<WatchedDescriptor> &descriptors);

private:
    struct Private;
    const std::unique_ptr<Private> d;
};

} // namespace Notifier
} // namespace Tcl
} // namespace Zolvan

#endif
