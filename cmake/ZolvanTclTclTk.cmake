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
