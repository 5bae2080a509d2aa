#ifndef ZOLVAN_TCL_HOST_OBJECTBRIDGE_H
#define ZOLVAN_TCL_HOST_OBJECTBRIDGE_H

#include <QByteArray>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <tcl.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Zolvan::Tcl::Host {

namespace Detail {
struct Exposure;
struct Link;
struct Connection;
} // namespace Detail

/**
 * The host's QObjects in one Tcl interpreter: each exposed name is a
 * command that dispatches as an ensemble does (without an ensemble's cost)
 * over the object's slots, properties and signals, and linked
 * variables follow properties. It goes with the interpreter, and with it
 * every connection and link it made; an object's own go with the object.
 */
class ObjectBridge
{
public:
    /** The bridge of @p interp, made on first use. */
    static ObjectBridge &of(Tcl_Interp *interp);
    /** The bridge of @p interp, or null when it has none yet. */
    static ObjectBridge *find(Tcl_Interp *interp);
    /** The bridges of this thread, the oldest first. */
    static const std::vector<ObjectBridge *> &ofThread();

    ObjectBridge(const ObjectBridge &) = delete;
    ObjectBridge &operator=(const ObjectBridge &) = delete;

    Tcl_Interp *tclInterp() const { return interp; }

    void expose(const QString &name, QObject *object);
    void link(const QString &varName, QObject *object, const QByteArray &property);

    // The object of the exposed command @p token, or null.
    QObject *objectOf(Tcl_Command token) const;
    bool exposes(const QObject *object) const;
    // The name @p object is exposed under, exposed first when it is not.
    Tcl_Obj *nameOf(QObject *object);

private:
    friend struct Detail::Exposure;
    friend struct Detail::Link;
    friend struct Detail::Connection;

    explicit ObjectBridge(Tcl_Interp *interp);
    ~ObjectBridge();

    static void interpDeleted(ClientData clientData, Tcl_Interp *interp);
    static int objectCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
    static void objectCommandDeleted(ClientData clientData);
    static char *linkTrace(ClientData clientData, Tcl_Interp *interp, const char *name1, const char *name2, int flags);
    static void showPropertiesWhenIdle(ClientData clientData);
    static int callbackEvent(Tcl_Event *event, int flags);
    static int isOwnCallbackEvent(Tcl_Event *event, ClientData clientData);

    Detail::Exposure *create(const QByteArray &qualifiedName, QObject *object);
    void remove(Detail::Exposure *exposure);
    void objectDestroyed(std::uint64_t serial);
    void removeLink(Detail::Link *link);
    void traceLink(Detail::Link &link);

    int call(Detail::Exposure &exposure, int objc, Tcl_Obj *const objv[]);
    int getProperty(Detail::Exposure &exposure, int objc, Tcl_Obj *const objv[]);
    int setProperty(Detail::Exposure &exposure, int objc, Tcl_Obj *const objv[]);
    int connect(Detail::Exposure &exposure, int objc, Tcl_Obj *const objv[]);
    int disconnect(Detail::Exposure &exposure, int objc, Tcl_Obj *const objv[]);

    void signalFired(Detail::Connection &connection, void **args, bool emittedHere);
    void runCallback(Tcl_Obj *command, const QByteArray &signalName);
    bool updateVariable(Detail::Link &link, int flags = 0);

    Tcl_Interp *const interp;
    // Lives in the interpreter's thread: what objects in other threads
    // report of their end is queued to it.
    QObject context;
    std::uint64_t nextSerial = 1;
    std::uint64_t nextConnection = 1;
    std::vector<std::unique_ptr<Detail::Exposure>> exposures;
    QHash<Tcl_Command, Detail::Exposure *> byCommand;
    std::vector<std::unique_ptr<Detail::Link>> links;
    // The links whose variables show their properties again once idle.
    std::vector<std::uint64_t> pendingShows;
};

} // namespace Zolvan::Tcl::Host

#endif
