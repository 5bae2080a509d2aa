#ifndef ZOLVAN_TCL_CONSOLE_PANEACTION_H
#define ZOLVAN_TCL_CONSOLE_PANEACTION_H

namespace Zolvan {
namespace Tcl {
namespace Console {

/** The actions of the output pane, in its context menu and on its keys. */
enum class PaneAction {
    Copy,           ///< "Copy": the pane's selection; Ctrl+Shift+C (Ctrl+C in the prompt, with nothing selected there and no command running, copies it too)
    CopyAll,        ///< "Copy All": the whole pane
    SelectAll,      ///< "Select All" in the pane
    Find,           ///< "Find": opens the find bar; Ctrl+F
    FindNext,       ///< "Find Next"; F3
    FindPrevious,   ///< "Find Previous"; Shift+F3
    ScrollLock,     ///< "Scroll Lock", checkable: new output leaves the view where it is
    SaveOutput,     ///< "Save Output…": the pane's text into a file
    ZoomIn,         ///< "Zoom In"; Ctrl++
    ZoomOut,        ///< "Zoom Out"; Ctrl+-
    ResetZoom,      ///< "Reset Zoom"; Ctrl+0
    ScrollPageUp,   ///< a page up; PageUp
    ScrollPageDown, ///< a page down; PageDown
    ScrollToTop,    ///< the top of the pane; Ctrl+Home
    ScrollToEnd,    ///< the end of the pane; Ctrl+End
};

} // namespace Console
} // namespace Tcl
} // namespace Zolvan

#endif
