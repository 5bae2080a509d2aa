#include "console/pane/freedmemory.h"

// Any C library header tells whether the library is glibc.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Zolvan {
namespace Tcl {
namespace Console {

// Other C libraries (musl's, macOS's) give large blocks back as they are freed.
void FreedMemory::handBack()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace Console
} // namespace Tcl
} // namespace Zolvan
