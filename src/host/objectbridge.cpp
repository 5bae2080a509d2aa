/*
 * Makes Qt objects usable as Tcl commands. Exposing an object records its public slots and
 * invokable methods by name, creates a Tcl command whose client data is that record, and lists the
 * members with the interpreter's HostListing. A call of the command is resolved to a subcommand or
 * a slot, and then runs a slot, reads or writes a property, or manages signal connections. An
 * exposure ends when its object is destroyed, its Tcl command is deleted or the bridge goes, and
 * all three meet in remove(), which therefore has to tolerate re-entry and calls still in
 * progress.
 */
#include "host/objectbridge.h"
#include "host/objectbridge_p.h"

#include "host/error.h"
#include "host/metavalue.h"
#include "host/tclerror.h"
#include "interpreter/hostlisting.h"
#include "interpreter/standardchannels.h"
#include "interpreter/tclstring.h"

#include <QMetaMethod>
#include <QMetaProperty>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Zolvan::Tcl::Host {

using Interpreter::fromTclObj;
using Interpreter::newTclObj;
using Interpreter::toTclString;
using namespace Detail;

namespace {

// The key under which the interpreter holds its bridge; find() and of() must use the same one, or
// of() would make a second bridge.
const char bridgeKey[] = "zolvan::host::objects";
// nameOf() appends the next serial, so with nextSerial at 7 the command becomes ::zolvan::object7.
const char generatedPrefix[] = "::zolvan::object";

// The subcommands of every exposed object, which win over its slots of the same names.
const char *const subcommands[] = {"call", "connect", "disconnect", "exists", "get", "set", nullptr};
// The values index the subcommands array, so both must keep the same order: "get" is found at 4,
// which is Get.
enum Subcommand { Call, Connect, Disconnect, Exists, Get, Set };

// Filled by the constructor and emptied by the destructor, in order of creation. It is per thread,
// as a Tcl interpreter belongs to the thread that made it.
thread_local std::vector<ObjectBridge *> threadBridges;

// Matches whole names only, so "get" gives 4 and "ge" gives -1. objectCommand() resolves prefixes
// itself and then asks again with the full name.
int subcommandIndex(const QByteArray &name)
{
    for (int i = 0; subcommands[i]; ++i) {
        if (name == subcommands[i]) {
            return i;
        }
    }
    return -1;
}

} // namespace

ObjectBridge::ObjectBridge(Tcl_Interp *interp)
    : interp(interp)
{
    threadBridges.push_back(this);
}

ObjectBridge::~ObjectBridge()
{
    // remove() erases the record from the vector, so the loops here take the last element until
    // none is left instead of iterating.
    while (!exposures.empty()) {
        remove(exposures.back().get());
    }
    while (!links.empty()) {
        removeLink(links.back().get());
    }
    // Queued events and idle calls outlive the object they were made for, and would otherwise
    // reach this bridge after its memory is freed.
    Tcl_DeleteEvents(&ObjectBridge::isOwnCallbackEvent, this);
    if (!pendingShows.empty()) {
        Tcl_CancelIdleCall(&ObjectBridge::showPropertiesWhenIdle, this);
    }
    threadBridges.erase(std::find(threadBridges.begin(), threadBridges.end(), this));
}

ObjectBridge *ObjectBridge::find(Tcl_Interp *interp)
{
    return static_cast<ObjectBridge *>(Tcl_GetAssocData(interp, bridgeKey, nullptr));
}

ObjectBridge &ObjectBridge::of(Tcl_Interp *interp)
{
    ObjectBridge *bridge = find(interp);
    if (!bridge) {
        bridge = new ObjectBridge(interp);
        // From here the interpreter owns the bridge: Tcl calls interpDeleted() when the
        // interpreter is deleted, and that frees it.
        Tcl_SetAssocData(interp, bridgeKey, &ObjectBridge::interpDeleted, bridge);
    }
    return *bridge;
}

