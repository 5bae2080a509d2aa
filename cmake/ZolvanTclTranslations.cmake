# The translation template: Qt's lupdate over the library's sources writes
# <build>/translations/zolvantcl.ts, every user-visible text with its
# context and no translation yet. The target zolvantcl_ts is left out of the
# default build. Without Qt's LinguistTools there is no target.

find_package(Qt${QT_MAJOR} ${ZOLVAN_QT_MIN_VERSION} QUIET COMPONENTS LinguistTools)
if(NOT TARGET Qt${QT_MAJOR}::lupdate)
    message(STATUS "Qt${QT_MAJOR} LinguistTools not found: no zolvantcl_ts target")
    return()
endif()

set(ZOLVAN_TS_TEMPLATE ${PROJECT_BINARY_DIR}/translations/zolvantcl.ts)
# lupdate merges into a file that exists; the template starts afresh.
add_custom_target(zolvantcl_ts
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/translations
    COMMAND ${CMAKE_COMMAND} -E remove -f ${ZOLVAN_TS_TEMPLATE}
    COMMAND Qt${QT_MAJOR}::lupdate -silent -locations relative ${PROJECT_SOURCE_DIR}/src -ts ${ZOLVAN_TS_TEMPLATE}
    COMMENT "Translation template: ${ZOLVAN_TS_TEMPLATE}"
    VERBATIM
)
