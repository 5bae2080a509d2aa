#ifndef ZOLVAN_TCL_CONSOLE_FREEDMEMORY_H
#define ZOLVAN_TCL_CONSOLE_FREEDMEMORY_H

namespace Zolvan {
namespace Tcl {
namespace Console {

// Memory the process has freed but its allocator still holds. A very long
// line passes through copies as large as itself (the text written, the
// document's block text handed to the layout), and once one such copy has
// been freed, glibc keeps the next ones in its heap instead of unmapping
// them: the pane would keep twice the line's size long after it was shown.
class FreedMemory
{
public:
    // Hands what the allocator keeps free back to the system.
    static void handBack();

    FreedMemory() = delete;
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
