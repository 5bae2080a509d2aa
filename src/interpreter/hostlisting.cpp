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
    m_commands.insert(name, description);
    m_longestNameLength = std::max(m_longestNameLength, int(name.size()));
}

void HostListing::removeCommand(const QString &name)
{
    m_commands.remove(name);
}

void HostListing::addObject(const QString &name, const QString &className)
{
    m_objects.insert(name, className);
    m_longestNameLength = std::max(m_longestNameLength, int(name.size()));
}

void HostListing::removeObject(const QString &name)
{
    m_objects.remove(name);
    m_members.remove(name);
}

void HostListing::setMembers(const QString &name, const QString &subcommand, const QStringList &words)
{
    m_members[name].insert(subcommand, words);
}

QStringList HostListing::members(const QString &name, const QString &subcommand) const
{
    return m_members.value(name).value(subcommand);
}

} // namespace Interpreter
} // namespace Tcl
} // namespace Zolvan
