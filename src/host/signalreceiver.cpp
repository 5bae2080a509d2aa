/*
 * Connects a signal to a method index just past QObject's own, catches the call in qt_metacall()
 * and passes the raw arguments to the handler.
 */
#include "host/signalreceiver.h"

#include <utility>

namespace Zolvan::Tcl::Host {

SignalReceiver::SignalReceiver(QObject *sender, const QMetaMethod &signal, Handler handler)
    : handler(std::move(handler))
{
    // The receiving method is the first past QObject's own: qt_metacall() takes it.
    connection = QMetaObject::connect(sender, signal.methodIndex(), this, QObject::staticMetaObject.methodCount(), Qt::AutoConnection,
                                      nullptr);
}

SignalReceiver::~SignalReceiver()
{
    disconnectSignal();
}

void SignalReceiver::release(std::unique_ptr<SignalReceiver> receiver)
{
    receiver->disconnectSignal();
    if (receiver->running > 0) {
        receiver->released = true;
        // Ownership passes to qt_metacall(), which deletes the object once the outermost handler
        // has returned.
        receiver.release();
    }
}

void SignalReceiver::disconnectSignal()
{
    QObject::disconnect(connection);
    connection = QMetaObject::Connection();
}

int SignalReceiver::qt_metacall(QMetaObject::Call call, int id, void **args)
{
    // QObject lowers id by the count of its own methods, so the connected index arrives as 0.
    id = QObject::qt_metacall(call, id, args);
    if (id < 0 || call != QMetaObject::InvokeMetaMethod) {
        return id;
    }
    // A queued call may arrive after the disconnection.
    if (id == 0 && connection) {
        ++running;
        handler(args);
        // With nested calls, running goes from 2 to 1 first; only the outer return may delete.
        if (--running == 0 && released) {
            delete this;
        }
    }
    return -1;
}

} // namespace Zolvan::Tcl::Host
