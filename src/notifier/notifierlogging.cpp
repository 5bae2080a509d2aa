#include "notifier/notifierlogging.h"

namespace Zolvan {
namespace Tcl {
namespace Notifier {

Q_LOGGING_CATEGORY(lcNotifier, "zolvan.tcl.notifier", QtInfoMsg)

} // namespace Notifier
} // namespace Tcl
} // namespace Zolvan
