# What makes the browser build's folder work offline and installable as an app: the icons made from
# the game's own (assets/starquill.png), the web app manifest, and the service worker with this
# build's version and files written in (service_worker.cmake). Included by the browser build:
#
#   include(offline.cmake)
#   starquill_web_offline(DIR <the folder> [FILES <its files, relative>] DEPENDS <targets that make them>)
#
# FILES are the files that a page needs to load and play (index.html, the program and its data, the
# manifest and the icons), every file of the folder but sw.js when none are named; the worker
# caches them all at once, each checked against its SHA-256, but for the app's icons, which it
# caches when they are first asked for.

find_program(STARQUILL_IMAGEMAGICK_CONVERT convert REQUIRED)
find_program(STARQUILL_IMAGEMAGICK_COMPARE compare REQUIRED)
find_program(STARQUILL_ZOPFLIPNG zopflipng REQUIRED)
find_program(STARQUILL_PNGQUANT pngquant REQUIRED)

set(STARQUILL_WEB_OFFLINE_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(STARQUILL_WEB_ICON_SIZES 192 512)

# A smaller copy of the PNG picture <input> at <output> (small_png.cmake): every pixel kept, or with
# PALETTE brought down to 256 colours first.
function(starquill_small_png input output)
    cmake_parse_arguments(arg "PALETTE" "" "" ${ARGN})
    add_custom_command(OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}" -DINPUT=${input} -DOUTPUT=${output} -DPALETTE=${arg_PALETTE}
            -DZOPFLIPNG=${STARQUILL_ZOPFLIPNG} -DPNGQUANT=${STARQUILL_PNGQUANT}
            -DCOMPARE=${STARQUILL_IMAGEMAGICK_COMPARE} -P "${STARQUILL_WEB_OFFLINE_DIR}/small_png.cmake"
        DEPENDS "${input}" "${STARQUILL_WEB_OFFLINE_DIR}/small_png.cmake"
        VERBATIM)
endfunction()

# The game's icon, which is wider than tall, centred on a transparent square of <size> pixels, as
# launchers and tabs want a square one, at <output>, made smaller as starquill_small_png makes it.
# Without the date chunks ImageMagick writes the same bytes at every build.
function(starquill_square_icon size output)
    get_filename_component(name "${output}" NAME)
    set(square "${CMAKE_CURRENT_BINARY_DIR}/square-${name}")
    add_custom_command(OUTPUT "${square}"
        COMMAND "${STARQUILL_IMAGEMAGICK_CONVERT}" "${PROJECT_SOURCE_DIR}/assets/starquill.png"
            -resize ${size}x${size} -background none -gravity center -extent ${size}x${size}
            -strip -define png:exclude-chunks=date,time "PNG32:${square}"
        DEPENDS "${PROJECT_SOURCE_DIR}/assets/starquill.png"
        VERBATIM)
    starquill_small_png("${square}" "${output}" ${ARGN})
endfunction()

function(starquill_web_offline)
    cmake_parse_arguments(arg "" "DIR" "FILES;DEPENDS" ${ARGN})
    if(NOT arg_DIR)
        message(FATAL_ERROR "starquill_web_offline: DIR is needed")
    endif()

    set(made "")
    # An app's icons are looked at only when the page is installed, and scaled then: in 256 colours,
    # about a third of their size.
    foreach(size IN LISTS STARQUILL_WEB_ICON_SIZES)
        set(icon "${arg_DIR}/icon-${size}.png")
        starquill_square_icon(${size} "${icon}" PALETTE)
        list(APPEND made "${icon}")
    endforeach()

    add_custom_command(OUTPUT "${arg_DIR}/manifest.webmanifest"
        COMMAND "${CMAKE_COMMAND}" -E copy "${STARQUILL_WEB_OFFLINE_DIR}/manifest.webmanifest" "${arg_DIR}/"
        DEPENDS "${STARQUILL_WEB_OFFLINE_DIR}/manifest.webmanifest"
        VERBATIM)
    list(APPEND made "${arg_DIR}/manifest.webmanifest")

    # The worker is written again at every build, as its version is the hash of the files that the
    # other targets make; its file changes only when one of them does.
    string(REPLACE ";" "|" files "${arg_FILES}")
    # The app's icons are the worker's to fetch when an install as an app asks for them, not at the
    # worker's install: a first visit would fetch them for nothing.
    set(later "")
    foreach(size IN LISTS STARQUILL_WEB_ICON_SIZES)
        list(APPEND later "icon-${size}.png")
    endforeach()
    string(REPLACE ";" "|" later "${later}")
    add_custom_target(starquill_web_offline ALL
        COMMAND "${CMAKE_COMMAND}" -DDIR=${arg_DIR} "-DFILES=${files}" "-DLATER=${later}"
            -DTEMPLATE=${STARQUILL_WEB_OFFLINE_DIR}/sw.js.in -P "${STARQUILL_WEB_OFFLINE_DIR}/service_worker.cmake"
        DEPENDS ${made} "${STARQUILL_WEB_OFFLINE_DIR}/sw.js.in" "${STARQUILL_WEB_OFFLINE_DIR}/service_worker.cmake"
        BYPRODUCTS "${arg_DIR}/sw.js"
        COMMENT "The service worker of this build's files"
        VERBATIM)
    if(arg_DEPENDS)
        add_dependencies(starquill_web_offline ${arg_DEPENDS})
    endif()
endfunction()
