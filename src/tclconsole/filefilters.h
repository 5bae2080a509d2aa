#ifndef ZOLVAN_TCL_CONSOLE_FILEFILTERS_H
#define ZOLVAN_TCL_CONSOLE_FILEFILTERS_H

#include <QCoreApplication>
#include <QString>

namespace Zolvan {
namespace Tcl {
namespace Console {

// The file dialogs' filters, in the platform's own terms: "*.*" matches
// every file on Windows, elsewhere only names with a dot in them.
class FileFilters
{
    Q_DECLARE_TR_FUNCTIONS(Zolvan::Tcl::Console::FileFilters)

public:
    // The scripts Run Script offers.
    static QString tclScripts();
    // The files Save Output offers to write.
    static QString textFiles();

    FileFilters() = delete;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