const std::vector<ObjectBridge *> &ObjectBridge::ofThread()
{
    return threadBridges;
}

void ObjectBridge::interpDeleted(ClientData clientData, Tcl_Interp *)
{
    delete static_cast<ObjectBridge *>(clientData);
}

void ObjectBridge::expose(const QString &name, QObject *object)
{
    if (name.isEmpty()) {
        throw std::invalid_argument("an exposed object needs a name");
    }
    if (!object) {
        throw std::invalid_argument("expose() needs an object");
    }
    // Names are anchored at the global namespace, whatever namespace is current: "button" becomes
    // "::button", while "::ui::button" stays as it is.
    create(toTclString(name.startsWith(QLatin1String("::")) ? name : QLatin1String("::") + name), object);
}

// Builds the record, then the command, then the listing, and last the watch on the object's end.
// The exposures vector owns the result; the returned pointer stays valid when the vector grows,
// because the record is held on the heap.
Exposure *ObjectBridge::create(const QByteArray &qualifiedName, QObject *object)
{
    auto exposure = std::make_unique<Exposure>();
    Exposure *e = exposure.get();
    e->bridge = this;
    e->serial = nextSerial++;
    e->object = object;
    const QMetaObject *metaObject = object->metaObject();
    // QObject's own (deleteLater among them) stay the host's.
    for (int i = QObject::staticMetaObject.methodCount(); i < metaObject->methodCount(); ++i) {
        const QMetaMethod method = metaObject->method(i);
        if ((method.methodType() == QMetaMethod::Slot || method.methodType() == QMetaMethod::Method) &&
            method.access() == QMetaMethod::Public) {
            // Overloads share one entry: two slots called setValue give one name in methodNames
            // and two candidates for SlotMethod::call() to choose from.
            std::vector<SlotMethod> &overloads = e->methods[method.name()];
            if (overloads.empty()) {
                e->methodNames << QString::fromLatin1(method.name());
            }
            overloads.push_back(SlotMethod::of(metaObject, method));
        }
    }
    // Stored before the command is made, so that remove() can find and free the record if that
    // fails.
    exposures.push_back(std::move(exposure));

    // A command that already has this name is deleted first, which removes its exposure and its
    // listing entry through objectCommandDeleted(). The new entry must therefore be added only
    // after this call.
    e->command = Tcl_CreateObjCommand(interp, qualifiedName.constData(), &ObjectBridge::objectCommand, e, &ObjectBridge::objectCommandDeleted);
    // Tcl returns null when the interpreter is being deleted. listedName is still empty then, so
    // remove() leaves the listing alone.
    if (!e->command) {
        remove(e);
        throw Error(QStringLiteral("could not make the command \"%1\"").arg(QString::fromUtf8(qualifiedName)));
    }
    for (const char *const *subcommand = subcommands; *subcommand; ++subcommand) {
        e->dispatchNames << QString::fromLatin1(*subcommand);
    }
    // A slot named like a subcommand must not be added twice: with "get" in the list two times,
    // the prefix "ge" would count as ambiguous.
    for (const QString &method : std::as_const(e->methodNames)) {
        if (!e->dispatchNames.contains(method)) {
            e->dispatchNames << method;
        }
    }
    e->dispatchNames.sort();
    // A second copy of the token, since command is set to null before remove() needs the key for
    // byCommand.
    e->commandKey = e->command;
    // Drops the leading "::", so "::ui::button" is listed as "ui::button".
    e->listedName = QString::fromUtf8(qualifiedName.mid(2));
    Interpreter::HostListing &listing = Interpreter::HostListing::of(interp);
    listing.addObject(e->listedName, QString::fromLatin1(metaObject->className()));
    QStringList readable;
    QStringList writable;
    for (int i = 0; i < metaObject->propertyCount(); ++i) {
        const QMetaProperty property = metaObject->property(i);
        readable << QString::fromLatin1(property.name());
        if (property.isWritable()) {
            writable << readable.back();
        }
    }
    QStringList signalNames;
    // Unlike the slots above, signals are taken from index 0, so those inherited from QObject,
    // such as destroyed, are offered too.
    for (int i = 0; i < metaObject->methodCount(); ++i) {
        const QMetaMethod method = metaObject->method(i);
        if (method.methodType() == QMetaMethod::Signal && !signalNames.contains(QString::fromLatin1(method.name()))) {
            signalNames << QString::fromLatin1(method.name());
        }
    }
    QStringList slotNames = e->methodNames;
    readable.sort();
    writable.sort();
    signalNames.sort();
    slotNames.sort();
    listing.setMembers(e->listedName, QString(), e->dispatchNames);
    listing.setMembers(e->listedName, QStringLiteral("get"), readable);
    listing.setMembers(e->listedName, QStringLiteral("set"), writable);
    listing.setMembers(e->listedName, QStringLiteral("connect"), signalNames);
    listing.setMembers(e->listedName, QStringLiteral("call"), slotNames);
    byCommand.insert(e->command, e);
    const std::uint64_t serial = e->serial;
    // The lambda holds the serial and not the record's address. For an object in another thread
    // the call is queued, and the exposure may be gone when it arrives; an unknown serial then
    // simply matches nothing.
    e->destroyedConnection = QObject::connect(object, &QObject::destroyed, &context, [this, serial] { objectDestroyed(serial); });
    return e;
}

