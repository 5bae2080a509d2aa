#include "threadwaiter.h"

#include "notifier/notifierlogging.h"

#include <tcl.h>

#ifdef _WIN32
#include <chrono>
#include <condition_variable>
#include <mutex>
#else
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace Zolvan {
namespace Tcl {
namespace Notifier {

#ifdef _WIN32

struct ThreadWaiter::Private {
    std::mutex mutex;
    std::condition_variable woken;
    bool wakeUpPending = false;
};

ThreadWaiter::ThreadWaiter()
    : d(std::make_unique<Private>())
{
}

ThreadWaiter::~ThreadWaiter() = default;

void ThreadWaiter::wakeUp()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->wakeUpPending = true;
    d->woken.notify_one();
}

// Tcl on Windows registers no file handlers: there are never descriptors to watch.
bool ThreadWaiter::wait(int timeoutMs, std::vector<WatchedDescriptor> &)
{
    std::unique_lock<std::mutex> lock(d->mutex);
    const auto pending = [this] { return d->wakeUpPending; };
    if (timeoutMs < 0) {
        d->woken.wait(lock, pending);
    } else if (timeoutMs > 0) {
        d->woken.wait_for(lock, std::chrono::milliseconds(timeoutMs), pending);
    }
    const bool wasWoken = d->wakeUpPending;
    d->wakeUpPending = false;
    return wasWoken;
}

#else

namespace {

bool makeNonBlockingAndPrivate(int fd)
{
    const int statusFlags = fcntl(fd, F_GETFL);
    const int descriptorFlags = fcntl(fd, F_GETFD);
    return statusFlags >= 0 && descriptorFlags >= 0 && fcntl(fd, F_SETFL, statusFlags | O_NONBLOCK) == 0
        && fcntl(fd, F_SETFD, descriptorFlags | FD_CLOEXEC) == 0;
}

short pollEvents(int conditions)
{
    short events = 0;
    if (conditions & TCL_READABLE) {
        events |= POLLIN;
    }
    if (conditions & TCL_WRITABLE) {
        events |= POLLOUT;
    }
    if (conditions & TCL_EXCEPTION) {
        events |= POLLPRI;
    }
    return events;
}

// As select() reports them: a hang-up or an error makes a descriptor
// readable and writable, so that the handler reads the end or the error.
int readyConditions(short revents, int conditions)
{
    int ready = 0;
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
        ready |= TCL_READABLE;
    }
    if (revents & (POLLOUT | POLLHUP | POLLERR)) {
        ready |= TCL_WRITABLE;
    }
    if (revents & POLLPRI) {
        ready |= TCL_EXCEPTION;
    }
    ready &= conditions;
    // poll() reports a hang-up, an error or a closed descriptor whatever was
    // asked; the handler hears of it, or the next poll() would return at once.
    if (revents && !ready) {
        ready = conditions;
    }
    return ready;
}

} // namespace

struct ThreadWaiter::Private {
    // The pipe a wake-up writes one byte to, until the wait has seen it.
    int wakeUpRead = -1;
    int wakeUpWrite = -1;
    std::atomic<bool> wakeUpPending{false};
    // Kept from one wait to the next, so that a wait allocates nothing.
    std::vector<pollfd> pollSet;

    void drainWakeUps() const
    {
        char buffer[64];
        while (read(wakeUpRead, buffer, sizeof buffer) > 0) {
        }
    }
};

ThreadWaiter::ThreadWaiter()
    : d(std::make_unique<Private>())
{
    int fds[2];
    if (pipe(fds) != 0) {
        Tcl_Panic("could not create the wake-up pipe of a thread's notifier");
    }
    d->wakeUpRead = fds[0];
    d->wakeUpWrite = fds[1];
    if (!makeNonBlockingAndPrivate(d->wakeUpRead) || !makeNonBlockingAndPrivate(d->wakeUpWrite)) {
        Tcl_Panic("could not set up the wake-up pipe of a thread's notifier");
    }
}

ThreadWaiter::~ThreadWaiter()
{
    close(d->wakeUpRead);
    close(d->wakeUpWrite);
}

void ThreadWaiter::wakeUp()
{
    // One byte in the pipe is enough for any number of wake-ups.
    if (d->wakeUpPending.exchange(true)) {
        return;
    }
    const char byte = 0;
    while (write(d->wakeUpWrite, &byte, 1) < 0 && errno == EINTR) {
    }
}

bool ThreadWaiter::wait(int timeoutMs, std::vector<WatchedDescriptor> &descriptors)
{
    std::vector<pollfd> &pollSet = d->pollSet;
    pollSet.clear();
    pollSet.push_back({d->wakeUpRead, POLLIN, 0});
    for (const WatchedDescriptor &descriptor : descriptors) {
        pollSet.push_back({descriptor.fd, pollEvents(descriptor.conditions), 0});
    }
    // An interrupted wait counts as one that found nothing: Tcl asks again.
    const int ready = poll(pollSet.data(), nfds_t(pollSet.size()), timeoutMs < 0 ? -1 : timeoutMs);
    if (ready < 0 && errno != EINTR) {
        qCDebug(lcNotifier, "a thread's wait for its events failed: %s", std::strerror(errno));
    }
    if (ready <= 0) {
        return false;
    }
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
        descriptors[i].ready = readyConditions(pollSet[i + 1].revents, descriptors[i].conditions);
    }
    if (!pollSet.front().revents) {
        return false;
    }
    // Emptied before the flag is cleared: a wake-up that comes meanwhile
    // finds the flag set and writes nothing, and belongs to this wait, whose
    // caller looks at Tcl's queue next; one after it writes again.
    d->drainWakeUps();
    d->wakeUpPending = false;
    return true;
}

#endif

} // namespace Notifier
} // namespace Tcl
} // namespace Zolvan
