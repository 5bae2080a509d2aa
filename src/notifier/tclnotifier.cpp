#include "tclnotifier.h"
#include "tcleventsheld.h"
#include "tclroundobservers.h"
#include "threadwaiter.h"

#include "notifier/notifierlogging.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <tcl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace Zolvan {
namespace Tcl {
namespace Notifier {

namespace {

using Clock = std::chrono::steady_clock;

// The conditions Tcl watches on a descriptor, in the order of FileHandler::notifiers.
constexpr std::array<int, 3> fileConditions = {TCL_READABLE, TCL_WRITABLE, TCL_EXCEPTION};
constexpr std::array<QSocketNotifier::Type, 3> notifierTypes = {QSocketNotifier::Read, QSocketNotifier::Write,
                                                                QSocketNotifier::Exception};

// One of Tcl's file handlers and, on Qt's loop, the Qt notifiers that watch its descriptor.
struct FileHandler {
    int mask = 0;      // the conditions Tcl asked for
    int readyMask = 0; // conditions seen and not yet handed to proc; non-zero while an event is queued
    Tcl_FileProc *proc = nullptr;
    ClientData clientData = nullptr;
    std::array<QSocketNotifier *, 3> notifiers = {};
};

// A socket notifier that reports by a call, the same way in every Qt version
// (the signal's overloads differ between them).
class FileNotifier : public QSocketNotifier
{
public:
    FileNotifier(int fd, Type type, QObject *parent, std::function<void()> ready)
        : QSocketNotifier(fd, type, parent)
        , ready(std::move(ready))
    {
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::SockAct) {
            ready();
            return true;
        }
        return QSocketNotifier::event(event);
    }

private:
    std::function<void()> ready;
};

// The Tcl event that hands a descriptor's ready conditions to its handler.
struct FileHandlerEvent {
    Tcl_Event header;
    int fd;
};

int milliseconds(const Tcl_Time *time)
{
    const long long ms = static_cast<long long>(time->sec) * 1000 + (static_cast<long long>(time->usec) + 999) / 1000;
    return int(std::clamp<long long>(ms, 0, std::numeric_limits<int>::max()));
}

bool isZero(const Tcl_Time *time)
{
    return time->sec <= 0 && time->usec <= 0;
}

int fileHandlerEventProc(Tcl_Event *event, int flags);

// The Qt loop levels at which Tcl waits in this thread, innermost last; a
// level of heldEvents while Tcl's events are held.
constexpr int heldEvents = -1;
thread_local std::vector<int> waitLevels;
// Set while the notifier turns servicing on itself, which needs no round.
thread_local bool switchingServiceMode = false;

// Whether a Qt loop runs inside Tcl's wait: the host's modal dialog, say,
// which would otherwise hold Tcl's events until it closes.
bool inLoopNestedInTclsWait()
{
    return !waitLevels.empty() && waitLevels.back() != heldEvents && QThread::currentThread()->loopLevel() > waitLevels.back();
}

// A round of Tcl's event loop run from Qt's. While Tcl's own loop runs (its
// service mode is none then), it runs its rounds itself, except inside a Qt
// loop nested in its wait.
void serviceTcl()
{
    if (Tcl_GetServiceMode() == TCL_SERVICE_ALL) {
        Tcl_ServiceAll();
    } else if (inLoopNestedInTclsWait()) {
        switchingServiceMode = true;
        Tcl_SetServiceMode(TCL_SERVICE_ALL);
        switchingServiceMode = false;
        Tcl_ServiceAll();
        switchingServiceMode = true;
        Tcl_SetServiceMode(TCL_SERVICE_NONE);
        switchingServiceMode = false;
    } else {
        return;
    }
    TclRoundObservers::roundEnded();
}

// Marks the Qt loop level at which Tcl waits, for the length of the wait.
class TclWait
{
public:
    explicit TclWait(int level) { waitLevels.push_back(level); }
    ~TclWait() { waitLevels.pop_back(); }
    TclWait(const TclWait &) = delete;
    TclWait &operator=(const TclWait &) = delete;
};

// The notifier of one thread. On the thread that runs Qt's loop it is
// attached to Qt's event dispatcher: Tcl's deadline is a single-shot timer,
// file handlers are socket notifiers, and Tcl is serviced from Qt's loop.
// Elsewhere (a worker thread, or while there is no application object) it
// waits in its ThreadWaiter for alerts, Tcl's deadline and its file handlers.
class ThreadNotifier
{
public:
    ~ThreadNotifier() { detachFromQt(); }

