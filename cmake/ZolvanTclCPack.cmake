# `cpack -G DEB` in a build directory makes two Debian packages, named after
# the Qt major version and the SONAME as Debian names libraries:
# libzolvantcl<Qt>-<SOVERSION> (the shared library) and libzolvantcl<Qt>-dev
# (headers, CMake package, pkg-config file). For Debian's multiarch library
# directory, configure that build with -DCMAKE_INSTALL_PREFIX=/usr.

set(zolvan_deb_base libzolvantcl${QT_MAJOR})
set(zolvan_deb_runtime ${zolvan_deb_base}-${PROJECT_VERSION_MAJOR})
if(QT_MAJOR EQUAL 5)
    set(zolvan_deb_qt_dev qtbase5-dev)
else()
    set(zolvan_deb_qt_dev qt6-base-dev)
endif()

set(CPACK_PACKAGE_NAME ${zolvan_deb_base})
set(CPACK_PACKAGE_VENDOR "zolvanTcl")
set(CPACK_PACKAGE_CONTACT "zolvanTcl developers <zolvantcl@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's description starts with its own summary line; a general
# summary would be put in front of both.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL runtime development)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${zolvan_deb_runtime})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "Interactive Tcl console widget for Qt ${QT_MAJOR} applications
A console widget with a toolbar, an output pane and a prompt row with
history, backed by a Tcl 8.6 interpreter with Tk loaded.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${zolvan_deb_base}-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "${zolvan_deb_runtime} (= ${PROJECT_VERSION}), ${zolvan_deb_qt_dev}, tcl8.6-dev, tk8.6-dev")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "Development files of zolvanTcl for Qt ${QT_MAJOR}
Headers, CMake package (find_package(ZolvanTcl${QT_MAJOR})) and pkg-config
file (zolvantcl${QT_MAJOR}) of the zolvanTcl console widget library.")

include(CPack)
