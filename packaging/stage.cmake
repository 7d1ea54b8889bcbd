# Lays out a fresh copy of an install for the tests, so that nothing left from an earlier run
# can stand in for a file that the install rules no longer put there.
#   cmake -DMODE=install -DBUILD=<build folder> -DDEST=<prefix> -P stage.cmake
#   cmake -DMODE=deb     -DBUILD=<build folder> -DDEST=<folder for the .deb> -P stage.cmake
foreach(required MODE BUILD DEST)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "stage.cmake needs -D${required}=...")
    endif()
endforeach()

file(REMOVE_RECURSE "${DEST}")
if(MODE STREQUAL "install")
    set(command "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${DEST}")
elseif(MODE STREQUAL "deb")
    get_filename_component(cmake_bin "${CMAKE_COMMAND}" DIRECTORY)
    find_program(cpack NAMES cpack HINTS "${cmake_bin}" REQUIRED)
    set(command "${cpack}" -G DEB --config "${BUILD}/CPackConfig.cmake" -B "${DEST}")
else()
    message(FATAL_ERROR "stage.cmake: MODE is install or deb, not ${MODE}")
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${command} failed: ${status}")
endif()