    bool isAttached() const { return qtSide != nullptr; }
    void attachToQt();
    void detachFromQt();

    void setTimer(const Tcl_Time *time);
    int waitForEvent(const Tcl_Time *time);
#ifndef _WIN32
    void createFileHandler(int fd, int mask, Tcl_FileProc *proc, ClientData clientData);
    void deleteFileHandler(int fd);
#endif
    void alert();
    void serviceSoon();
    int handleFileEvent(int fd);

private:
    int waitOffQt(const Tcl_Time *time);
    void armDeadlineTimer(int ms);
    void watch(int fd, FileHandler &handler);
    void rewatch(FileHandler &handler);
    void fileReady(int fd, int condition);
    void queueFileEvent(int fd, FileHandler &handler, int conditions);
    static void retire(QSocketNotifier *&notifier);

    // Qt's side, present while attached: the parent of the timers and notifiers.
    std::unique_ptr<QObject> qtSide;
    QTimer *deadlineTimer = nullptr;
    QTimer *waitTimer = nullptr;
    std::atomic<bool> wakeQueued{false};

    // Tcl's next deadline, kept to carry it across attaching and detaching.
    std::optional<Clock::time_point> deadline;
    std::map<int, FileHandler> fileHandlers;

    // Guards qtSide against alerts from other threads.
    std::mutex mutex;
    ThreadWaiter waiter;
};

// The notifiers alive, so that an alert for a thread whose notifier is not
// ours (one initialised before installation) is ignored.
std::mutex registryMutex;
std::set<ThreadNotifier *> registry;

thread_local ThreadNotifier *currentNotifier = nullptr;

// The notifier of the thread running Qt's loop while it is attached.
ThreadNotifier *attachedNotifier = nullptr;

bool isApplicationThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

void detachOnApplicationEnd()
{
    if (attachedNotifier) {
        attachedNotifier->detachFromQt();
    }
}

void ThreadNotifier::attachToQt()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) {
        qCDebug(lcNotifier, "no Qt event dispatcher yet: Tcl's events wait for Tcl's own event loop");
    }
    if (isAttached() || !dispatcher) {
        return;
    }
    auto side = std::make_unique<QObject>();
    deadlineTimer = new QTimer(side.get());
    deadlineTimer->setSingleShot(true);
    deadlineTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(deadlineTimer, &QTimer::timeout, side.get(), [] { serviceTcl(); });
    // Its only task is to end a round of Qt's loop in which Tcl waits.
    waitTimer = new QTimer(side.get());
    waitTimer->setSingleShot(true);
    waitTimer->setTimerType(Qt::PreciseTimer);
    // Events a script queues itself wake nothing; idle callbacks wait for idleness.
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, side.get(), [] { serviceTcl(); });
    {
        std::lock_guard<std::mutex> lock(mutex);
        qtSide = std::move(side);
    }
    for (auto &entry : fileHandlers) {
        watch(entry.first, entry.second);
    }
    if (deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
        armDeadlineTimer(int(std::max<long long>(left, 0)));
    }
    attachedNotifier = this;
    qAddPostRoutine(detachOnApplicationEnd);
    // Tcl_ServiceAll does nothing while the thread's service mode is none, where it starts.
    Tcl_SetServiceMode(TCL_SERVICE_ALL);
}

void ThreadNotifier::detachFromQt()
{
    if (!isAttached()) {
        return;
    }
    if (attachedNotifier == this) {
        attachedNotifier = nullptr;
    }
    for (auto &entry : fileHandlers) {
        entry.second.notifiers = {};
    }
    std::unique_ptr<QObject> side;
    {
        std::lock_guard<std::mutex> lock(mutex);
        side = std::move(qtSide);
    }
    deadlineTimer = nullptr;
    waitTimer = nullptr;
    wakeQueued = false;
}

void ThreadNotifier::setTimer(const Tcl_Time *time)
{
    if (!time) {
        deadline.reset();
        if (deadlineTimer) {
            deadlineTimer->stop();
        }
        return;
    }
    const int ms = milliseconds(time);
    deadline = Clock::now() + std::chrono::milliseconds(ms);
    if (deadlineTimer) {
        armDeadlineTimer(ms);
    }
}

void ThreadNotifier::armDeadlineTimer(int ms)
{
    // Tcl sets the same deadline again each time it is serviced; a timer
    // restarted for it would only cost.
    if (deadlineTimer->isActive() && std::abs(deadlineTimer->remainingTime() - ms) <= 1) {
        return;
    }
    deadlineTimer->start(ms);
}

void ThreadNotifier::serviceSoon()
{
    if (deadlineTimer) {
        deadlineTimer->start(0);
    }
}

int ThreadNotifier::waitForEvent(const Tcl_Time *time)
{
    TclRoundObservers::roundEnded();
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!isAttached() || !dispatcher) {
        return waitOffQt(time);
    }
    const TclWait wait(QThread::currentThread()->loopLevel());
    // A round that must not wait reports whether anything happened: `update`
    // goes on for as long as Tcl_DoOneEvent finds something to do.
    if (time && isZero(time)) {
        return dispatcher->processEvents(QEventLoop::AllEvents) ? 1 : 0;
    }
    if (time) {
        waitTimer->start(milliseconds(time));
    }
    dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (waitTimer) {
        waitTimer->stop();
    }
    return 1;
}

int ThreadNotifier::waitOffQt(const Tcl_Time *time)
{
    // A descriptor whose event is queued stays out until Tcl has handled it,
    // as its socket notifiers are disabled on Qt's loop.
    std::vector<WatchedDescriptor> watched;
    for (const auto &entry : fileHandlers) {
        if (entry.second.mask && !entry.second.readyMask) {
            watched.push_back({entry.first, entry.second.mask});
        }
    }
    bool found = waiter.wait(time ? milliseconds(time) : -1, watched);
    for (const WatchedDescriptor &descriptor : watched) {
        if (descriptor.ready) {
            queueFileEvent(descriptor.fd, fileHandlers[descriptor.fd], descriptor.ready);
            found = true;
        }
    }
    return found ? 1 : 0;
}

void ThreadNotifier::alert()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Even while attached: an alert whose queued call goes with Qt's side
    // when it detaches still ends the next wait off Qt.
    waiter.wakeUp();
    // One queued call serves any number of alerts that come before it runs.
    if (qtSide && !wakeQueued.exchange(true)) {
        QMetaObject::invokeMethod(
            qtSide.get(),
            [this] {
                wakeQueued = false;
                serviceTcl();
            },
            Qt::QueuedConnection);
    }
}

// Tcl on Windows has no file handlers.
#ifndef _WIN32
void ThreadNotifier::createFileHandler(int fd, int mask, Tcl_FileProc *proc, ClientData clientData)
{
    FileHandler &handler = fileHandlers[fd];
    handler.proc = proc;
    handler.clientData = clientData;
    if (handler.mask != mask) {
        handler.mask = mask;
        watch(fd, handler);
    }
}

void ThreadNotifier::deleteFileHandler(int fd)
{
    const auto it = fileHandlers.find(fd);
    if (it == fileHandlers.end()) {
        return;
    }
    for (QSocketNotifier *&notifier : it->second.notifiers) {
        retire(notifier);
    }
    fileHandlers.erase(it);
}
#endif

