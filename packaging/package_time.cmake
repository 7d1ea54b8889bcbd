# Read by cpack before it builds the package: the time that every member of the package carries,
# so that two builds of one commit give the same bytes. A SOURCE_DATE_EPOCH given by the caller is
# kept; otherwise it is the time of the last commit or, outside a git clone (an unpacked source
# archive), the time of the changelog's newest entry, as Debian's own builds take it.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    return()
endif()
execute_process(COMMAND git -C "${CPACK_STARQUILL_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
    execute_process(
        COMMAND dpkg-parsechangelog -l "${CPACK_STARQUILL_SOURCE_DIR}/packaging/changelog" -S Timestamp
        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
        message(FATAL_ERROR "Neither git nor dpkg-parsechangelog gave the package's time: "
                            "set SOURCE_DATE_EPOCH")
    endif()
    message(STATUS "No git history in ${CPACK_STARQUILL_SOURCE_DIR}: the package's files carry the "
                   "time of packaging/changelog's newest entry")
endif()
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
