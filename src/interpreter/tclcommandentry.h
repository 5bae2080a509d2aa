#ifndef ZOLVAN_TCL_INTERPRETER_TCLCOMMANDENTRY_H
#define ZOLVAN_TCL_INTERPRETER_TCLCOMMANDENTRY_H

#include <QString>

#include <tcl.h>

#include <stdexcept>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

/**
 * Binds one Tcl command to a member operation of an owner object.
 *
 * Register it with dispatch() as the command procedure and the entry's own
 * address as client data; the entry must therefore stay at one address for
 * as long as its Tcl command exists. @p Argv is `const char **` for a
 * string-form command and `Tcl_Obj *const *` for an object-form one.
 */
template<typename Owner, typename Argv>
class TclCommandEntry
{
public:
    /** The owner's member operation that runs the command. */
    using Handler = int (Owner::*)(void *clientData, Tcl_Interp *interp, int argc, Argv argv);

    /** Throws std::invalid_argument when @p cmdName is empty. */
    TclCommandEntry(Owner *owner, Handler handler, const QString &cmdName, const QString &description)
        : owner(owner)
        , handler(handler)
        , commandName(cmdName)
        , commandDescription(description)
    {
        if (cmdName.isEmpty()) {
            throw std::invalid_argument("cmdName cannot be null or empty");
        }
    }

    /** The Tcl command's name. */
    QString name() const { return commandName; }
    /** What `help` lists for the command. */
    QString description() const { return commandDescription; }

    /** A Tcl command procedure that hands the call to the entry given as client data. */
    static int dispatch(ClientData clientData, Tcl_Interp *interp, int argc, Argv argv)
    {
        auto *entry = static_cast<TclCommandEntry *>(clientData);
        return (entry->owner->*(entry->handler))(clientData, interp, argc, argv);
    }

private:
    Owner *owner;
    Handler handler;
    QString commandName;
    QString commandDescription;
};

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan

#endif
