#ifndef ZOLVAN_TCL_HOST_SIGNALRECEIVER_H
#define ZOLVAN_TCL_HOST_SIGNALRECEIVER_H

#include <QMetaMethod>
#include <QObject>

#include <functional>
#include <memory>

namespace Zolvan::Tcl::Host {

/**
 * Receives one signal of any signature, as QSignalSpy does, and hands its
 * arguments to a function. It lives in the thread that creates it, so a
 * signal emitted in another thread is queued to it; the handler is told
 * whether the signal was emitted in its own thread, and so called at once.
 */
class SignalReceiver : public QObject
{
public:
    // The signal's arguments, as Qt passes them: args[1] is the first.
    using Handler = std::function<void(void **args, bool emittedHere)>;

    SignalReceiver(QObject *sender, const QMetaMethod &signal, Handler handler);
    ~SignalReceiver() override;

    // Cuts the connection and deletes @p receiver, once its handler has
    // returned when it runs now: a handler may end its own connection.
    static void release(std::unique_ptr<SignalReceiver> receiver);

    int qt_metacall(QMetaObject::Call call, int id, void **args) override;

private:
    void disconnectSignal();

    Handler handler;
    QMetaObject::Connection connection;
    QMetaObject::Connection emissionConnection;
    int running = 0;
    bool released = false;
};

} // namespace Zolvan::Tcl::Host

#endif
