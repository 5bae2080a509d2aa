#include "interpreter/hostlisting.h"

#include <algorithm>

namespace Zolvan {
namespace Tcl {
namespace Interpreter {

namespace {
const char listingKey[] = "zolvan::host::listing";
}

HostListing &HostListing::of(Tcl_Interp *interp)
{
    auto *listing = static_cast<HostListing *>(Tcl_GetAssocData(interp, listingKey, nullptr));
    if (!listing) {
        listing = new HostListing;
        Tcl_SetAssocData(interp, listingKey, &HostListing::interpDeleted, listing);
    }
    return *listing;
}

void HostListing::interpDeleted(ClientData clientData, Tcl_Interp *)
{
    delete static_cast<HostListing *>(clientData);
}

void HostListing::addCommand(const QString &name, const QString &description)
{
    commandDescriptions.insert(name, description);
    longestName = std::max(longestName, int(name.size()));
}

void HostListing::removeCommand(const QString &name)
{
    commandDescriptions.remove(name);
}

void HostListing::addObject(const QString &name, const QString &className)
{
    objectDescriptions.insert(name, className);
    longestName = std::max(longestName, int(name.size()));
}

void HostListing::removeObject(const QString &name)
{
    objectDescriptions.remove(name);
    memberLists.remove(name);
}

void HostListing::setMembers(const QString &name, const QString &subcommand, const QStringList &words)
{
    memberLists[name].insert(subcommand, words);
}

QStringList HostListing::members(const QString &name, const QString &subcommand) const
{
    return memberLists.value(name).value(subcommand);
}

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan
