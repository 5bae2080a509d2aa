#ifndef ZOLVAN_TCL_HOST_OBJECTBRIDGE_P_H
#define ZOLVAN_TCL_HOST_OBJECTBRIDGE_P_H

#include "host/signalreceiver.h"
#include "host/slotmethod.h"

#include <QHash>
#include <QMetaObject>
#include <QMetaProperty>
#include <QPointer>
#include <QStringList>

#include <tcl.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Zolvan::Tcl::Host {

class ObjectBridge;

namespace Detail {

struct Connection;

struct Exposure {
    ObjectBridge *bridge = nullptr;
    std::uint64_t serial = 0;
    QPointer<QObject> object;
    Tcl_Command command = nullptr;
    // The command's token as it was made, also once the command is gone.
    Tcl_Command commandKey = nullptr;
    QHash<QByteArray, std::vector<SlotMethod>> methods;
    QStringList methodNames;
    // The subcommands and slots the command takes, sorted.
    QStringList dispatchNames;
    // Its name in help's listing, as it was exposed.
    QString listedName;
    std::vector<std::unique_ptr<Connection>> connections;
    QMetaObject::Connection destroyedConnection;
    int running = 0;
    bool removing = false;
};

struct Connection {
    std::uint64_t serial = 0;
    QByteArray id;
    QByteArray signalName;
    QMetaMethod signal;
    // The command prefix, held with a reference.
    Tcl_Obj *prefix = nullptr;
    std::unique_ptr<SignalReceiver> receiver;

    ~Connection()
    {
        if (prefix) {
            Tcl_DecrRefCount(prefix);
        }
    }
};

struct Link {
    std::uint64_t serial = 0;
    QByteArray varName;
    QPointer<QObject> object;
    QMetaProperty property;
    std::unique_ptr<SignalReceiver> notify;
    QMetaObject::Connection destroyedConnection;
    // Set while the link itself writes the variable.
    bool updating = false;
    bool traced = false;
};


} // namespace Detail
} // namespace Zolvan::Tcl::Host

#endif
