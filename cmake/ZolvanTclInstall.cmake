# Installation of the library as a package hosts consume: the shared library,
# its public headers and export header, a CMake package and a pkg-config file.
# Everything carries the Qt major version in its name, so that the Qt 5 and
# the Qt 6 builds can be installed into one prefix side by side.
#
# Components: "runtime" holds the shared library, "development" the rest.

include(CMakePackageConfigHelpers)

set(ZOLVAN_PACKAGE_NAME ZolvanTcl${QT_MAJOR})
set(ZOLVAN_LIBRARY_NAME zolvanTcl${QT_MAJOR})
set(ZOLVAN_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/${ZOLVAN_LIBRARY_NAME})
set(ZOLVAN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/${ZOLVAN_PACKAGE_NAME})
set(ZOLVAN_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS zolvanTcl
    EXPORT ${ZOLVAN_PACKAGE_NAME}Targets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
)

# Under the library's name, in their subfolders: hosts include
# <zolvantcl/tclconsole/tclconsole.h> and the like.
get_target_property(zolvan_public_headers zolvanTcl ZOLVAN_PUBLIC_HEADERS)
foreach(header IN LISTS zolvan_public_headers)
    get_filename_component(header_dir ${header} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/src/${header}
        DESTINATION ${ZOLVAN_INSTALL_INCLUDEDIR}/zolvantcl/${header_dir}
        COMPONENT development
    )
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/src/export/zolvantcl/zolvantcl_export.h
    DESTINATION ${ZOLVAN_INSTALL_INCLUDEDIR}/zolvantcl
    COMPONENT development
)

install(EXPORT ${ZOLVAN_PACKAGE_NAME}Targets
    NAMESPACE ${ZOLVAN_PACKAGE_NAME}::
    DESTINATION ${ZOLVAN_INSTALL_CMAKEDIR}
    COMPONENT development
)
configure_package_config_file(
    ${CMAKE_CURRENT_LIST_DIR}/ZolvanTclConfig.cmake.in
    ${PROJECT_BINARY_DIR}/${ZOLVAN_PACKAGE_NAME}Config.cmake
    INSTALL_DESTINATION ${ZOLVAN_INSTALL_CMAKEDIR}
)
# The SONAME carries the major version only (SOVERSION in src/CMakeLists.txt:
# libzolvanTcl5.so.0 for every 0.x release), and this version file accepts
# any release of the major version asked for. Both say that releases of one
# major version keep the interface; one that breaks it raises the major version.
write_basic_package_version_file(
    ${PROJECT_BINARY_DIR}/${ZOLVAN_PACKAGE_NAME}ConfigVersion.cmake
    COMPATIBILITY SameMajorVersion
)
install(FILES
        ${PROJECT_BINARY_DIR}/${ZOLVAN_PACKAGE_NAME}Config.cmake
        ${PROJECT_BINARY_DIR}/${ZOLVAN_PACKAGE_NAME}ConfigVersion.cmake
        ${CMAKE_CURRENT_LIST_DIR}/ZolvanTclTclTk.cmake
    DESTINATION ${ZOLVAN_INSTALL_CMAKEDIR}
    COMPONENT development
)

# The prefix is found from the .pc file's own place, so that
# `cmake --install --prefix` and DESTDIR staging give a working file.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    message(FATAL_ERROR "CMAKE_INSTALL_LIBDIR must be relative to the prefix for the pkg-config file")
endif()
string(REGEX REPLACE "[^/]+" ".." ZOLVAN_PC_PREFIX_FROM_PCDIR "${ZOLVAN_INSTALL_PKGCONFIGDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zolvantcl.pc.in
    ${PROJECT_BINARY_DIR}/zolvantcl${QT_MAJOR}.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zolvantcl${QT_MAJOR}.pc
    DESTINATION ${ZOLVAN_INSTALL_PKGCONFIGDIR}
    COMPONENT development
)
