/*
 * Keeps a separate list of callback and client-data pairs for each thread and calls them in the
 * order added, so a pair must be removed on the thread that added it.
 */
#include "notifier/tclroundobservers.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Zolvan {
namespace Tcl {
namespace Notifier {

namespace {

using Entry = std::pair<TclRoundObservers::Observer, void *>;

std::vector<Entry> &threadObservers()
{
    thread_local std::vector<Entry> observers;
    return observers;
}

} // namespace

void TclRoundObservers::add(Observer observer, void *clientData)
{
    threadObservers().emplace_back(observer, clientData);
}

void TclRoundObservers::remove(Observer observer, void *clientData)
{
    std::vector<Entry> &observers = threadObservers();
    // Drops every equal pair, so one added twice goes in a single call; an unknown pair changes
    // nothing.
    observers.erase(std::remove(observers.begin(), observers.end(), Entry(observer, clientData)), observers.end());
}

void TclRoundObservers::roundEnded()
{
    std::vector<Entry> &observers = threadObservers();
    if (observers.empty()) {
        return;
    }
    // One observer may remove another (a console it deletes).
    const std::vector<Entry> told = observers;
    for (const Entry &entry : told) {
        // Checked against the live list, so a pair removed earlier in this pass is skipped; one
        // newly added waits for the next round.
        if (std::find(observers.begin(), observers.end(), entry) != observers.end()) {
            entry.first(entry.second);
        }
    }
}

} // namespace Notifier
} // namespace Tcl
} // namespace Zolvan