// Ends an exposure from whichever side it began. Deleting the Tcl command below calls
// objectCommandDeleted(), which comes back here; the removing flag makes that inner call return at
// once.
void ObjectBridge::remove(Exposure *exposure)
{
    if (exposure->removing) {
        return;
    }
    exposure->removing = true;
    if (!exposure->listedName.isEmpty() && !Tcl_InterpDeleted(interp)) {
        Interpreter::HostListing::of(interp).removeObject(exposure->listedName);
    }
    QObject::disconnect(exposure->destroyedConnection);
    byCommand.remove(exposure->commandKey);
    for (std::unique_ptr<Connection> &connection : exposure->connections) {
        SignalReceiver::release(std::move(connection->receiver));
    }
    exposure->connections.clear();
    if (exposure->command) {
        // The member is cleared before Tcl runs the delete callback, so the token cannot be
        // deleted a second time.
        Tcl_DeleteCommandFromToken(interp, std::exchange(exposure->command, nullptr));
    }
    const auto found = std::find_if(exposures.begin(), exposures.end(),
                                    [exposure](const std::unique_ptr<Exposure> &e) { return e.get() == exposure; });
    if (found != exposures.end()) {
        // Taken out of the vector first, then freed at the end of this block, unless a call is
        // still running. If a slot destroys its own object, running is 1 here, so the record is
        // released and objectCommand() deletes it afterwards.
        std::unique_ptr<Exposure> kept = std::move(*found);
        exposures.erase(found);
        // A slot that runs keeps its record until it returns.
        if (exposure->running > 0) {
            kept.release();
        }
    }
}

// Exposures are searched before links and the first match ends the search, so an exposure and a
// link must never share a serial. Each removal changes the vector being walked, hence the
// immediate return.
void ObjectBridge::objectDestroyed(std::uint64_t serial)
{
    for (const std::unique_ptr<Exposure> &exposure : exposures) {
        if (exposure->serial == serial) {
            remove(exposure.get());
            return;
        }
    }
    for (const std::unique_ptr<Link> &link : links) {
        if (link->serial == serial) {
            removeLink(link.get());
            return;
        }
    }
}

void ObjectBridge::objectCommandDeleted(ClientData clientData)
{
    auto *exposure = static_cast<Exposure *>(clientData);
    // Tcl is already deleting this command, so the token is dropped before remove() could try to
    // delete it again.
    exposure->command = nullptr;
    exposure->bridge->remove(exposure);
}

