# Shared by the build and by the installed package's config file.
#
# FindTCL only sets variables. Wrapping them in imported targets keeps the
# paths of the machine that built the library out of the exported targets:
# the exported link interface names ZolvanTcl::Tcl, and a consumer's config
# run finds Tcl again and defines that target from its own paths.

# zolvantcl_import_tcl_tk(): defines ZolvanTcl::Tcl and ZolvanTcl::Tk from
# the variables of a successful find_package(TCL).
function(zolvantcl_import_tcl_tk)
    if(NOT TARGET ZolvanTcl::Tcl)
        add_library(ZolvanTcl::Tcl UNKNOWN IMPORTED)
        set_target_properties(ZolvanTcl::Tcl PROPERTIES
            IMPORTED_LOCATION "${TCL_LIBRARY}"
            INTERFACE_INCLUDE_DIRECTORIES "${TCL_INCLUDE_PATH}"
        )
    endif()
    if(NOT TARGET ZolvanTcl::Tk)
        add_library(ZolvanTcl::Tk UNKNOWN IMPORTED)
        set_target_properties(ZolvanTcl::Tk PROPERTIES
            IMPORTED_LOCATION "${TK_LIBRARY}"
            INTERFACE_INCLUDE_DIRECTORIES "${TK_INCLUDE_PATH}"
            INTERFACE_LINK_LIBRARIES ZolvanTcl::Tcl
        )
    endif()
endfunction()

# zolvantcl_check_tcl_reset_cancellation(): Stop needs TclResetCancellation,
# which Tcl offers only through its internal interface (tclIntDecls.h, not
# installed everywhere); a Tcl whose library does not export it fails here
# rather than at link time.
function(zolvantcl_check_tcl_reset_cancellation)
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_INCLUDES "${TCL_INCLUDE_PATH}")
    set(CMAKE_REQUIRED_LIBRARIES "${TCL_LIBRARY}")
    check_cxx_source_compiles([=[
#include <tcl.h>
extern "C" int TclResetCancellation(Tcl_Interp *interp, int force);
int main(int argc, char **) { return argc > 99 ? TclResetCancellation(nullptr, 1) : 0; }
]=] ZOLVAN_TCL_HAS_RESET_CANCELLATION)
    if(NOT ZOLVAN_TCL_HAS_RESET_CANCELLATION)
        message(FATAL_ERROR "The Tcl library ${TCL_LIBRARY} does not export TclResetCancellation, "
            "which the console needs to let an interpreter run again after Stop: use a Tcl 8.6 built "
            "with its internal stubs exported (as Tcl's own builds and Debian's are)")
    endif()
endfunction()
