# The API reference: Doxygen over the installed headers, into
# <build>/docs/api/html. The target zolvantcl_docs is left out of the
# default build; it fails on any warning, an undocumented public name among
# them. Without Doxygen there is no target.

find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
    message(STATUS "Doxygen not found: no zolvantcl_docs target")
    return()
endif()

set(ZOLVAN_DOCS_OUTPUT_DIR ${PROJECT_BINARY_DIR}/docs/api)
get_target_property(zolvan_docs_headers zolvanTcl ZOLVAN_PUBLIC_HEADERS)
list(TRANSFORM zolvan_docs_headers PREPEND ${PROJECT_SOURCE_DIR}/src/)
list(APPEND zolvan_docs_headers ${PROJECT_SOURCE_DIR}/docs/mainpage.md)
list(JOIN zolvan_docs_headers " " ZOLVAN_DOCS_INPUT)
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${ZOLVAN_DOCS_OUTPUT_DIR}/Doxyfile @ONLY)

add_custom_target(zolvantcl_docs
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZOLVAN_DOCS_OUTPUT_DIR}
    COMMAND Doxygen::doxygen ${ZOLVAN_DOCS_OUTPUT_DIR}/Doxyfile
    WORKING_DIRECTORY ${ZOLVAN_DOCS_OUTPUT_DIR}
    COMMENT "API reference: ${ZOLVAN_DOCS_OUTPUT_DIR}/html/index.html"
    VERBATIM
)

# `cmake --install` builds the reference first and installs it beside the
# headers it documents, in the development component (and so in the
# development .deb), under a name that carries the Qt major version.
if(ZOLVAN_INSTALL)
    install(CODE "
        execute_process(COMMAND \"${CMAKE_COMMAND}\" --build \"${PROJECT_BINARY_DIR}\" --target zolvantcl_docs
            RESULT_VARIABLE zolvan_docs_result)
        if(NOT zolvan_docs_result EQUAL 0)
            message(FATAL_ERROR \"the API reference did not build: ${ZOLVAN_DOCS_OUTPUT_DIR}/warnings.log\")
        endif()"
        COMPONENT development
    )
    install(DIRECTORY ${ZOLVAN_DOCS_OUTPUT_DIR}/html/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zolvanTcl${QT_MAJOR}/html
        COMPONENT development
    )
endif()
