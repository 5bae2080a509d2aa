#include "host/poster.h"
#include "host/poster_p.h"

#include "host/interp.h"

#include <QFutureInterface>

#include <exception>
#include <utility>

namespace Zolvan::Tcl::Host {

using Detail::PostTarget;

namespace {

// Tcl's own words for an interpreter that has gone.
Error interpreterGone()
{
    return Error("attempt to call eval in deleted interpreter", {QStringLiteral("TCL"), QStringLiteral("IDELETE")});
}

// The future of one posted script. Both the interpreter's thread and the
// posting one may find that it cannot run; whichever claims it first settles it.
class PostedResult
{
public:
    PostedResult() { promise.reportStarted(); }

    bool claim() { return !claimed.exchange(true); }
    void succeed(const QVariant &value)
    {
        promise.reportResult(value);
        promise.reportFinished();
    }
    void fail(const Error &error)
    {
        promise.reportException(PostError(error));
        promise.reportFinished();
    }

    QFutureInterface<QVariant> promise;

private:
    std::atomic<bool> claimed{false};
};

struct PostRequest {
    std::shared_ptr<PostTarget> target;
    QString script;
    std::shared_ptr<PostedResult> result;
};

// The Tcl event of one posted script: Tcl frees it, its request goes with it.
struct PostEvent {
    Tcl_Event header;
    PostRequest *request;
};

int runPostedScript(Tcl_Event *event, int flags)
{
    // Like a file event: not in `update idletasks`.
    if (!(flags & TCL_FILE_EVENTS)) {
        return 0;
    }
    const std::unique_ptr<PostRequest> request(reinterpret_cast<PostEvent *>(event)->request);
    PostedResult &result = *request->result;
    if (!result.claim()) {
        return 1;
    }
    if (!request->target->alive) {
        result.fail(interpreterGone());
        return 1;
    }
    try {
        // The script may delete the interpreter, its Interp and the target's hold on it.
        result.succeed(request->target->interp->eval<QVariant>(request->script));
    } catch (const Error &error) {
        result.fail(error);
    } catch (const std::exception &error) {
        result.fail(Error(error.what()));
    }
    return 1;
}

// Picks the queued scripts of the target given as @p clientData.
int discardPost(Tcl_Event *event, ClientData clientData)
{
    if (event->proc != &runPostedScript) {
        return 0;
    }
    auto *posted = reinterpret_cast<PostEvent *>(event);
    if (posted->request->target.get() != clientData) {
        return 0;
    }
    const std::unique_ptr<PostRequest> request(posted->request);
    if (request->result->claim()) {
        request->result->fail(interpreterGone());
    }
    return 1;
}

} // namespace

namespace Detail {

PostTarget::PostTarget(Interp *interp, Tcl_ThreadId thread)
    : interp(interp)
    , thread(thread)
{
}

void PostTarget::close()
{
    alive = false;
    // The event being run, if any, is not among them: Tcl clears its proc while it runs.
    Tcl_DeleteEvents(&discardPost, this);
}

} // namespace Detail

Poster::Poster() = default;

Poster::Poster(std::shared_ptr<PostTarget> target)
    : targetObject(std::move(target))
{
}

QFuture<QVariant> Poster::post(const QString &script) const
{
    const auto result = std::make_shared<PostedResult>();
    QFuture<QVariant> future = result->promise.future();
    if (!targetObject || !targetObject->alive) {
        result->claim();
        result->fail(interpreterGone());
        return future;
    }
    auto *event = reinterpret_cast<PostEvent *>(Tcl_Alloc(sizeof(PostEvent)));
    event->header.proc = &runPostedScript;
    event->header.nextPtr = nullptr;
    event->request = new PostRequest{targetObject, script, result};
    Tcl_ThreadQueueEvent(targetObject->thread, &event->header, TCL_QUEUE_TAIL);
    Tcl_ThreadAlert(targetObject->thread);
    // The interpreter may have gone since, and its thread may take no more
    // events: a script queued after the queue was cleared fails here.
    if (!targetObject->alive && result->claim()) {
        result->fail(interpreterGone());
    }
    return future;
}

QFuture<QVariant> Poster::post(const char *script) const
{
    return post(QString::fromUtf8(script));
}

} // namespace Zolvan::Tcl::Host
