/*
 * Ties global Tcl variables to QObject properties in both directions. link() writes the property's
 * value to the variable first and then sets a trace; from there the notify signal leads to
 * updateVariable(), and a script's write leads to linkTrace(), which sets the property. The
 * updating flag keeps one direction from setting off the other. Setters and variable traces can
 * end a link, so code that runs after them finds it again by its serial in the bridge's links.
 * Corrections that other traces may have missed are written once more when Tcl is idle.
 */
#include "host/objectbridge.h"
#include "host/objectbridge_p.h"

#include "host/error.h"
#include "host/metavalue.h"
#include "host/tclerror.h"
#include "interpreter/standardchannels.h"
#include "interpreter/tclstring.h"

#include <QMetaProperty>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace Zolvan::Tcl::Host {

using Interpreter::fromTclObj;
using Interpreter::newTclObj;
using Interpreter::toTclString;
using namespace Detail;

namespace {

// TCL_TRACE_RESULT_DYNAMIC makes Tcl free the error text linkTrace() returns, so that text must
// come from ckalloc. Tcl_UntraceVar2 finds a trace by its flags too, so setting and removing share
// this constant.
const int linkTraceFlags = TCL_GLOBAL_ONLY | TCL_TRACE_WRITES | TCL_TRACE_UNSETS | TCL_TRACE_RESULT_DYNAMIC;

} // namespace

// Throws std::invalid_argument for an empty name or a null object, and Error for an unknown
// property or a first write that Tcl refuses. These argument checks come before an older link of
// the variable is removed, so a bad call leaves that link in place.
void ObjectBridge::link(const QString &varName, QObject *object, const QByteArray &property)
{
    if (varName.isEmpty()) {
        throw std::invalid_argument("a linked variable needs a name");
    }
    if (!object) {
        throw std::invalid_argument("link() needs an object");
    }
    const QMetaObject *metaObject = object->metaObject();
    const int index = metaObject->indexOfProperty(property.constData());
    if (index < 0) {
        throw Error(QStringLiteral("bad property \"%1\": must be %2").arg(QString::fromUtf8(property), choiceList(propertyNames(metaObject))),
                    {QStringLiteral("TCL"), QStringLiteral("LOOKUP"), QStringLiteral("PROPERTY"), QString::fromUtf8(property)});
    }
    // Names are stored fully qualified, so "x" and "::x" both become "::x" and count as the same
    // variable in the comparison below.
    const QByteArray name = toTclString(varName.startsWith(QLatin1String("::")) ? varName : QLatin1String("::") + varName);
    // One link a variable: the newer replaces the older.
    for (const std::unique_ptr<Link> &existing : links) {
        if (existing->varName == name) {
            removeLink(existing.get());
            break;
        }
    }
    auto link = std::make_unique<Link>();
    Link *l = link.get();
    // The serial outlives the pointer: callbacks keep it and look the link up, and finding none
    // means the link has ended.
    l->serial = nextSerial++;
    l->varName = name;
    l->object = object;
    l->property = metaObject->property(index);
    links.push_back(std::move(link));
    if (l->property.hasNotifySignal()) {
        const std::uint64_t serial = l->serial;
        l->notify = std::make_unique<SignalReceiver>(object, l->property.notifySignal(), [this, serial](void **, bool) {
            for (const std::unique_ptr<Link> &candidate : links) {
                // A write of the variable's own sets the property: what was written stays.
                if (candidate->serial == serial) {
                    if (!candidate->updating) {
                        updateVariable(*candidate);
                    }
                    return;
                }
            }
        });
    }
    const std::uint64_t serial = l->serial;
    l->destroyedConnection = QObject::connect(object, &QObject::destroyed, &context, [this, serial] { objectDestroyed(serial); });
    // TCL_LEAVE_ERR_MSG turns a failure into an error message, copied here before the result is
    // reset, and the half-made link is taken out again before the throw.
    if (!updateVariable(*l, TCL_LEAVE_ERR_MSG)) {
        const Error error(fromTclObj(Tcl_GetObjResult(interp)));
        Tcl_ResetResult(interp);
        removeLink(l);
        throw error;
    }
    // Traced only after the first write, so that write does not come back through linkTrace().
    traceLink(*l);
}