QObject *ObjectBridge::objectOf(Tcl_Command token) const
{
    // A null or unknown token gives null, so any command of the interpreter may be asked about.
    const Exposure *exposure = token ? byCommand.value(token) : nullptr;
    return exposure ? exposure->object.data() : nullptr;
}

// An exposure whose command is already gone does not count, even while its record is still in the
// vector during removal.
bool ObjectBridge::exposes(const QObject *object) const
{
    return std::any_of(exposures.begin(), exposures.end(),
                       [object](const std::unique_ptr<Exposure> &exposure) { return exposure->object == object && exposure->command; });
}

// Gives an empty word for a null object. If the object has several names, the oldest exposure that
// still has its command wins.
Tcl_Obj *ObjectBridge::nameOf(QObject *object)
{
    if (!object) {
        return Tcl_NewObj();
    }
    Exposure *exposure = nullptr;
    for (const std::unique_ptr<Exposure> &candidate : exposures) {
        if (candidate->object == object && candidate->command) {
            exposure = candidate.get();
            break;
        }
    }
    if (!exposure) {
        // create() takes the same serial for the record, so the number in the name is the
        // exposure's own.
        exposure = create(generatedPrefix + QByteArray::number(qulonglong(nextSerial)), object);
    }
    Tcl_Obj *name = Tcl_NewObj();
    // Asks Tcl for the name instead of using the stored one, so a command renamed by a script is
    // reported under its present name.
    Tcl_GetCommandFullName(interp, exposure->command, name);
    return name;
}

