# Every C++ file of the project in the house style of .clang-format, found anew on every run so
# that new files are covered without a list to keep.
#   cmake -DSOURCE_DIR=<project folder> -P format.cmake          checks
#   cmake -DSOURCE_DIR=<project folder> -DFIX=ON -P format.cmake rewrites
# The check fails naming each place that differs; `make format` rewrites the files.
#
# The house style is clang-format 14's, the developers' own (Debian 12's clang-format-14): later
# versions lay out some of the files differently, so only 14 checks or rewrites them (or the
# program given as -DCLANG_FORMAT=...). Where it is not installed, the check says so on one line
# that the clang_format test takes for a skip, and the rewrite refuses with the same line.
if(NOT DEFINED SOURCE_DIR)
    message(FATAL_ERROR "format.cmake needs -DSOURCE_DIR=...")
endif()
if(NOT CLANG_FORMAT)
    find_program(CLANG_FORMAT NAMES clang-format-14)
endif()
if(NOT CLANG_FORMAT)
    find_program(plain_clang_format NAMES clang-format)
    if(plain_clang_format)
        execute_process(COMMAND "${plain_clang_format}" --version OUTPUT_VARIABLE version ERROR_QUIET)
        if(version MATCHES "version 14\\.")
            set(CLANG_FORMAT "${plain_clang_format}")
        endif()
    endif()
endif()
if(NOT CLANG_FORMAT)
    message(FATAL_ERROR "No clang-format 14, the house style's: nothing checked or rewritten")
endif()

# Build folders (CMake writes sources of its own there) and hidden folders are left out.
file(GLOB entries LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(files "")
foreach(entry IN LISTS entries)
    if(entry MATCHES "^(build|\\.)")
        continue()
    endif()
    if(IS_DIRECTORY "${SOURCE_DIR}/${entry}")
        file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}"
            "${SOURCE_DIR}/${entry}/*.cpp" "${SOURCE_DIR}/${entry}/*.hpp"
            "${SOURCE_DIR}/${entry}/*.cc" "${SOURCE_DIR}/${entry}/*.h")
        list(APPEND files ${found})
    elseif(entry MATCHES "\\.(cpp|hpp|cc|h)$")
        list(APPEND files "${entry}")
    endif()
endforeach()
list(SORT files)
if(NOT files)
    message(FATAL_ERROR "format.cmake: no C++ files below ${SOURCE_DIR}")
endif()

if(FIX)
    execute_process(COMMAND "${CLANG_FORMAT}" -i ${files} WORKING_DIRECTORY "${SOURCE_DIR}"
        RESULT_VARIABLE result)
else()
    execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror ${files} WORKING_DIRECTORY "${SOURCE_DIR}"
        RESULT_VARIABLE result)
endif()
if(NOT result EQUAL 0)
    list(LENGTH files count)
    message(FATAL_ERROR "clang-format: not every one of the ${count} C++ files is in the house style "
                        "(`make format` rewrites them)")
endif()
