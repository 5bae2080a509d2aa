#ifndef ZOLVAN_TCL_HOST_POSTER_H
#define ZOLVAN_TCL_HOST_POSTER_H

#include "zolvantcl/host/posterror.h"
#include "zolvantcl/zolvantcl_export.h"

#include <QFuture>
#include <QString>
#include <QVariant>

#include <memory>

namespace Zolvan::Tcl::Host {

namespace Detail {
class PostTarget;
}

/**
 * Hands scripts to one interpreter from any thread: a small value, taken
 * with Interp::poster() on the interpreter's thread, then copied to workers.
 * @code
 * Host::Poster poster = tcl.poster();
 * std::thread worker([poster] {
 *     const QVariant answer = poster.post("expr {6*7}").result(); // 42
 * });
 * @endcode
 * A Poster holds the interpreter's thread and a token that tells whether
 * the interpreter is still there, never the interpreter itself, so it may
 * outlive the console and its interpreter. A default-constructed one refers
 * to no interpreter.
 */
class ZOLVANTCL_EXPORT Poster
{
public:
    Poster();

    /**
     * Queues @p script as an event of the interpreter's thread and returns
     * at once; safe from any thread. The script is evaluated at global level
     * when that thread next services Tcl's events: when the host is idle in
     * Qt's loop, or while a script waits (`vwait`, `update`, `gets stdin`),
     * in the order of posting; never in the middle of a running command,
     * whose safe points let the host paint but run no Tcl events. What it
     * writes to stdout and stderr shows in the console as any write does.
     *
     * The future resolves with the script's result (an integer as qint64, a
     * list as QVariantList, as Conversion<QVariant> reads it), or result()
     * throws PostError with Tcl's message, code and trace. When the
     * interpreter has gone, with its console, the future resolves with
     * "attempt to call eval in deleted interpreter" at once, and so do
     * scripts still queued when it goes.
     *
     * Waiting for the future on the interpreter's own thread would wait
     * forever: there, watch it with a QFutureWatcher. A host that disabled
     * the notifier (Notifier::TclNotifier::disable()) runs posted scripts
     * when it services Tcl's events itself (Tcl_DoOneEvent).
     */
    QFuture<QVariant> post(const QString &script) const;
    /** @p script in UTF-8. */
    QFuture<QVariant> post(const char *script) const;

private:
    friend class Interp;
    explicit Poster(std::shared_ptr<Detail::PostTarget> target);

    std::shared_ptr<Detail::PostTarget> targetObject;
};

} // namespace Zolvan::Tcl::Host

#endif
