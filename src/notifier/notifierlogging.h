#ifndef ZOLVAN_TCL_NOTIFIER_NOTIFIERLOGGING_H
#define ZOLVAN_TCL_NOTIFIER_NOTIFIERLOGGING_H

#include <QLoggingCategory>

namespace Zolvan {
namespace Tcl {
namespace Notifier {

// "zolvan.tcl.notifier": why Tcl's events are not serviced from Qt's
// loop, or a thread's own wait failed.
// Debug messages only, so nothing is printed unless the host turns the
// category on (QT_LOGGING_RULES="zolvan.tcl.notifier.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcNotifier)

} // namespace Notifier
} // namespace Tcl
} // namespace Zolvan

#endif
