#ifndef ZOLVAN_TCL_INTERPRETER_HOSTLISTING_H
#define ZOLVAN_TCL_INTERPRETER_HOSTLISTING_H

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <tcl.h>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

// What `help` lists beside the commands registered through the
// TclInterpreter that runs it: the commands and objects that the host made
// in the Tcl interpreter itself. Every copy of a TclInterpreter lists them,
// and they go with the Tcl interpreter, not with any one copy.
class HostListing
{
public:
    // The listing of @p interp, made on first use.
    static HostListing &of(Tcl_Interp *interp);

    HostListing(const HostListing &) = delete;
    HostListing &operator=(const HostListing &) = delete;

    void addCommand(const QString &name, const QString &description);
    void removeCommand(const QString &name);
    void addObject(const QString &name, const QString &className);
    void removeObject(const QString &name);
    // The words that follow @p subcommand of the object @p name (its
    // property names after "get"), for completion.
    void setMembers(const QString &name, const QString &subcommand, const QStringList &words);
    QStringList members(const QString &name, const QString &subcommand) const;

    const QMap<QString, QString> &commands() const { return commandDescriptions; }
    // Exposed name to class name.
    const QMap<QString, QString> &objects() const { return objectDescriptions; }
    // The longest name ever listed, as the command table keeps it.
    int longestNameLength() const { return longestName; }

private:
    HostListing() = default;
    static void interpDeleted(ClientData clientData, Tcl_Interp *interp);

    QMap<QString, QString> commandDescriptions;
    QMap<QString, QString> objectDescriptions;
    QHash<QString, QHash<QString, QStringList>> memberLists;
    int longestName = 0;
};

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan

#endif
