/*
 * Counts lines by their line breaks and joins them with one, except that an empty pending command
 * has no lines at all.
 */
#include "console/prompt/pendingcommand.h"

namespace Zolvan {
namespace Tcl {
namespace Console {

int lineCountOf(const QString &command)
{
    return command.count(QLatin1Char('\n')) + 1;
}

int PendingCommand::lineCount() const
{
    return isEmpty() ? 0 : lineCountOf(lines);
}

QString PendingCommand::with(const QString &line) const
{
    return isEmpty() ? line : lines + QLatin1Char('\n') + line;
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
