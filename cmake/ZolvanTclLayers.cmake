# The library is built from one object library a folder of src/, its layer.
# A layer's sources see, through their include path, only the headers of the
# folders it may use, and link only what it may call: an include of another
# folder's header, or a use of Tcl or of Qt's widgets where the layer has
# none, fails to compile. The folders' headers are reached through
# forwarding headers in the build tree, one set a layer, since every folder
# lies under src/. scripts/test.sh checks the include forms that a path
# cannot stop (a path relative to the file, or a directory that the
# compiler's own search path or Qt's include root holds).

# zolvan_forward_header(<forward> <header>): a header at <forward> that
# includes <header>, rewritten only when it changes, so that nothing is
# rebuilt for it.
function(zolvan_forward_header forward header)
    set(content "#include \"${header}\"\n")
    set(old "")
    if(EXISTS ${forward})
        file(READ ${forward} old)
    endif()
    if(NOT old STREQUAL content)
        file(WRITE ${forward} "${content}")
    endif()
endfunction()

# zolvan_add_layer(<folder> [USES <folder or header>...] [LINKS <target>...])
# A folder may lie in another (console/pane); a layer uses the headers of a
# folder it names, not of the folders inside it, or the one header it names.
# The public headers it sees it sees also as zolvantcl/<path>, the form in
# which the public headers include each other.
function(zolvan_add_layer folder)
    cmake_parse_arguments(ARG "" "" "USES;LINKS" ${ARGN})
    string(REPLACE "/" "_" name ${folder})
    set(target zolvanTcl_${name})
    add_library(${target} OBJECT)
    set(include_root ${CMAKE_CURRENT_BINARY_DIR}/layers/${name})
    get_property(public_headers TARGET zolvanTcl PROPERTY ZOLVAN_PUBLIC_HEADERS)
    foreach(used IN LISTS folder ARG_USES)
        if(used MATCHES "\\.h$")
            set(headers ${used})
        else()
            file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${used}/*.h)
        endif()
        foreach(header IN LISTS headers)
            set(forwards ${include_root}/${header})
            if(header IN_LIST public_headers)
                list(APPEND forwards ${include_root}/zolvantcl/${header})
            endif()
            foreach(forward IN LISTS forwards)
                zolvan_forward_header(${forward} ${CMAKE_CURRENT_SOURCE_DIR}/${header})
            endforeach()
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
