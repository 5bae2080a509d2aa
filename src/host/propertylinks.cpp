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

namespace Zolvan::Tcl::Host {

using Detail::Connection;
using Detail::Exposure;
using Detail::Link;
using Interpreter::fromTclObj;
using Interpreter::newTclObj;
using Interpreter::toTclString;
using namespace Detail;

namespace {

const int linkTraceFlags = TCL_GLOBAL_ONLY | TCL_TRACE_WRITES | TCL_TRACE_UNSETS | TCL_TRACE_RESULT_DYNAMIC;

} // namespace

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
    l->serial = nextSerial++;
    l->varName = name;
    l->object = object;
    l->property = metaObject->property(index);
    links.push_back(std::move(link));
    if (l->property.hasNotifySignal()) {
        const std::uint64_t serial = l->serial;
        l->notify = std::make_unique<SignalReceiver>(object, l->property.notifySignal(), [this, serial](void **) {
            for (const std::unique_ptr<Link> &candidate : links) {
                if (candidate->serial == serial) {
                    updateVariable(*candidate);
                    return;
                }
            }
        });
    }
    const std::uint64_t serial = l->serial;
    l->destroyedConnection = QObject::connect(object, &QObject::destroyed, &context, [this, serial] { objectDestroyed(serial); });
    updateVariable(*l);
    traceLink(*l);
}

void ObjectBridge::traceLink(Link &link)
{
    link.traced = Tcl_TraceVar2(interp, link.varName.constData(), nullptr, linkTraceFlags, &ObjectBridge::linkTrace, &link) == TCL_OK;
}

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
// (a Tk -textvariable's among them) but not the link's own.
void ObjectBridge::updateVariable(Link &link)
{
    if (!link.object) {
        return;
    }
    Tcl_Obj *word = propertyToTcl(*this, link.property, link.property.read(link.object));
    const std::uint64_t serial = link.serial;
    const QByteArray name = link.varName;
    Tcl_Interp *const target = interp;
    Tcl_Preserve(target);
    link.updating = true;
    Tcl_IncrRefCount(word);
    Tcl_SetVar2Ex(target, name.constData(), nullptr, word, TCL_GLOBAL_ONLY);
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
}

char *ObjectBridge::linkTrace(ClientData clientData, Tcl_Interp *interp, const char *name1, const char *name2, int flags)
{
    auto *link = static_cast<Link *>(clientData);
    if (flags & TCL_TRACE_UNSETS) {
        link->traced = false;
        // As Tcl's own linked variables do, an unset variable is made again.
        if ((flags & TCL_TRACE_DESTROYED) && !(flags & TCL_INTERP_DESTROYED)) {
            ObjectBridge &bridge = ObjectBridge::of(interp);
            bridge.updateVariable(*link);
            bridge.traceLink(*link);
        }
        return nullptr;
    }
    if (link->updating || !link->object) {
        return nullptr;
    }
    Tcl_Obj *word = Tcl_GetVar2Ex(interp, name1, name2, TCL_GLOBAL_ONLY);
    if (!word) {
        return nullptr;
    }
    Tcl_IncrRefCount(word);
    const bool written = writeProperty(interp, link->object, link->property, word);
    Tcl_DecrRefCount(word);
    if (written) {
        return nullptr;
    }
    // The variable keeps the property's value; the write fails with the reason.
    const QByteArray message = toTclString(fromTclObj(Tcl_GetObjResult(interp)));
    Tcl_ResetResult(interp);
    link->updating = true;
    Tcl_SetVar2Ex(interp, name1, name2, propertyToTcl(ObjectBridge::of(interp), link->property, link->property.read(link->object)),
                  TCL_GLOBAL_ONLY);
    link->updating = false;
    char *result = static_cast<char *>(ckalloc(unsigned(message.size()) + 1));
    std::memcpy(result, message.constData(), std::size_t(message.size()) + 1);
    return result;
}

} // namespace Zolvan::Tcl::Host