void ObjectBridge::traceLink(Link &link)
{
    link.traced = Tcl_TraceVar2(interp, link.varName.constData(), nullptr, linkTraceFlags, &ObjectBridge::linkTrace, &link) == TCL_OK;
}

// Undoes what link() set up, then erases the entry, which destroys the Link; the caller's pointer
// is dangling afterwards. The trace has to go before that, as it holds the Link's address as its
// client data.
void ObjectBridge::removeLink(Link *link)
{
    QObject::disconnect(link->destroyedConnection);
    if (link->notify) {
        SignalReceiver::release(std::move(link->notify));
    }
    if (link->traced) {
        Tcl_UntraceVar2(interp, link->varName.constData(), nullptr, linkTraceFlags, &ObjectBridge::linkTrace, link);
    }
    const auto found = std::find_if(links.begin(), links.end(), [link](const std::unique_ptr<Link> &l) { return l.get() == link; });
    if (found != links.end()) {
        links.erase(found);
    }
}

// Sets the variable to the property's value, firing the variable's traces
// (a Tk -textvariable's among them) but not the link's own. False when Tcl
// refuses, with its error in the interpreter under TCL_LEAVE_ERR_MSG.
bool ObjectBridge::updateVariable(Link &link, int flags)
{
    // With the object gone there is nothing to read: the variable keeps its last value and this
    // counts as success.
    if (!link.object) {
        return true;
    }
    Tcl_Obj *word = propertyToTcl(*this, link.property, link.property.read(link.object));
    if (!word) {
        if (flags & TCL_LEAVE_ERR_MSG) {
            cannotConvert(interp, link.property.userType());
        }
        // An unconvertible value is a failure only for a caller that asked for the message;
        // otherwise the variable is quietly left as it was.
        return !(flags & TCL_LEAVE_ERR_MSG);
    }
    // Copied out because the write below runs foreign traces, after which neither the link nor
    // this bridge need exist. Tcl_Preserve keeps the interpreter's memory valid so that it can
    // still be asked whether it was deleted.
    const std::uint64_t serial = link.serial;
    const QByteArray name = link.varName;
    Tcl_Interp *const target = interp;
    Tcl_Preserve(target);
    link.updating = true;
    Tcl_IncrRefCount(word);
    const bool set = Tcl_SetVar2Ex(target, name.constData(), nullptr, word, TCL_GLOBAL_ONLY | flags) != nullptr;
    Tcl_DecrRefCount(word);
    // A trace may have ended the link, or the interpreter.
    if (!Tcl_InterpDeleted(target)) {
        for (const std::unique_ptr<Link> &candidate : links) {
            if (candidate->serial == serial) {
                candidate->updating = false;
            }
        }
    }
    Tcl_Release(target);
    return set;
}

// Runs on each write or unset of the variable. Returning null lets the write stand; returned text
// becomes the reason of the script's failed write.
char *ObjectBridge::linkTrace(ClientData clientData, Tcl_Interp *interp, const char *name1, const char *name2, int flags)
{
    auto *link = static_cast<Link *>(clientData);
    if (flags & TCL_TRACE_UNSETS) {
        // Tcl drops the trace together with the variable, so removeLink() must not try to remove
        // it until traceLink() has set it anew.
        link->traced = false;
        // As Tcl's own linked variables do, an unset variable is made again.
        if ((flags & TCL_TRACE_DESTROYED) && !(flags & TCL_INTERP_DESTROYED)) {
            ObjectBridge &bridge = ObjectBridge::of(interp);
            bridge.updateVariable(*link);
            bridge.traceLink(*link);
        }
        return nullptr;
    }
    // The link's own writes end here, as does a write after the object has gone, when the variable
    // is an ordinary one.
    if (link->updating || !link->object) {
        return nullptr;
    }
    Tcl_Obj *word = Tcl_GetVar2Ex(interp, name1, name2, TCL_GLOBAL_ONLY);
    if (!word) {
        return nullptr;
    }
    ObjectBridge &bridge = ObjectBridge::of(interp);
    QObject *object = link->object;
    const QMetaProperty property = link->property;
    if (!property.isWritable()) {
        // On a property that cannot be written, the message is picked up from the interpreter's
        // result after this call; the variable is then put back to the property's value and the
        // message returned.
        writeProperty(interp, object, property, word);
        const QByteArray message = toTclString(fromTclObj(Tcl_GetObjResult(interp)));
        Tcl_ResetResult(interp);
        link->updating = true;
        if (Tcl_Obj *shown = propertyToTcl(bridge, property, property.read(object))) {
            Tcl_SetVar2Ex(interp, name1, name2, shown, TCL_GLOBAL_ONLY);
        }
        link->updating = false;
        // One byte more than the message, for the terminating zero that the copy takes along.
        char *result = static_cast<char *>(ckalloc(unsigned(message.size()) + 1));
        std::memcpy(result, message.constData(), std::size_t(message.size()) + 1);
        return result;
    }
    // As a Tk widget's variable: text that does not convert (yet: "", "-",
    // "3.") stays as written and leaves the property as it is.
    QVariant value;
    Tcl_IncrRefCount(word);
    // Without an interpreter to report to, a failed conversion leaves no error behind in the
    // script's result.
    const bool converts = propertyValue(nullptr, property, word, value);
    Tcl_DecrRefCount(word);
    if (!converts) {
        return nullptr;
    }
    const std::uint64_t serial = link->serial;
    // Setters usually emit the notify signal; with the flag set, its receiver leaves the variable
    // alone until the comparison below.
    link->updating = true;
    const bool written = property.write(object, value);
    // The setter may have ended the link.
    const auto found = std::find_if(bridge.links.begin(), bridge.links.end(),
                                    [serial](const std::unique_ptr<Link> &candidate) { return candidate->serial == serial; });
    if (found == bridge.links.end() || !(*found)->object) {
        return nullptr;
    }
    // A value the setter refused or changed (a clamped range) shows as the property is.
    Tcl_Obj *shown = propertyToTcl(bridge, property, property.read(object));
    // Both sides go through the same conversion, so only a different value counts. If 150 is
    // clamped to 100, "100" differs from "150" and replaces it; if "0x10" converts to 16 and the
    // property reads 16, the variable keeps "0x10".
    Tcl_Obj *wanted = propertyToTcl(bridge, property, value);
    if (!shown || !wanted) {
        (*found)->updating = false;
        return nullptr;
    }
    Tcl_IncrRefCount(shown);
    Tcl_IncrRefCount(wanted);
    if (!written || std::strcmp(Tcl_GetString(shown), Tcl_GetString(wanted)) != 0) {
        Tcl_SetVar2Ex(interp, name1, name2, shown, TCL_GLOBAL_ONLY);
        // Traces set up after the link's (a Tk entry's) ran before it and
        // see no write made from inside a trace: they hear it once idle.
        if (bridge.pendingShows.empty()) {
            // A non-empty list means a call is already scheduled, so one idle call serves all the
            // links waiting.
            Tcl_DoWhenIdle(&ObjectBridge::showPropertiesWhenIdle, &bridge);
        }
        bridge.pendingShows.push_back(serial);
    }
    Tcl_DecrRefCount(shown);
    Tcl_DecrRefCount(wanted);
    (*found)->updating = false;
    return nullptr;
}

void ObjectBridge::showPropertiesWhenIdle(ClientData clientData)
{
    auto &bridge = *static_cast<ObjectBridge *>(clientData);
    // Emptied before the updates run, so that a link queued by one of them finds the list empty
    // and schedules a new idle call.
    const std::vector<std::uint64_t> serials = std::exchange(bridge.pendingShows, {});
    for (const std::uint64_t serial : serials) {
        const auto found = std::find_if(bridge.links.begin(), bridge.links.end(),
                                        [serial](const std::unique_ptr<Link> &candidate) { return candidate->serial == serial; });
        if (found != bridge.links.end()) {
            bridge.updateVariable(**found);
        }
    }
}

} // namespace Zolvan::Tcl::Host
