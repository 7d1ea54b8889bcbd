# Part of the install script: when installing stripped, removes the .comment and .note sections,
# as Debian's own stripping does, from every program and library that this install wrote.
# Needs STARQUILL_OBJCOPY, the objcopy of the build's toolchain.
if(NOT CMAKE_INSTALL_DO_STRIP)
    return()
endif()
# The manifest names the files as installed, without the DESTDIR they are staged in.
foreach(manifest_entry IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    set(installed "$ENV{DESTDIR}${manifest_entry}")
    if(IS_SYMLINK "${installed}" OR NOT EXISTS "${installed}" OR IS_DIRECTORY "${installed}")
        continue()
    endif()
    file(READ "${installed}" magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")
        continue()
    endif()
    execute_process(
        COMMAND "${STARQUILL_OBJCOPY}" --remove-section=.comment --remove-section=.note "${installed}"
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "objcopy could not strip ${installed}: ${status}")
    endif()
endforeach()
