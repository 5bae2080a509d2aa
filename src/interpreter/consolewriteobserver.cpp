#include "interpreter/consolewriteobserver.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

namespace {

const char observersKey[] = "zolvan::console::writeObservers";

using Observers = std::vector<ConsoleWriteObserver *>;

// While no interpreter has observers, a write looks up no interpreter's data.
std::atomic<int> observerCount{0};

void deleteObservers(ClientData clientData, Tcl_Interp *)
{
    delete static_cast<Observers *>(clientData);
}

Observers *observersOf(Tcl_Interp *interp)
{
    return static_cast<Observers *>(Tcl_GetAssocData(interp, observersKey, nullptr));
}

bool isObserving(const Observers *observers, const ConsoleWriteObserver *observer)
{
    return std::find(observers->begin(), observers->end(), observer) != observers->end();
}

} // namespace

ConsoleWriteObserver::ConsoleWriteObserver(Tcl_Interp *interp)
    : interp(interp)
{
    Observers *observers = observersOf(interp);
    if (!observers) {
        observers = new Observers;
        Tcl_SetAssocData(interp, observersKey, &deleteObservers, observers);
    }
    observers->push_back(this);
    observerCount.fetch_add(1, std::memory_order_relaxed);
}

// The list may have gone already: Tcl deletes an interpreter's associated
// data one by one, and an observer may be one of them.
ConsoleWriteObserver::~ConsoleWriteObserver()
{
    observerCount.fetch_sub(1, std::memory_order_relaxed);
    if (Observers *observers = observersOf(interp)) {
        observers->erase(std::remove(observers->begin(), observers->end(), this), observers->end());
    }
}

void ConsoleWriteObserver::notify(Tcl_Interp *interp, Channel channel, const QString &text)
{
    Observers *observers = interp && observerCount.load(std::memory_order_relaxed) > 0 ? observersOf(interp) : nullptr;
    if (!observers || observers->empty() || text.isEmpty()) {
        return;
    }
    // An observer may delete the interpreter: its list stays until the last one has been told.
    Tcl_Preserve(interp);
    const Observers told = *observers;
    for (ConsoleWriteObserver *observer : told) {
        if (isObserving(observers, observer)) {
            observer->written(channel, text);
        }
    }
    Tcl_Release(interp);
}

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan
