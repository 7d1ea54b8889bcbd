# The time of the release, which every member of the Debian package and of the Windows zip carries
# so that two builds of one commit give the same bytes.
#
# starquill_release_time(SOURCE_DIR OUT) sets OUT to that time in seconds since 1970 (UTC): the
# SOURCE_DATE_EPOCH that the caller gave, when it gave one; else the time of the last commit of the
# git clone SOURCE_DIR; else (an unpacked source archive, with no git history) the time of
# packaging/changelog's newest entry, as Debian's own builds take it. It stops with an error when
# none of them can be told.
function(starquill_release_time source_dir out)
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(${out} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
        return()
    endif()
    execute_process(COMMAND git -C "${source_dir}" log -1 --format=%ct
        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
        execute_process(
            COMMAND dpkg-parsechangelog -l "${source_dir}/packaging/changelog" -S Timestamp
            OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
        if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
            message(FATAL_ERROR "Neither git nor dpkg-parsechangelog gave the release's time: "
                                "set SOURCE_DATE_EPOCH")
        endif()
        message(STATUS "No git history in ${source_dir}: the release's files carry the time of "
                       "packaging/changelog's newest entry")
    endif()
    set(${out} "${epoch}" PARENT_SCOPE)
endfunction()

# Read by cpack (as its project config file) before it builds the package, which gives each of its
# members the time in SOURCE_DATE_EPOCH. Included by packaging/windows/make_zip.cmake for the
# function alone.
if(DEFINED CPACK_STARQUILL_SOURCE_DIR)
    starquill_release_time("${CPACK_STARQUILL_SOURCE_DIR}" epoch)
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
# A cross build's package is made for its own Debian architecture: dpkg-shlibdeps, which cpack
# runs, then reads that architecture's libraries (/usr/lib/aarch64-linux-gnu for arm64) and names
# their packages.
if(CPACK_STARQUILL_DEBIAN_ARCH)
    set(ENV{DEB_HOST_ARCH} "${CPACK_STARQUILL_DEBIAN_ARCH}")
endif()
