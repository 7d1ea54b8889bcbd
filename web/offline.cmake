# What makes the browser build's folder work offline and installable as an app: the icons made from
# the game's own (assets/starquill.png), the web app manifest, and the service worker with this
# build's version and files written in (service_worker.cmake). Included by the browser build:
#
#   include(offline.cmake)
#   starquill_web_offline(DIR <the folder> [FILES <its files, relative>] DEPENDS <targets that make them>)
#
# FILES are the files that a page needs to load and play (index.html, the program and its data, the
# manifest and the icons), every file of the folder but sw.js when none are named; the worker
# caches them all at once, each checked against its SHA-256.

find_program(STARQUILL_IMAGEMAGICK_CONVERT convert REQUIRED)

set(STARQUILL_WEB_OFFLINE_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(STARQUILL_WEB_ICON_SIZES 192 512)

function(starquill_web_offline)
    cmake_parse_arguments(arg "" "DIR" "FILES;DEPENDS" ${ARGN})
    if(NOT arg_DIR)
        message(FATAL_ERROR "starquill_web_offline: DIR is needed")
    endif()

    set(made "")
    # The game's icon is wider than tall: centred on a transparent square, as launchers want a
    # square one. Without the date chunks ImageMagick writes the same bytes at every build.
    foreach(size IN LISTS STARQUILL_WEB_ICON_SIZES)
        set(icon "${arg_DIR}/icon-${size}.png")
        add_custom_command(OUTPUT "${icon}"
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${arg_DIR}"
            COMMAND "${STARQUILL_IMAGEMAGICK_CONVERT}" "${PROJECT_SOURCE_DIR}/assets/starquill.png"
                -resize ${size}x${size} -background none -gravity center -extent ${size}x${size}
                -strip -define png:exclude-chunks=date,time "PNG32:${icon}"
            DEPENDS "${PROJECT_SOURCE_DIR}/assets/starquill.png"
            VERBATIM)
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
    add_custom_target(starquill_web_offline ALL
        COMMAND "${CMAKE_COMMAND}" -DDIR=${arg_DIR} "-DFILES=${files}"
            -DTEMPLATE=${STARQUILL_WEB_OFFLINE_DIR}/sw.js.in -P "${STARQUILL_WEB_OFFLINE_DIR}/service_worker.cmake"
        DEPENDS ${made} "${STARQUILL_WEB_OFFLINE_DIR}/sw.js.in" "${STARQUILL_WEB_OFFLINE_DIR}/service_worker.cmake"
        BYPRODUCTS "${arg_DIR}/sw.js"
        COMMENT "The service worker of this build's files"
        VERBATIM)
    if(arg_DEPENDS)
        add_dependencies(starquill_web_offline ${arg_DEPENDS})
    endif()
endfunction()
