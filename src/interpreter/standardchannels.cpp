#include "standardchannels.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

namespace {

struct StandardChannelSlot {
    // Set by the first registration on the thread; until then Tcl's own choice stands.
    bool inUse = false;
    // What the thread had before the first registration.
    Tcl_Channel original = nullptr;
    // The live registrations, oldest first.
    std::vector<std::pair<Tcl_Interp *, Tcl_Channel>> registered;
    // The standard channel on which the thread holds its reference, if any.
    Tcl_Channel held = nullptr;
};

StandardChannelSlot &standardChannelSlot(int kind)
{
    thread_local StandardChannelSlot input;
    thread_local StandardChannelSlot output;
    thread_local StandardChannelSlot error;
    return kind == TCL_STDIN ? input : kind == TCL_STDOUT ? output : error;
}

// The interpreters evaluating a command, innermost last.
std::vector<Tcl_Interp *> &evaluatingInterpreters()
{
    thread_local std::vector<Tcl_Interp *> evaluating;
    return evaluating;
}

Tcl_Channel channelOf(const StandardChannelSlot &slot, Tcl_Interp *interp)
{
    const auto it = std::find_if(slot.registered.rbegin(), slot.registered.rend(), [interp](const auto &entry) { return entry.first == interp; });
    return it == slot.registered.rend() ? nullptr : it->second;
}

// The innermost evaluating interpreter's channel; between commands, or for
// an interpreter without one, the channel registered last.
Tcl_Channel wantedChannel(const StandardChannelSlot &slot)
{
    const std::vector<Tcl_Interp *> &evaluating = evaluatingInterpreters();
    for (auto it = evaluating.rbegin(); it != evaluating.rend(); ++it) {
        if (const Tcl_Channel channel = channelOf(slot, *it)) {
            return channel;
        }
    }
    return slot.registered.empty() ? slot.original : slot.registered.back().second;
}

// The state is brought up to date before the old reference is released: the
// release may close that channel, and its close handler comes back here.
void setStandardChannel(int kind, Tcl_Channel channel)
{
    StandardChannelSlot &slot = standardChannelSlot(kind);
    if (Tcl_GetStdChannel(kind) == channel) {
        return;
    }
    Tcl_SetStdChannel(channel, kind);
    if (channel) {
        Tcl_RegisterChannel(nullptr, channel);
    }
    const Tcl_Channel released = slot.held;
    slot.held = channel;
    if (released) {
        Tcl_UnregisterChannel(nullptr, released);
    }
}

void applyStandardChannel(int kind)
{
    const StandardChannelSlot &slot = standardChannelSlot(kind);
    if (slot.inUse) {
        setStandardChannel(kind, wantedChannel(slot));
    }
}

void applyStandardChannels()
{
    applyStandardChannel(TCL_STDIN);
    applyStandardChannel(TCL_STDOUT);
    applyStandardChannel(TCL_STDERR);
}

// A script closed one of the channels. When it was the thread's standard
// channel, Tcl took the thread's reference with it and left the thread
// without one; the next channel anyone created would become it.
void forgetClosedChannel(ClientData closedChannel)
{
    const auto closed = static_cast<Tcl_Channel>(closedChannel);
    for (int kind : {TCL_STDIN, TCL_STDOUT, TCL_STDERR}) {
        StandardChannelSlot &slot = standardChannelSlot(kind);
        auto &registered = slot.registered;
        registered.erase(std::remove_if(registered.begin(), registered.end(), [closed](const auto &entry) { return entry.second == closed; }),
                         registered.end());
        if (slot.held == closed) {
            slot.held = nullptr;
        }
    }
    applyStandardChannels();
}

void dropRegistrations(StandardChannelSlot &slot, Tcl_Interp *interp)
{
    auto &registered = slot.registered;
    for (auto it = registered.begin(); it != registered.end();) {
        if (it->first == interp) {
            Tcl_DeleteCloseHandler(it->second, forgetClosedChannel, it->second);
            it = registered.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

void StandardChannels::add(Tcl_Interp *interp, Tcl_Channel channel, int kind)
{
    StandardChannelSlot &slot = standardChannelSlot(kind);
    if (!slot.inUse) {
        slot.inUse = true;
        slot.original = Tcl_GetStdChannel(kind);
    }
    // A second registration replaces the interpreter's first.
    dropRegistrations(slot, interp);
    slot.registered.emplace_back(interp, channel);
    Tcl_CreateCloseHandler(channel, forgetClosedChannel, channel);
    // At once, even while another interpreter evaluates a command: the caller
    // finds its channel so. That evaluation takes its own back when it ends.
    setStandardChannel(kind, channel);
}

void StandardChannels::forget(Tcl_Interp *interp)
{
    dropRegistrations(standardChannelSlot(TCL_STDIN), interp);
    dropRegistrations(standardChannelSlot(TCL_STDOUT), interp);
    dropRegistrations(standardChannelSlot(TCL_STDERR), interp);
    applyStandardChannels();
}

StandardChannels::Evaluation::Evaluation(Tcl_Interp *interp)
{
    evaluatingInterpreters().push_back(interp);
    applyStandardChannels();
}

StandardChannels::Evaluation::~Evaluation()
{
    evaluatingInterpreters().pop_back();
    applyStandardChannels();
}

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan
