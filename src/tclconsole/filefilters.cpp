/*
 * Gives the file dialogs their translated filter strings, one set for Windows and one for other
 * platforms, with ";;" separating the specific type from the catch-all.
 */
#include "tclconsole/filefilters.h"

namespace Zolvan {
namespace Tcl {
namespace Console {

#ifdef _WIN32

QString FileFilters::tclScripts()
{
    return tr("Tcl Files (*.tcl);;All Files (*.*)");
}

QString FileFilters::textFiles()
{
    return tr("Text Files (*.txt);;All Files (*.*)");
}

#else

QString FileFilters::tclScripts()
{
    return tr("Tcl Files (*.tcl);;All Files (*)");
}

QString FileFilters::textFiles()
{
    return tr("Text Files (*.txt);;All Files (*)");
}

#endif

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
