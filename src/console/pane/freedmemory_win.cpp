#include "console/pane/freedmemory.h"

#include <malloc.h>

namespace Zolvan {
namespace Tcl {
namespace Console {

// The Windows heap gives a large block back to the system as soon as it is
// freed; what it keeps of small ones, _heapmin() releases.
void FreedMemory::handBack()
{
    _heapmin();
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
