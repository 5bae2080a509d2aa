# The library is built from one object library a folder of src/, its layer.
# A layer's sources see, through their include path, only the headers of the
# folders it may use, and link only what it may call: an include of another
# folder's header, or a use of Tcl or of Qt's widgets where the layer has
# none, fails to compile. The folders' headers are reached through
# forwarding headers in the build tree, one set a layer, since every folder
# lies under src/. scripts/test.sh checks the include forms that a path
# cannot stop (a path relative to the file, or a directory that the
# compiler's own search path or Qt's include root holds).

# zolvan_add_layer(<folder> [USES <folder>...] [LINKS <target>...])
function(zolvan_add_layer folder)
    cmake_parse_arguments(ARG "" "" "USES;LINKS" ${ARGN})
    set(target zolvanTcl_${folder})
    add_library(${target} OBJECT)
    set(include_root ${CMAKE_CURRENT_BINARY_DIR}/layers/${folder})
    foreach(used IN LISTS folder ARG_USES)
        file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${used}/*.h)
        foreach(header IN LISTS headers)
            set(forward ${include_root}/${header})
            set(content "#include \"${CMAKE_CURRENT_SOURCE_DIR}/${header}\"\n")
            set(old "")
            if(EXISTS ${forward})
                file(READ ${forward} old)
            endif()
            # Rewritten only when it changes, so that nothing is rebuilt for it.
            if(NOT old STREQUAL content)
                file(WRITE ${forward} "${content}")
            endif()
        endforeach()
    endforeach()
    target_include_directories(${target} PRIVATE ${include_root} ${CMAKE_CURRENT_BINARY_DIR}/export)
    target_link_libraries(${target} PRIVATE ${ARG_LINKS})
    # The library's own build: its exports, its C++ standard and warnings.
    target_compile_definitions(${target} PRIVATE zolvanTcl_EXPORTS QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
    if(WIN32)
        # Windows' wide API by default, with Qt 5 as with Qt 6, whose
        # targets ask for it and Qt 5's do not.
        target_compile_definitions(${target} PRIVATE UNICODE _UNICODE)
    endif()
    target_compile_features(${target} PRIVATE cxx_std_17)
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        POSITION_INDEPENDENT_CODE ON
    )
    if(MSVC)
        # The sources are UTF-8 and hold non-ASCII literals.
        target_compile_options(${target} PRIVATE /utf-8 /W4)
    elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    endif()
    target_sources(zolvanTcl PRIVATE $<TARGET_OBJECTS:${target}>)
    target_sources(zolvanTcl_testing PRIVATE $<TARGET_OBJECTS:${target}>)
    # Every layer's objects without the library's link, for a build that
    # cannot link (the windows stage of scripts/test.sh).
    if(NOT TARGET zolvanTcl_objects)
        add_custom_target(zolvanTcl_objects)
    endif()
    add_dependencies(zolvanTcl_objects ${target})
endfunction()
