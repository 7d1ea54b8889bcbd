# cmake -DINPUT=<png> -DOUTPUT=<png> [-DPALETTE=ON] -DZOPFLIPNG= -DPNGQUANT= -DCOMPARE= -P small_png.cmake
# Writes OUTPUT as a smaller PNG of INPUT: compressed again by zopflipng, which keeps every pixel
# (ImageMagick's compare then proves it, or the build fails); with PALETTE, first brought down to
# 256 colours by pngquant, for pictures whose every pixel need not stay (the app's icons, which a
# launcher scales anyway). Both tools give the same bytes for the same picture.

foreach(variable IN ITEMS INPUT OUTPUT ZOPFLIPNG COMPARE)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "small_png.cmake: -D${variable}= is needed")
    endif()
endforeach()

get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
set(source "${INPUT}")
if(PALETTE)
    set(source "${OUTPUT}.256.png")
    execute_process(COMMAND "${PNGQUANT}" --speed 1 --strip --force --output "${source}" -- "${INPUT}"
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "small_png.cmake: pngquant failed on ${INPUT} (${status})")
    endif()
endif()

execute_process(COMMAND "${ZOPFLIPNG}" -y "${source}" "${OUTPUT}" RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "small_png.cmake: zopflipng failed on ${source} (${status})")
endif()

# The number of pixels that differ, on standard error; 0 for the same picture.
execute_process(COMMAND "${COMPARE}" -metric AE "${source}" "${OUTPUT}" null:
    RESULT_VARIABLE status ERROR_VARIABLE differing)
if(NOT status EQUAL 0 OR NOT differing STREQUAL "0")
    message(FATAL_ERROR "small_png.cmake: ${OUTPUT} is not the picture of ${source} (${differing} pixels differ)")
endif()
if(PALETTE)
    file(REMOVE "${source}")
endif()
