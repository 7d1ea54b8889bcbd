# Cross-builds for 64-bit Windows with Debian's mingw-w64 (the -posix compilers, whose threads are
# the ones C++'s standard library needs), against the libraries that tools/windows_deps.sh builds
# into the cache: STARQUILL_WINDOWS_CACHE, else the environment's WINDOWS_CACHE, else
# /var/cache/starquill/windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(STARQUILL_WINDOWS_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${STARQUILL_WINDOWS_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${STARQUILL_WINDOWS_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${STARQUILL_WINDOWS_HOST}-windres)

if(NOT STARQUILL_WINDOWS_CACHE)
    if(DEFINED ENV{WINDOWS_CACHE} AND NOT "$ENV{WINDOWS_CACHE}" STREQUAL "")
        set(STARQUILL_WINDOWS_CACHE "$ENV{WINDOWS_CACHE}")
    else()
        set(STARQUILL_WINDOWS_CACHE /var/cache/starquill/windows)
    endif()
endif()
set(STARQUILL_WINDOWS_CACHE "${STARQUILL_WINDOWS_CACHE}" CACHE PATH
    "The cache of the Windows libraries (tools/windows_deps.sh)")
# try_compile's projects get the toolchain file again, and need the cache too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES STARQUILL_WINDOWS_CACHE)

# mingw's own headers and libraries, then each library's prefix in the cache. Only libraries,
# headers and packages are looked for there: programs, such as the tools a build runs, are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${STARQUILL_WINDOWS_HOST})
file(GLOB STARQUILL_WINDOWS_PREFIXES LIST_DIRECTORIES true
    "${STARQUILL_WINDOWS_CACHE}/${STARQUILL_WINDOWS_HOST}/*")
list(SORT STARQUILL_WINDOWS_PREFIXES)
list(APPEND CMAKE_FIND_ROOT_PATH ${STARQUILL_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Cross-built programs, such as the unit tests that CTest runs, run under Wine.
# Each build folder has a Wine prefix of its own, unless the caller names one in WINEPREFIX.
get_filename_component(STARQUILL_WINE_RUN "${CMAKE_CURRENT_LIST_DIR}/../tools/wine_run.sh" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${STARQUILL_WINE_RUN};${CMAKE_BINARY_DIR}/wine-prefix")
