# Every C++ file of the project in the house style of .clang-format, found anew on every run so
# that new files are covered without a list to keep.
#   cmake -DCLANG_FORMAT=<program> -DSOURCE_DIR=<project folder> -P format.cmake          checks
#   cmake -DCLANG_FORMAT=<program> -DSOURCE_DIR=<project folder> -DFIX=ON -P format.cmake rewrites
# The check fails naming each place that differs; `make format` rewrites the files.
foreach(required CLANG_FORMAT SOURCE_DIR)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "format.cmake needs -D${required}=...")
    endif()
endforeach()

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
