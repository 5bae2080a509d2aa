#include "evaluation/interpretertree.h"

#include "evaluation/tclcancellation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace Zolvan {
namespace Tcl {
namespace Evaluation {

namespace {

constexpr char memberKey[] = "zolvan::interpreterTree";
// The global name a hidden command is exposed under while the owner's replaces it.
constexpr char replacingHiddenName[] = "zolvanTcl-replacing-hidden";

// A global command's name without its leading "::", as hidden commands are named.
const char *unqualified(const char *name)
{
    return std::strncmp(name, "::", 2) == 0 ? name + 2 : name;
}

// Whether @p word is @p subcommand or an abbreviation of it at least @p shortest long.
bool isSubcommand(Tcl_Obj *word, const char *subcommand, int shortest)
{
    int length = 0;
    const char *text = Tcl_GetStringFromObj(word, &length);
    return length >= shortest && size_t(length) <= std::strlen(subcommand) && std::strncmp(text, subcommand, size_t(length)) == 0;
}

enum class Watched { Create, Limit };

// An interpreter of the thread's that no script reaches, whose `interp` the
// tree's calls: kept hidden in the interpreter it replaces, Tcl's would show
// in `interp hidden` and take a name that a script may hide a command under.
thread_local Tcl_Interp *interpCommandHolder = nullptr;
thread_local bool interpCommandHolderDeleted = false;

void deleteInterpCommandHolder(ClientData)
{
    interpCommandHolderDeleted = true;
    Tcl_DeleteInterp(std::exchange(interpCommandHolder, nullptr));
}

// Tcl's `interp` command, or null once the thread's finalisation has deleted
// the holder; looked up at each call, as interpreters may outlive it.
Tcl_Command tclInterpCommand()
{
    if (!interpCommandHolder && !interpCommandHolderDeleted) {
        interpCommandHolder = Tcl_CreateInterp();
        Tcl_CreateThreadExitHandler(&deleteInterpCommandHolder, nullptr);
    }
    return interpCommandHolder ? Tcl_FindCommand(interpCommandHolder, "::interp", nullptr, TCL_GLOBAL_ONLY) : nullptr;
}

// Leaves the command of @p token to Tcl, without the tree's record or the
// delete procedure that would write to it.
void cutLoose(Tcl_Command token)
{
    Tcl_CmdInfo info;
    Tcl_GetCommandInfoFromToken(token, &info);
    info.objClientData = nullptr;
    info.deleteProc = nullptr;
    info.deleteData = nullptr;
    Tcl_SetCommandInfoFromToken(token, &info);
}

} // namespace

// One of the owner's commands in a child, until a script replaces or deletes it.
struct InterpreterTree::InstalledCommand {
    InterpreterTree *tree;
    std::size_t index;
    Tcl_Command token;
};

// One interpreter of the tree.
struct InterpreterTree::Member {
    Member(InterpreterTree *tree, Tcl_Interp *interp)
        : tree(tree)
        , interp(interp)
    {
    }

