#ifndef ZOLVAN_TCL_EVALUATION_INTERPRETERTREE_H
#define ZOLVAN_TCL_EVALUATION_INTERPRETERTREE_H

#include "evaluation/tclkeepalive.h"

#include <tcl.h>

#include <functional>
#include <memory>
#include <vector>

namespace Zolvan {
namespace Tcl {
namespace Evaluation {

// The interpreters one owner (a console) runs Tcl in: its own, and every
// child attached to it. Each of them keeps the host alive at its safe points
// (TclKeepAlive), is unwound by the owner's Stop, and has the owner's `exit`.
// A child made by `interp create` in an interpreter of the tree (a script's,
// a package's, an event handler's, or the host's through a script) is
// attached as it is made; one the host makes with Tcl_CreateChild is
// attached by attach(): Tcl tells nobody of a child made from C. Tcl's
// `interp` command of each interpreter gives way to one that attaches what
// it creates and calls Tcl's through Tcl's non-recursive engine, so scripts
// see no difference.
class InterpreterTree
{
public:
    struct Hooks {
        // As TclKeepAlive takes them.
        std::function<void(bool)> blockCommands;
        std::function<void(bool)> longEventHandler;
        // Commands of the owner's that every attached child gets in place of
        // Tcl's (the owner's `exit`, its `bgerror`). Where the child holds a
        // hidden command of the name (Tcl hides `exit` from a safe
        // interpreter), the owner's takes its place and stays hidden.
        struct ChildCommand {
            // In the global namespace.
            const char *name;
            Tcl_ObjCmdProc *proc;
            ClientData clientData;
            // Whether a safe child without a hidden command of the name gets it.
            bool inSafeChildren;
        };
        std::vector<ChildCommand> childCommands;
        // A child has joined the tree, before anything runs in it.
        std::function<void(Tcl_Interp *)> attached;
    };

    // @p owner is what ownerOf() answers for every interpreter of the tree.
    InterpreterTree(Tcl_Interp *root, void *owner, Hooks hooks);
    ~InterpreterTree();
    InterpreterTree(const InterpreterTree &) = delete;
    InterpreterTree &operator=(const InterpreterTree &) = delete;

    // The owner of the tree @p interp belongs to, or null.
    static void *ownerOf(Tcl_Interp *interp);

    // Attaches @p child, a child of an interpreter of the tree.
    void attach(Tcl_Interp *child);
    Tcl_Interp *root() const;
    TclKeepAlive &keepAlive();
    const TclKeepAlive &keepAlive() const;
    // Cancels whatever the children evaluate (the owner cancels its own
    // interpreter's evaluation) and brings the next safe point on at once.
    // Tcl's cancellation of the owner's interpreter reaches every child,
    // running or idle, and an idle one would fail every command from then
    // on: once nothing of the tree evaluates (the keep-alive disarms), the
    // children that unwind() cancelled are reset.
    void unwind();

private:
    struct Member;

    static int interpCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
    static int interpNRCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
    static int interpCommandDone(ClientData data[], Tcl_Interp *interp, int result);
    static void interpCommandDeleted(ClientData clientData);
    static void memberDeleted(ClientData clientData, Tcl_Interp *interp);
    struct InstalledCommand;
    static int childCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
    static void childCommandDeleted(ClientData clientData);
    void finishUnwinding();
    void join(Tcl_Interp *interp);
    void installChildCommand(Member &member, std::size_t index);
    void replaceInterpCommand(Member &member);

    void *const owner;
    const Hooks hooks;
    TclKeepAlive alive;
    // The root first.
    std::vector<std::unique_ptr<Member>> members;
    // Set by unwind() until the children have been reset.
    bool unwound = false;
};

} // namespace Evaluation
} // namespace Tcl
} // namespace Zolvan

#endif
