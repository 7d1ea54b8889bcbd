# The page's fonts, cut down to the characters that the game can draw with each (web/font_subsets.py
# says which and why), for the browser build's data and for the test that draws them beside the
# whole fonts. The desktop game keeps its fonts whole.
#
#   include(font_subsets)
#   starquill_font_subsets(<folder> <variable>)
#
# adds the command that writes the two fonts and their lists of characters into <folder>, and sets
# <variable> to those files. Needs Debian's fonttools; STARQUILL_FONTTOOLS_PYTHON is the Python
# that has it (found here, empty when none has).

if(NOT STARQUILL_FONTTOOLS_PYTHON)
    find_package(Python3 COMPONENTS Interpreter)
    # Debian's own Python has Debian's fonttools, whatever python3 comes first on the PATH.
    set(python "")
    foreach(candidate IN ITEMS "${Python3_EXECUTABLE}" /usr/bin/python3)
        if(candidate)
            execute_process(COMMAND "${candidate}" -c "import fontTools.subset"
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
            if(status EQUAL 0)
                set(python "${candidate}")
                break()
            endif()
        endif()
    endforeach()
    set(STARQUILL_FONTTOOLS_PYTHON "${python}" CACHE FILEPATH "A Python with fontTools, which cuts the page's fonts down")
endif()

set(STARQUILL_FONT_SUBSETS_FONTS "gyparody hv.ttf" arial.ttf)

function(starquill_font_subsets folder variable)
    if(NOT STARQUILL_FONTTOOLS_PYTHON)
        message(FATAL_ERROR "No Python here has fontTools (Debian's fonttools), which cuts the page's fonts down")
    endif()
    set(outputs "")
    set(sources "")
    foreach(font IN LISTS STARQUILL_FONT_SUBSETS_FONTS)
        list(APPEND outputs "${folder}/${font}" "${folder}/${font}.characters")
        list(APPEND sources "${STARQUILL_ASSETS_DIR}/Fonts/${font}")
    endforeach()
    set(tool "${PROJECT_SOURCE_DIR}/web/font_subsets.py")
    set(menu "${PROJECT_SOURCE_DIR}/src/screens/main_menu.cpp")
    add_custom_command(OUTPUT ${outputs}
        COMMAND "${STARQUILL_FONTTOOLS_PYTHON}" "${tool}" "${menu}"
            "${STARQUILL_ASSETS_DIR}/Fonts" "${folder}"
        DEPENDS "${tool}" "${menu}" ${sources}
        COMMENT "Cutting the fonts down to the characters the game draws"
        VERBATIM)
    set(${variable} ${outputs} PARENT_SCOPE)
endfunction()
