# Packs the staged release into a zip whose members come in one order and all carry the time of the
# release (starquill_release_time: SOURCE_DATE_EPOCH, else the last commit's), so that two builds
# of one commit give the same bytes. Called with SOURCE_DIR, FOLDER (what the members' names start
# from), MEMBERS (a file of their names, one a line) and OUTPUT, and optionally one member more,
# EXTRA_MEMBER, named from EXTRA_FOLDER, which comes last.
include("${SOURCE_DIR}/packaging/package_time.cmake")
starquill_release_time("${SOURCE_DIR}" epoch)
# Info-ZIP's zip, with -X: CMake's own zip writer also stores each file's access and change times
# (in its "UT" extra field), which differ from one build to the next whatever --mtime says. zip
# stores each member's modification time, set here to the release's, to two seconds in local time:
# UTC here.
set(ENV{TZ} UTC)
find_program(ZIP_PROGRAM zip)
if(NOT ZIP_PROGRAM)
    message(FATAL_ERROR "zip (Debian's zip package) is missing: make windows installs it")
endif()
execute_process(COMMAND xargs -d "\n" touch -h -d "@${epoch}" INPUT_FILE "${MEMBERS}"
    WORKING_DIRECTORY "${FOLDER}" COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE "${OUTPUT}")
# -D: no entries for the folders; -@: the members in the file's order.
execute_process(COMMAND "${ZIP_PROGRAM}" -q -X -D "${OUTPUT}" -@ INPUT_FILE "${MEMBERS}"
    WORKING_DIRECTORY "${FOLDER}" COMMAND_ERROR_IS_FATAL ANY)
if(DEFINED EXTRA_MEMBER)
    execute_process(COMMAND touch -h -d "@${epoch}" "${EXTRA_MEMBER}"
        WORKING_DIRECTORY "${EXTRA_FOLDER}" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND "${ZIP_PROGRAM}" -q -X -D "${OUTPUT}" "${EXTRA_MEMBER}"
        WORKING_DIRECTORY "${EXTRA_FOLDER}" COMMAND_ERROR_IS_FATAL ANY)
endif()