// Gives the handler a notifier for each condition it asks for, and none for the others.
void ThreadNotifier::watch(int fd, FileHandler &handler)
{
    if (!isAttached()) {
        return;
    }
    for (std::size_t i = 0; i < fileConditions.size(); ++i) {
        const int condition = fileConditions[i];
        QSocketNotifier *&notifier = handler.notifiers[i];
        if (!(handler.mask & condition)) {
            retire(notifier);
        } else if (!notifier) {
            notifier = new FileNotifier(fd, notifierTypes[i], qtSide.get(), [this, fd, condition] { fileReady(fd, condition); });
        }
    }
}

// The notifier may be the one whose signal is being delivered.
void ThreadNotifier::retire(QSocketNotifier *&notifier)
{
    if (notifier) {
        notifier->setEnabled(false);
        notifier->deleteLater();
        notifier = nullptr;
    }
}

void ThreadNotifier::rewatch(FileHandler &handler)
{
    for (QSocketNotifier *notifier : handler.notifiers) {
        if (notifier) {
            notifier->setEnabled(true);
        }
    }
}

// A notifier stays quiet from the moment it reports until Tcl has handled
// the event, or a descriptor Tcl does not read at once would report again
// and again.
void ThreadNotifier::fileReady(int fd, int condition)
{
    const auto it = fileHandlers.find(fd);
    if (it == fileHandlers.end()) {
        return;
    }
    FileHandler &handler = it->second;
    for (std::size_t i = 0; i < fileConditions.size(); ++i) {
        if (fileConditions[i] == condition && handler.notifiers[i]) {
            handler.notifiers[i]->setEnabled(false);
        }
    }
    queueFileEvent(fd, handler, condition);
    serviceTcl();
}

// One queued event at a time hands a descriptor's ready conditions to its handler.
void ThreadNotifier::queueFileEvent(int fd, FileHandler &handler, int conditions)
{
    const bool eventQueued = handler.readyMask != 0;
    handler.readyMask |= conditions;
    if (!eventQueued) {
        auto *event = reinterpret_cast<FileHandlerEvent *>(Tcl_Alloc(sizeof(FileHandlerEvent)));
        event->header.proc = &fileHandlerEventProc;
        event->fd = fd;
        Tcl_QueueEvent(&event->header, TCL_QUEUE_TAIL);
    }
}

int ThreadNotifier::handleFileEvent(int fd)
{
    const auto it = fileHandlers.find(fd);
    if (it == fileHandlers.end()) {
        return 1;
    }
    FileHandler &handler = it->second;
    const int ready = handler.readyMask & handler.mask;
    handler.readyMask = 0;
    Tcl_FileProc *proc = handler.proc;
    ClientData clientData = handler.clientData;
    // Before the call: the handler may delete itself or wait for events.
    rewatch(handler);
    if (ready && proc) {
        proc(clientData, ready);
    }
    return 1;
}

// The notifier of the calling thread. A thread that waits for events
// without Tcl having initialised its notifier still gets one.
ThreadNotifier *threadNotifier()
{
    if (!currentNotifier) {
        currentNotifier = new ThreadNotifier;
        std::lock_guard<std::mutex> lock(registryMutex);
        registry.insert(currentNotifier);
    }
    return currentNotifier;
}

int fileHandlerEventProc(Tcl_Event *event, int flags)
{
    if (!(flags & TCL_FILE_EVENTS)) {
        return 0;
    }
    return threadNotifier()->handleFileEvent(reinterpret_cast<FileHandlerEvent *>(event)->fd);
}

// Tcl's notifier hooks. All but alertNotifierProc run on the thread whose
// notifier they concern.

ClientData initNotifierProc()
{
    ThreadNotifier *notifier = threadNotifier();
    if (isApplicationThread()) {
        notifier->attachToQt();
    }
    return notifier;
}