int ObjectBridge::objectCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    auto *exposure = static_cast<Exposure *>(clientData);
    if (objc < 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "subcommand ?arg ...?");
        return TCL_ERROR;
    }
    // As Tcl's ensembles do: a subcommand, else a slot, by its name or a
    // unique prefix; the subcommands win over slots of the same names.
    int length = 0;
    const char *word = Tcl_GetStringFromObj(objv[1], &length);
    // Borrows the bytes of the word without copying; it serves only for the lookups below, before
    // any slot runs.
    QByteArray name = QByteArray::fromRawData(word, length);
    int subcommand = subcommandIndex(name);
    auto slot = exposure->methods.constFind(name);
    // Prefixes are tried only when no whole name matches. With slots show and showAll, "show" runs
    // show, "showA" runs showAll, and "sho" is an error.
    if (subcommand < 0 && slot == exposure->methods.constEnd()) {
        const QString typed = QString::fromUtf8(word, length);
        QStringList candidates;
        for (const QString &candidate : std::as_const(exposure->dispatchNames)) {
            if (candidate.startsWith(typed)) {
                candidates << candidate;
            }
        }
        if (candidates.size() != 1 || typed.isEmpty()) {
            return setTclError(interp,
                               QStringLiteral("unknown or ambiguous subcommand \"%1\": must be %2").arg(typed, choiceList(exposure->dispatchNames)),
                               errorCodeOf({"TCL", "LOOKUP", "SUBCOMMAND", QByteArray(word, length)}));
        }
        name = candidates.front().toLatin1();
        subcommand = subcommandIndex(name);
        slot = exposure->methods.constFind(name);
    }
    ObjectBridge &bridge = *exposure->bridge;
    // Answered before the check for a destroyed object, since this is how a script asks. An object
    // in another thread can be gone while the queued notice that removes its command is still
    // waiting.
    if (subcommand == Exists) {
        if (objc != 2) {
            Tcl_WrongNumArgs(interp, 2, objv, nullptr);
            return TCL_ERROR;
        }
        Tcl_SetObjResult(interp, Tcl_NewBooleanObj(!exposure->object.isNull()));
        return TCL_OK;
    }
    if (!exposure->object) {
        return setTclError(interp, QStringLiteral("object \"%1\" has been destroyed").arg(wordText(objv[0])),
                    errorCodeOf({"ZOLVAN", "OBJECT", "DESTROYED"}));
    }
    // Keeps the record, and the overloads that slot points into, alive if the call leads to
    // remove().
    ++exposure->running;
    int code = TCL_ERROR;
    try {
        switch (subcommand) {
        case -1:
            // The number is the index of the slot's first argument: 2 for "obj show 5", and 3 when
            // call() handles "obj call show 5".
            code = SlotMethod::call(interp, exposure->object.data(), slot.value(), 2, objc, objv);
            break;
        case Call:
            code = bridge.call(*exposure, objc, objv);
            break;
        case Connect:
            code = bridge.connect(*exposure, objc, objv);
            break;
        case Disconnect:
            code = bridge.disconnect(*exposure, objc, objv);
            break;
        case Get:
            code = bridge.getProperty(*exposure, objc, objv);
            break;
        // Only Set is left here, as Exists has returned above.
        default:
            code = bridge.setProperty(*exposure, objc, objv);
            break;
        }
    } catch (const std::exception &exception) {
        // A C++ exception must not unwind through Tcl's C frames, so it becomes an ordinary Tcl
        // error.
        code = setTclError(interp, QString::fromUtf8(exception.what()), errorCodeOf({"ZOLVAN", "CXX"}));
    }
    // Calls can nest, so only the outermost one frees a removed record; until then remove() has
    // left it without an owner.
    if (--exposure->running == 0 && exposure->removing) {
        delete exposure;
    }
    return code;
}
// Reaches slots that a subcommand hides: "obj call get" runs a slot named get, where "obj get"
// reads a property. The slot's name must be complete here, as prefixes are not resolved.
int ObjectBridge::call(Exposure &exposure, int objc, Tcl_Obj *const objv[])
{
    if (objc < 3) {
        Tcl_WrongNumArgs(interp, 2, objv, "slot ?arg ...?");
        return TCL_ERROR;
    }
    int length = 0;
    const char *slotName = Tcl_GetStringFromObj(objv[2], &length);
    const auto found = exposure.methods.constFind(QByteArray::fromRawData(slotName, length));
    if (found == exposure.methods.constEnd()) {
        return badName(interp, "slot", objv[2], exposure.methodNames);
    }
    return SlotMethod::call(interp, exposure.object.data(), found.value(), 3, objc, objv);
}

int ObjectBridge::getProperty(Exposure &exposure, int objc, Tcl_Obj *const objv[])
{
    if (objc != 3) {
        Tcl_WrongNumArgs(interp, 2, objv, "property");
        return TCL_ERROR;
    }
    const QMetaProperty property = propertyNamed(interp, exposure.object, objv[2]);
    if (!property.isValid()) {
        return TCL_ERROR;
    }
    Tcl_Obj *value = propertyToTcl(*this, property, property.read(exposure.object));
    // Null means that the property's type has no Tcl form, which is reported as an error and not
    // as an empty value.
    if (!value) {
        return cannotConvert(interp, property.userType());
    }
    Tcl_SetObjResult(interp, value);
    return TCL_OK;
}

int ObjectBridge::setProperty(Exposure &exposure, int objc, Tcl_Obj *const objv[])
{
    if (objc != 4) {
        Tcl_WrongNumArgs(interp, 2, objv, "property value");
        return TCL_ERROR;
    }
    const QMetaProperty property = propertyNamed(interp, exposure.object, objv[2]);
    // The order matters: an invalid property is never written, and either failure has already left
    // its message in the interpreter.
    if (!property.isValid() || !writeProperty(interp, exposure.object, property, objv[3])) {
        return TCL_ERROR;
    }
    // A successful set returns an empty result, whatever the write left behind.
    Tcl_ResetResult(interp);
    return TCL_OK;
}

} // namespace Zolvan::Tcl::Host
