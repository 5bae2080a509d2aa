#ifndef ZOLVAN_TCL_HOST_HOSTLOGGING_H
#define ZOLVAN_TCL_HOST_HOSTLOGGING_H

#include <QLoggingCategory>

namespace Zolvan::Tcl::Host {

// "zolvan.tcl.host": a typed command whose listing in `help` could
// not be removed as the command went.
// Debug messages only, so nothing is printed unless the host turns the
// category on (QT_LOGGING_RULES="zolvan.tcl.host.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcHost)

} // namespace Zolvan::Tcl::Host

#endif
