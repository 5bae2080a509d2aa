#ifndef ZOLVAN_TCL_CONSOLE_COMMANDRESULT_H
#define ZOLVAN_TCL_CONSOLE_COMMANDRESULT_H

#include <QMetaType>
#include <QString>

namespace Zolvan {
namespace Tcl {
namespace Console {

/**
 * The outcome of running one console command.
 *
 * On success @c message holds the command's result text, which may be empty;
 * on failure it holds the error text.
 */
struct CommandResult {
    bool success;    ///< Whether the command ran without error.
    QString message; ///< The result text on success, the error text on failure.
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

Q_DECLARE_METATYPE(Zolvan::Tcl::Console::CommandResult)

#endif