    InterpreterTree *const tree;
    Tcl_Interp *const interp;
    // The tree's `interp`, until a script deletes it.
    Tcl_Command interpCommand = nullptr;
    std::vector<std::unique_ptr<InstalledCommand>> commands;
};

InterpreterTree::InterpreterTree(Tcl_Interp *root, void *owner, Hooks hooks)
    : owner(owner)
    , hooks(std::move(hooks))
    , alive(root, this->hooks.blockCommands, this->hooks.longEventHandler, [this] { finishUnwinding(); })
{
    join(root);
}

InterpreterTree::~InterpreterTree()
{
    for (const std::unique_ptr<Member> &member : members) {
        Tcl_Interp *const interp = member->interp;
        // Without its delete procedure, so that the record stays until the loop is done.
        Tcl_SetAssocData(interp, memberKey, nullptr, nullptr);
        Tcl_DeleteAssocData(interp, memberKey);
        // It stays, calling Tcl's: the tree's callbacks find no tree. A
        // deleted interpreter deletes it when it is freed, after the member.
        if (const Tcl_Command ours = std::exchange(member->interpCommand, nullptr)) {
            cutLoose(ours);
        }
        // A deleted interpreter that still evaluates deletes the owner's
        // commands once it is freed, and runs none of them meanwhile.
        for (const std::unique_ptr<InstalledCommand> &command : member->commands) {
            if (!command->token) {
                continue;
            }
            if (Tcl_InterpDeleted(interp)) {
                cutLoose(command->token);
            } else {
                Tcl_DeleteCommandFromToken(interp, command->token);
            }
        }
    }
}

void *InterpreterTree::ownerOf(Tcl_Interp *interp)
{
    const auto *member = static_cast<Member *>(Tcl_GetAssocData(interp, memberKey, nullptr));
    return member ? member->tree->owner : nullptr;
}

void InterpreterTree::attach(Tcl_Interp *child)
{
    if (!Tcl_GetAssocData(child, memberKey, nullptr)) {
        join(child);
    }
}

Tcl_Interp *InterpreterTree::root() const
{
    return members.front()->interp;
}

TclKeepAlive &InterpreterTree::keepAlive()
{
    return alive;
}

const TclKeepAlive &InterpreterTree::keepAlive() const
{
    return alive;
}

void InterpreterTree::unwind()
{
    for (const std::unique_ptr<Member> &member : members) {
        // Only what runs: Tcl clears a cancellation once the interpreter has
        // unwound to its top level, and an idle child would fail its next command.
        if (member->interp != root() && Tcl_InterpActive(member->interp)) {
            Tcl_CancelEval(member->interp, nullptr, nullptr, TCL_CANCEL_UNWIND);
        }
    }
    alive.unwind();
    unwound = true;
}

void InterpreterTree::finishUnwinding()
{
    if (!unwound || alive.isActive()) {
        return;
    }
    unwound = false;
    for (const std::unique_ptr<Member> &member : members) {
        if (member->interp != root()) {
            resetCancellation(member->interp);
        }
    }
}

void InterpreterTree::join(Tcl_Interp *interp)
{
    members.push_back(std::make_unique<Member>(this, interp));
    Member &member = *members.back();
    Tcl_SetAssocData(interp, memberKey, &InterpreterTree::memberDeleted, &member);
    replaceInterpCommand(member);
    if (interp == members.front()->interp) {
        return;
    }
    alive.attach(interp);
    // Looking for hidden commands leaves errors in the result, which a host's
    // child that has run already may still need.
    const Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
    for (std::size_t index = 0; index < hooks.childCommands.size(); ++index) {
        installChildCommand(member, index);
    }
    Tcl_RestoreInterpState(interp, state);
    if (hooks.attached) {
        hooks.attached(interp);
    }
}

// Tcl has no call that makes a hidden command: a hidden one of the name is
// exposed under a name of the tree's, replaced there by the owner's, and
// that one is hidden in its place.
void InterpreterTree::installChildCommand(Member &member, std::size_t index)
{
    const Hooks::ChildCommand &command = hooks.childCommands[index];
    Tcl_Interp *const interp = member.interp;
    const char *const hiddenName = unqualified(command.name);
    const bool hidden = Tcl_ExposeCommand(interp, hiddenName, replacingHiddenName) == TCL_OK;
    if (!hidden && Tcl_IsSafe(interp) && !command.inSafeChildren) {
        return;
    }
    const std::string name = hidden ? std::string("::") + replacingHiddenName : std::string(command.name);
    member.commands.push_back(std::make_unique<InstalledCommand>(InstalledCommand{this, index, nullptr}));
    InstalledCommand *installed = member.commands.back().get();
    installed->token = Tcl_CreateObjCommand(interp, name.c_str(), &InterpreterTree::childCommand, installed,
                                            &InterpreterTree::childCommandDeleted);
    if (hidden && Tcl_HideCommand(interp, name.c_str(), hiddenName) != TCL_OK) {
        // Never left exposed under the tree's name.
        Tcl_DeleteCommandFromToken(interp, installed->token);
    }
}

// Tcl's `interp` goes on running in Tcl's non-recursive engine, as it does
// unreplaced; what it creates joins the tree once it has returned.
void InterpreterTree::replaceInterpCommand(Member &member)
{
    if (!Tcl_FindCommand(member.interp, "::interp", nullptr, TCL_GLOBAL_ONLY) || !tclInterpCommand()) {
        return;
    }
    member.interpCommand = Tcl_NRCreateCommand(member.interp, "::interp", &InterpreterTree::interpCommand,
                                               &InterpreterTree::interpNRCommand, &member, &InterpreterTree::interpCommandDeleted);
}

int InterpreterTree::interpCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    return Tcl_NRCallObjProc(interp, &InterpreterTree::interpNRCommand, clientData, objc, objv);
}

int InterpreterTree::interpNRCommand(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    const Tcl_Command tclInterp = tclInterpCommand();
    if (!tclInterp) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("invalid command name \"interp\"", -1));
        return TCL_ERROR;
    }
    // "cr" and "li" are the shortest abbreviations `interp` takes for them.
    if (objc > 1 && isSubcommand(objv[1], "create", 2)) {
        Tcl_NRAddCallback(interp, &InterpreterTree::interpCommandDone, reinterpret_cast<ClientData>(static_cast<std::intptr_t>(Watched::Create)), nullptr, nullptr, nullptr);
    } else if (objc > 3 && isSubcommand(objv[1], "limit", 2)) {
        Tcl_NRAddCallback(interp, &InterpreterTree::interpCommandDone, reinterpret_cast<ClientData>(static_cast<std::intptr_t>(Watched::Limit)), nullptr, nullptr, nullptr);
    }
    return Tcl_NRCmdSwap(interp, tclInterp, objc, objv, 0);
}

void InterpreterTree::interpCommandDeleted(ClientData clientData)
{
    static_cast<Member *>(clientData)->interpCommand = nullptr;
}

// The tree may have gone while the command ran: it is looked up again.
int InterpreterTree::interpCommandDone(ClientData data[], Tcl_Interp *interp, int result)
{
    const auto *parent = static_cast<Member *>(Tcl_GetAssocData(interp, memberKey, nullptr));
    if (result != TCL_OK || !parent) {
        return result;
    }
    if (static_cast<Watched>(reinterpret_cast<std::intptr_t>(data[0])) == Watched::Limit) {
        parent->tree->alive.limitsChanged();
    } else if (Tcl_Interp *child = Tcl_GetChild(interp, Tcl_GetString(Tcl_GetObjResult(interp)))) {
        parent->tree->attach(child);
    }
    return result;
}

void InterpreterTree::memberDeleted(ClientData clientData, Tcl_Interp *)
{
    auto *const member = static_cast<Member *>(clientData);
    std::vector<std::unique_ptr<Member>> &members = member->tree->members;
    members.erase(std::find_if(members.begin(), members.end(), [member](const std::unique_ptr<Member> &entry) { return entry.get() == member; }));
}

int InterpreterTree::childCommand(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    const auto *installed = static_cast<InstalledCommand *>(clientData);
    const Hooks::ChildCommand &command = installed->tree->hooks.childCommands[installed->index];
    return command.proc(command.clientData, interp, objc, objv);
}

void InterpreterTree::childCommandDeleted(ClientData clientData)
{
    static_cast<InstalledCommand *>(clientData)->token = nullptr;
}

} // namespace Evaluation
} // namespace Tcl
} // namespace Zolvan
