# Builds for the browser with Debian's Emscripten (its own toolchain file does the work), against
# the libraries that tools/web_deps.sh builds into the cache: STARQUILL_WEB_CACHE, else the
# environment's WEB_CACHE, else /var/cache/starquill/web.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

if(NOT STARQUILL_WEB_CACHE)
    if(DEFINED ENV{WEB_CACHE} AND NOT "$ENV{WEB_CACHE}" STREQUAL "")
        set(STARQUILL_WEB_CACHE "$ENV{WEB_CACHE}")
    else()
        set(STARQUILL_WEB_CACHE /var/cache/starquill/web)
    endif()
endif()
set(STARQUILL_WEB_CACHE "${STARQUILL_WEB_CACHE}" CACHE PATH "The cache of the browser's libraries (tools/web_deps.sh)")
# try_compile's projects get the toolchain file again, and need the cache too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES STARQUILL_WEB_CACHE)

# Each library's prefix in the cache, searched as Emscripten's own system root is: only for
# libraries, headers and packages, never for the programs a build runs, which are the host's.
file(GLOB STARQUILL_WEB_PREFIXES LIST_DIRECTORIES true "${STARQUILL_WEB_CACHE}/wasm32-emscripten/*")
list(SORT STARQUILL_WEB_PREFIXES)
list(APPEND CMAKE_FIND_ROOT_PATH ${STARQUILL_WEB_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
