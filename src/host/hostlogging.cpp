/*
 * Defines the host's logging category, with debug messages off by default.
 */
#include "host/hostlogging.h"

namespace Zolvan::Tcl::Host {

Q_LOGGING_CATEGORY(lcHost, "zolvan.tcl.host", QtInfoMsg)

} // namespace Zolvan::Tcl::Host
