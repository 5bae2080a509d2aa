# ZOLVAN_SANITIZE: the sanitizers each compiler has, for every target of this
# directory and below (the library, tests, demo and benchmark).
#
# MSVC has AddressSanitizer only. It cannot be combined with the run-time
# checks (/RTC1) of CMake's default Debug flags, and it ignores incremental
# linking with a warning; its runtime DLL (clang_rt.asan_dynamic-x86_64.dll,
# beside cl.exe) must be found on PATH when a program runs, as it is in a
# Visual Studio developer prompt and for the tests.

if(NOT ZOLVAN_SANITIZE)
    return()
endif()

if(MSVC)
    foreach(flags_variable CMAKE_CXX_FLAGS CMAKE_CXX_FLAGS_DEBUG CMAKE_CXX_FLAGS_RELWITHDEBINFO)
        string(REGEX REPLACE "[/-]RTC[1csu]*" "" ${flags_variable} "${${flags_variable}}")
    endforeach()
    foreach(flags_variable
            CMAKE_EXE_LINKER_FLAGS_DEBUG CMAKE_SHARED_LINKER_FLAGS_DEBUG
            CMAKE_EXE_LINKER_FLAGS_RELWITHDEBINFO CMAKE_SHARED_LINKER_FLAGS_RELWITHDEBINFO)
        string(REGEX REPLACE "[/-]INCREMENTAL(:YES)?( |$)" "\\2" ${flags_variable} "${${flags_variable}}")
    endforeach()
    add_compile_options(/fsanitize=address)
    add_link_options(/INCREMENTAL:NO)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
else()
    message(FATAL_ERROR "ZOLVAN_SANITIZE: no sanitizer options known for ${CMAKE_CXX_COMPILER_ID}")
endif()