void finalizeNotifierProc(ClientData clientData)
{
    auto *notifier = static_cast<ThreadNotifier *>(clientData);
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        if (!registry.erase(notifier)) {
            return;
        }
    }
    if (currentNotifier == notifier) {
        currentNotifier = nullptr;
    }
    delete notifier;
}

// Called from any thread, with Tcl's notifier list locked.
void alertNotifierProc(ClientData clientData)
{
    auto *notifier = static_cast<ThreadNotifier *>(clientData);
    std::lock_guard<std::mutex> lock(registryMutex);
    if (registry.count(notifier)) {
        notifier->alert();
    }
}

void setTimerProc(const Tcl_Time *timePtr)
{
    threadNotifier()->setTimer(timePtr);
}

int waitForEventProc(const Tcl_Time *timePtr)
{
    return threadNotifier()->waitForEvent(timePtr);
}

void serviceModeHookProc(int mode)
{
    // Whatever came due while servicing was off runs once it is back on.
    if (mode == TCL_SERVICE_ALL && currentNotifier && !switchingServiceMode) {
        currentNotifier->serviceSoon();
    }
}

#ifndef _WIN32
void createFileHandlerProc(int fd, int mask, Tcl_FileProc *proc, ClientData clientData)
{
    threadNotifier()->createFileHandler(fd, mask, proc, clientData);
}

void deleteFileHandlerProc(int fd)
{
    threadNotifier()->deleteFileHandler(fd);
}
#endif

Tcl_NotifierProcs notifierProcs = {
    &setTimerProc,          // setTimerProc: Tcl's next deadline, or none
    &waitForEventProc,      // waitForEventProc: one round of Qt's loop while Tcl waits, or the thread's own wait
#ifdef _WIN32
    nullptr,                // createFileHandlerProc: Tcl on Windows has no file handlers
    nullptr,                // deleteFileHandlerProc
#else
    &createFileHandlerProc, // createFileHandlerProc: a socket notifier per condition, or a descriptor to poll
    &deleteFileHandlerProc, // deleteFileHandlerProc
#endif
    &initNotifierProc,      // initNotifierProc: the thread's notifier, attached to Qt on Qt's thread
    &finalizeNotifierProc,  // finalizeNotifierProc: at the end of the thread or of Tcl
    &alertNotifierProc,     // alertNotifierProc: wakes the thread from any other
    &serviceModeHookProc,   // serviceModeHookProc: services what waited while servicing was off
};

// Hooks a notifier of the thread that runs Qt's loop up to its application
// object, when the interpreter came first.
void attachOnApplicationStart()
{
    if (currentNotifier && isApplicationThread()) {
        currentNotifier->attachToQt();
    }
}

enum class InstallState { Undecided, Installed, Disabled };

std::mutex installMutex;
InstallState installState = InstallState::Undecided;

} // namespace

Q_COREAPP_STARTUP_FUNCTION(attachOnApplicationStart)

TclEventsHeld::TclEventsHeld()
{
    waitLevels.push_back(heldEvents);
}

TclEventsHeld::~TclEventsHeld()
{
    waitLevels.pop_back();
}

bool TclNotifier::install()
{
    std::lock_guard<std::mutex> lock(installMutex);
    if (installState == InstallState::Undecided) {
        Tcl_SetNotifier(&notifierProcs);
        installState = InstallState::Installed;
    }
    if (installState == InstallState::Disabled) {
        qCDebug(lcNotifier, "not installed, as disabled: Tcl's events run only while Tcl waits");
    }
    return installState == InstallState::Installed;
}

bool TclNotifier::disable()
{
    std::lock_guard<std::mutex> lock(installMutex);
    if (installState == InstallState::Undecided) {
        installState = InstallState::Disabled;
    }
    return installState == InstallState::Disabled;
}

bool TclNotifier::isInstalled()
{
    std::lock_guard<std::mutex> lock(installMutex);
    return installState == InstallState::Installed;
}

} // namespace Notifier
} // namespace Tcl
} // namespace Zolvan
