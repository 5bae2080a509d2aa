#include "host/signalreceiver.h"

#include <utility>

namespace Zolvan::Tcl::Host {

namespace {

// The arguments of the signal that is being emitted in this thread now.
thread_local void **emittedArgs = nullptr;

// Called directly in the emitting thread just before a receiver, it marks
// the emission's arguments: a receiver called with the same ones was
// called at once, not through the event loop. It never goes, so that a
// signal of another thread never calls into a deleted object.
class EmissionMarker : public QObject
{
public:
    int qt_metacall(QMetaObject::Call call, int id, void **args) override
    {
        id = QObject::qt_metacall(call, id, args);
        if (id == 0 && call == QMetaObject::InvokeMetaMethod) {
            emittedArgs = args;
        }
        return -1;
    }
};

EmissionMarker *emissionMarker()
{
    static EmissionMarker *const marker = new EmissionMarker;
    return marker;
}

} // namespace

SignalReceiver::SignalReceiver(QObject *sender, const QMetaMethod &signal, Handler handler)
    : handler(std::move(handler))
{
    // The receiving method is the first past QObject's own: qt_metacall() takes it.
    emissionConnection = QMetaObject::connect(sender, signal.methodIndex(), emissionMarker(), QObject::staticMetaObject.methodCount(),
                                              Qt::DirectConnection, nullptr);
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
    QObject::disconnect(emissionConnection);
    QObject::disconnect(connection);
    connection = QMetaObject::Connection();
}

int SignalReceiver::qt_metacall(QMetaObject::Call call, int id, void **args)
{
    id = QObject::qt_metacall(call, id, args);
    if (id < 0 || call != QMetaObject::InvokeMetaMethod) {
        return id;
    }
    // A queued call may arrive after the disconnection.
    if (id == 0 && connection) {
        const bool emittedHere = emittedArgs == args;
        emittedArgs = nullptr;
        ++running;
        handler(args, emittedHere);
        if (--running == 0 && released) {
            delete this;
        }
    }
    return -1;
}

} // namespace Zolvan::Tcl::Host
