# 64-bit Windows with Debian's MinGW-w64 cross compiler (g++-mingw-w64-x86-64-posix).
# Used by the windows stage of scripts/test.sh, which compiles the library's
# sources to objects and links nothing.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# The checks of the configure compile and do not link.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
