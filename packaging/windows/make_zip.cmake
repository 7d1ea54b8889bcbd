# Packs the staged release into a zip whose members come in one order and all carry the time of
# the last commit (SOURCE_DATE_EPOCH, when the caller gives one), so that two builds of one commit
# give the same bytes. Called with SOURCE_DIR, FOLDER (what the members' names start from),
# MEMBERS (a file of their names, one a line) and OUTPUT.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
    execute_process(COMMAND git -C "${SOURCE_DIR}" log -1 --format=%ct
        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
        # Outside a clone: the changelog's newest entry, as the Debian package takes it.
        file(TIMESTAMP "${SOURCE_DIR}/packaging/changelog" epoch "%s" UTC)
    endif()
endif()
# CMake's tar takes the time as a date; zip stores it to two seconds, in no time zone.
set(ENV{TZ} UTC)
execute_process(COMMAND date -u -d "@${epoch}" "+%Y-%m-%d %H:%M:%S" OUTPUT_VARIABLE when
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE "${OUTPUT}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E tar cf "${OUTPUT}" --format=zip "--mtime=${when} UTC" "--files-from=${MEMBERS}"
    WORKING_DIRECTORY "${FOLDER}"
    COMMAND_ERROR_IS_FATAL ANY)
