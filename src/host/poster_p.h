#ifndef ZOLVAN_TCL_HOST_POSTER_P_H
#define ZOLVAN_TCL_HOST_POSTER_P_H

#include <tcl.h>

#include <atomic>

namespace Zolvan::Tcl::Host {

class Interp;

namespace Detail {

// What every Poster of one Interp refers to. Other threads read only
// `thread` and `alive`; `interp` is used on the interpreter's thread, where
// `alive` changes, and only while it is true.
class PostTarget
{
public:
    PostTarget(Interp *interp, Tcl_ThreadId thread);
    PostTarget(const PostTarget &) = delete;
    PostTarget &operator=(const PostTarget &) = delete;

    // On the interpreter's thread as its Interp goes: later posts fail at
    // once, and the scripts still queued fail now.
    void close();

    Interp *const interp;
    const Tcl_ThreadId thread;
    std::atomic<bool> alive{true};
};

} // namespace Detail
} // namespace Zolvan::Tcl::Host

#endif
